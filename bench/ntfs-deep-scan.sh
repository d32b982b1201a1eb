#!/usr/bin/env bash
# Deep scan of a 1 GiB NTFS image whose removed JPEG and PNG samples lie in
# free clusters, beside PhotoRec (free space only, the same four kinds) on the
# same image in one run.
# Usage: ntfs-deep-scan.sh BENCH_BINARY HEADERFILE [IMAGE]   (IMAGE is made when missing)
set -euo pipefail
. "$(dirname "$0")/bench-lib.sh"
bench=${1:?usage: ntfs-deep-scan.sh BENCH_BINARY HEADERFILE [IMAGE]}
headerfile=${2:?usage: ntfs-deep-scan.sh BENCH_BINARY HEADERFILE [IMAGE]}
need_tools mkntfs ntfs-3g photorec convert python3
mount_workspace
ntfs_deep_pool "$work"
img=${3:-$work/bench.img}
if [ ! -e "$img" ]; then ntfs_deep_image "$img" "$work/pool"; fi
cat "$img" > /dev/null   # both tools start from the page cache

"$bench" "$img" "$headerfile" "$work/sizes" | tee "$work/ours"
mib=$(awk -v b="$(stat -c %s "$img")" 'BEGIN { print b / 1048576 }')
read -r rate found intact seconds < <(photorec_rate "$work/pool" "$img" "$work/out" \
  freespace,fileopt,everything,disable,jpg,enable,png,enable,gif,enable,bmp,enable,search "$mib")
echo "photorec: $(printf %.0f "$rate") MiB/s, $found files found, $intact intact, in $seconds s"
echo "throughput salvora / photorec: $(ratio "$(rate_of "$(grep '^deep scan:' "$work/ours")")" "$rate" 2)"
