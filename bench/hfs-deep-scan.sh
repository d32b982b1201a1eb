#!/usr/bin/env bash
# Deep scan of a 1 GiB HFS Plus volume (xorriso) whose big file was deleted
# (its blocks freed in the allocation bitmap) and overwritten with a few
# hundred still images among random bytes, beside PhotoRec on the same image,
# both from the page cache. Usage: hfs-deep-scan.sh BENCH_BINARY HEADERFILE
set -euo pipefail
. "$(dirname "$0")/bench-lib.sh"
bench=${1:?usage: hfs-deep-scan.sh BENCH_BINARY HEADERFILE}
headerfile=${2:?usage: hfs-deep-scan.sh BENCH_BINARY HEADERFILE}
need_tools xorriso mmls ifind istat convert photorec python3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

hfs_deep_image "$work"
read -r start length < <(apple_hfs_extent "$work/bench.iso")
cat "$work/bench.iso" > /dev/null   # both tools start from the page cache

ours=$("$bench" "$work/bench.iso" "$start" "$length" "$headerfile" "$work/manifest")
echo "$ours"
mib=$(awk -v b="$(stat -c %s "$work/bench.iso")" 'BEGIN { print b / 1048576 }')
read -r rate found intact seconds < <(photorec_rate "$work/pool" "$work/bench.iso" "$work/out" \
  wholespace,fileopt,everything,disable,jpg,enable,png,enable,gif,enable,bmp,enable,search "$mib")
echo "samples placed: $(wc -l < "$work/manifest")"
echo "photorec (whole image): $(printf %.0f "$rate") MiB/s, $found files found, $intact intact, in $seconds s"
echo "throughput salvora / photorec: $(ratio "$(rate_of "$(echo "$ours" | grep "JPEG, PNG, GIF, BMP")")" "$rate")"
