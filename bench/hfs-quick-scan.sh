#!/usr/bin/env bash
# Quick scan of an HFS Plus image of 200,000 files made by xorriso, beside
# The Sleuth Kit's fls -r on the same image. Usage: hfs-quick-scan.sh BENCH_BINARY
set -euo pipefail
bench=${1:?usage: hfs-quick-scan.sh BENCH_BINARY}
for t in xorriso fls mmls python3; do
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
            with open(os.path.join(s, f"file{c:03d}.txt"), "w") as f:
                f.write("x")
PY
xorriso -as mkisofs -quiet -hfsplus -V BENCH -o "$work/bench.iso" "$work/tree" 2>/dev/null
rm -rf "$work/tree"
read -r start length < <(mmls "$work/bench.iso" | awk '/Apple_HFS/ {print $3+0, $5+0; exit}')
cat "$work/bench.iso" > /dev/null   # both readers start from the page cache

ours=$("$bench" "$work/bench.iso" "$start" "$length")
echo "$ours"
t0=$(date +%s.%N)
fls -r -o "$start" "$work/bench.iso" | wc -l | sed 's/^/fls: entries /'
t1=$(date +%s.%N)
ours_s=$(echo "$ours" | sed -n 's/.* in \([0-9.]*\) s$/\1/p')
awk -v a="$ours_s" -v b="$t0" -v c="$t1" 'BEGIN {
  f = c - b; printf "fls -r: %.3f s\nquick scan / fls: %.2f\n", f, a / f }'
