#!/usr/bin/env bash
# The carving pass over a 1 GiB image of random bytes holding a few hundred
# still images at known offsets, beside PhotoRec on the same image, both from
# the page cache. Usage: carving.sh BENCH_BINARY HEADERFILE
set -euo pipefail
. "$(dirname "$0")/bench-lib.sh"
bench=${1:?usage: carving.sh BENCH_BINARY HEADERFILE}
headerfile=${2:?usage: carving.sh BENCH_BINARY HEADERFILE}
need_tools convert photorec python3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

still_image_disk "$work"

ours=$("$bench" "$work/bench.img" "$headerfile" "$work/manifest")
echo "$ours"
read -r rate found intact seconds < <(photorec_rate "$work/pool" "$work/bench.img" "$work/out" \
  wholespace,fileopt,everything,disable,jpg,enable,png,enable,gif,enable,bmp,enable,search 1024)
echo "samples placed: $(wc -l < "$work/manifest")"
echo "photorec: $(printf %.0f "$rate") MiB/s, $found files found, $intact intact, in $seconds s"
echo "throughput salvora / photorec: $(ratio "$(rate_of "$(echo "$ours" | grep "JPEG, PNG, GIF, BMP")")" "$rate")"
