#!/usr/bin/env bash
# Quick scan of an exFAT image of 100,000 files made by mkfs.exfat and filled
# through exfat-fuse on a loop device, beside The Sleuth Kit's fls -r on the
# same image. Usage: exfat-quick-scan.sh BENCH_BINARY
set -euo pipefail
bench=${1:?usage: exfat-quick-scan.sh BENCH_BINARY}
for t in mkfs.exfat mount.exfat-fuse losetup flock fls python3; do
  command -v "$t" >/dev/null || { echo "missing tool: $t (scripts/setup-deps.sh installs it)" >&2; exit 1; }
done
[ -e /dev/fuse ] || { echo "missing /dev/fuse: exfat-fuse cannot mount" >&2; exit 1; }
work=$(mktemp -d)
mnt="$work/mnt"
loop=""
cleanup() {
  mountpoint -q "$mnt" 2>/dev/null && umount "$mnt"
  [ -n "$loop" ] && losetup -d "$loop" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$mnt"
truncate -s 1G "$work/bench.img"
exec 9>/run/lock/salvora-loop-devices.lock
flock 9
loop=$(losetup -f --show "$work/bench.img")
mkfs.exfat -c 4K "$loop" >/dev/null
mount.exfat-fuse "$loop" "$mnt" >/dev/null 2>&1
# 100 folders of 10 sub-folders of 100 one-byte files with long names.
python3 - "$mnt" <<'PY'
import os, sys
root = sys.argv[1]
for a in range(100):
    for b in range(10):
        s = os.path.join(root, f"d{a:03d}", f"s{b}")
        os.makedirs(s)
        for c in range(100):
            with open(os.path.join(s, f"File number {c:03d}.txt"), "w") as f:
                f.write("x")
PY
umount "$mnt"
losetup -d "$loop"
loop=""
exec 9>&-
cat "$work/bench.img" > /dev/null   # both readers start from the page cache

ours=$("$bench" "$work/bench.img")
echo "$ours"
t0=$(date +%s.%N)
fls -r "$work/bench.img" | wc -l | sed 's/^/fls: entries /'
t1=$(date +%s.%N)
ours_s=$(echo "$ours" | sed -n 's/.* in \([0-9.]*\) s$/\1/p')
awk -v a="$ours_s" -v b="$t0" -v c="$t1" 'BEGIN {
  f = c - b; printf "fls -r: %.3f s\nquick scan / fls: %.2f\n", f, a / f }'
