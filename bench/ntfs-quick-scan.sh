#!/usr/bin/env bash
# Quick scan of an NTFS image of 200,000 files made by mkntfs and filled
# through an ntfs-3g mount, beside The Sleuth Kit's fls -r on the same image.
# Usage: ntfs-quick-scan.sh BENCH_BINARY [IMAGE]   (IMAGE is made when missing)
set -euo pipefail
. "$(dirname "$0")/bench-lib.sh"
bench=${1:?usage: ntfs-quick-scan.sh BENCH_BINARY [IMAGE]}
need_tools mkntfs ntfs-3g fls python3
mount_workspace
img=${2:-$work/bench.img}
if [ ! -e "$img" ]; then ntfs_quick_image "$img"; fi
cat "$img" > /dev/null   # both readers start from the page cache

ours=$("$bench" "$img")
echo "$ours"
beside_fls "$ours" "$img"
