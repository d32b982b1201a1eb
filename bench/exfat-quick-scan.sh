#!/usr/bin/env bash
# Quick scan of an exFAT image of 100,000 files made by mkfs.exfat and filled
# through exfat-fuse on a loop device, beside The Sleuth Kit's fls -r on the
# same image. Usage: exfat-quick-scan.sh BENCH_BINARY
set -euo pipefail
. "$(dirname "$0")/bench-lib.sh"
bench=${1:?usage: exfat-quick-scan.sh BENCH_BINARY}
need_tools mkfs.exfat mount.exfat-fuse losetup flock fls python3
mount_workspace
exfat_quick_image "$work/bench.img"
cat "$work/bench.img" > /dev/null   # both readers start from the page cache

ours=$("$bench" "$work/bench.img")
echo "$ours"
beside_fls "$ours" "$work/bench.img"
