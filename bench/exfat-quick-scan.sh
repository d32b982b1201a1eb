#!/usr/bin/env bash
# Quick scan of an exFAT image of 100,000 files made by mkfs.exfat and filled
# through exfat-fuse on a loop device, beside The Sleuth Kit's fls -r on the
# same image. Usage: exfat-quick-scan.sh BENCH_BINARY
set -euo pipefail
. "$(dirname "$0")/bench-lib.sh"
bench=${1:?usage: exfat-quick-scan.sh BENCH_BINARY}
need_tools mkfs.exfat mount.exfat-fuse losetup flock fls python3
[ -e /dev/fuse ] || { echo "missing /dev/fuse: exfat-fuse cannot mount" >&2; exit 1; }
mount_workspace
truncate -s 1G "$work/bench.img"
exec 9>/run/lock/salvora-loop-devices.lock
flock 9
loop=$(losetup -f --show "$work/bench.img")
mkfs.exfat -c 4K "$loop" >/dev/null
mount.exfat-fuse "$loop" "$mnt" >/dev/null 2>&1
# 100 folders of 10 sub-folders of 100 one-byte files with long names.
file_tree "$mnt" 100 'File number {c:03d}.txt'
umount "$mnt"
losetup -d "$loop"
loop=""
exec 9>&-
cat "$work/bench.img" > /dev/null   # both readers start from the page cache

ours=$("$bench" "$work/bench.img")
echo "$ours"
beside_fls "$ours" "$work/bench.img"
