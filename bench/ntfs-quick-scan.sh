#!/usr/bin/env bash
# Quick scan of an NTFS image of 200,000 files made by mkntfs and filled
# through an ntfs-3g mount, beside The Sleuth Kit's fls -r on the same image.
# Usage: ntfs-quick-scan.sh BENCH_BINARY [IMAGE]   (IMAGE is made when missing)
set -euo pipefail
. "$(dirname "$0")/bench-lib.sh"
bench=${1:?usage: ntfs-quick-scan.sh BENCH_BINARY [IMAGE]}
need_tools mkntfs ntfs-3g fls python3
work=$(mktemp -d)
mnt="$work/mnt"
mkdir -p "$mnt"
trap 'mountpoint -q "$mnt" && umount "$mnt"; rm -rf "$work"' EXIT
img=${2:-$work/bench.img}
if [ ! -e "$img" ]; then
  truncate -s 600M "$img"
  mkntfs -q -F -f -c 4096 -L BENCH "$img" >/dev/null 2>&1
  ntfs-3g "$img" "$mnt"
  file_tree "$mnt" 200 'file{c:03d}.txt'
  umount "$mnt"
fi
cat "$img" > /dev/null   # both readers start from the page cache

ours=$("$bench" "$img")
echo "$ours"
beside_fls "$ours" "$img"
