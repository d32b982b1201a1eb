#!/usr/bin/env bash
# Quick scan of a FAT32 image of 200,000 files made by mkfs.fat and mtools,
# beside The Sleuth Kit's fls -r on the same image. Usage: fat-quick-scan.sh BENCH_BINARY
set -euo pipefail
bench=${1:?usage: fat-quick-scan.sh BENCH_BINARY}
for t in mkfs.fat mcopy fls python3; do
  command -v "$t" >/dev/null || { echo "missing tool: $t (scripts/setup-deps.sh installs it)" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 - "$work/tree" <<'PY'
import os, sys
root = sys.argv[1]
for a in range(200):
    d = os.path.join(root, f"d{a:03d}")
    for b in range(10):
        s = os.path.join(d, f"s{b}")
        os.makedirs(s)
        for c in range(100):
            with open(os.path.join(s, f"File number {c:03d}.txt"), "w") as f:
                f.write("x")
PY
truncate -s 1G "$work/bench.img"
mkfs.fat -F 32 -s 2 "$work/bench.img" >/dev/null
(cd "$work/tree" && MTOOLS_SKIP_CHECK=1 mcopy -s -i "$work/bench.img" ./* ::/)
rm -rf "$work/tree"
cat "$work/bench.img" > /dev/null   # both readers start from the page cache

ours=$("$bench" "$work/bench.img")
echo "$ours"
t0=$(date +%s.%N)
fls -r "$work/bench.img" | wc -l | sed 's/^/fls: entries /'
t1=$(date +%s.%N)
ours_s=$(echo "$ours" | sed -n 's/.* in \([0-9.]*\) s$/\1/p')
awk -v a="$ours_s" -v b="$t0" -v c="$t1" 'BEGIN {
  f = c - b; printf "fls -r: %.3f s\nquick scan / fls: %.2f\n", f, a / f }'
