#!/usr/bin/env bash
# Quick scan of an NTFS image of 200,000 files made by mkntfs and filled
# through an ntfs-3g mount, beside The Sleuth Kit's fls -r on the same image.
# Usage: ntfs-quick-scan.sh BENCH_BINARY [IMAGE]   (IMAGE is made when missing)
set -euo pipefail
bench=${1:?usage: ntfs-quick-scan.sh BENCH_BINARY [IMAGE]}
for t in mkntfs ntfs-3g fls python3; do
  command -v "$t" >/dev/null || { echo "missing tool: $t (scripts/setup-deps.sh installs it)" >&2; exit 1; }
done
work=$(mktemp -d)
mnt="$work/mnt"
mkdir -p "$mnt"
trap 'mountpoint -q "$mnt" && umount "$mnt"; rm -rf "$work"' EXIT
img=${2:-$work/bench.img}
if [ ! -e "$img" ]; then
  truncate -s 600M "$img"
  mkntfs -q -F -f -c 4096 -L BENCH "$img" >/dev/null 2>&1
  ntfs-3g "$img" "$mnt"
  python3 - "$mnt" <<'PY'
import os, sys
root = sys.argv[1]
for a in range(200):
    d = os.path.join(root, f"d{a:03d}")
    for b in range(10):
        s = os.path.join(d, f"s{b}")
        os.makedirs(s)
        for c in range(100):
            with open(os.path.join(s, f"file{c:03d}.txt"), "w") as f:
                f.write("x")
PY
  umount "$mnt"
fi
cat "$img" > /dev/null   # both readers start from the page cache

ours=$("$bench" "$img")
echo "$ours"
t0=$(date +%s.%N)
fls -r "$img" | wc -l | sed 's/^/fls: entries /'
t1=$(date +%s.%N)
ours_s=$(echo "$ours" | sed -n 's/.* in \([0-9.]*\) s$/\1/p')
awk -v a="$ours_s" -v b="$t0" -v c="$t1" 'BEGIN {
  f = c - b; printf "fls -r: %.3f s\nquick scan / fls: %.2f\n", f, a / f }'
