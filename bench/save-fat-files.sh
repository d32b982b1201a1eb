#!/usr/bin/env bash
# Saves 1.6 GiB of files (large, fragmented and small) from a FAT32 image made
# by mkfs.fat and mtools, beside The Sleuth Kit's icat of the same files,
# page cache warm.
# Usage: save-fat-files.sh BENCH_BINARY
set -euo pipefail
bench=${1:?usage: save-fat-files.sh BENCH_BINARY}
for t in mkfs.fat mcopy mmd fls icat python3; do
  command -v "$t" >/dev/null || { echo "missing tool: $t (scripts/setup-deps.sh installs it)" >&2; exit 1; }
done
export MTOOLS_SKIP_CHECK=1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 - "$work/tree" <<'PY'
import os, sys
root = sys.argv[1]
os.makedirs(os.path.join(root, "big"))
block = os.urandom(1 << 20)
for i in range(11):                       # 11 x 128 MiB
    with open(os.path.join(root, "big", f"part{i:02d}.bin"), "wb") as f:
        for _ in range(128):
            f.write(block)
for a in range(64):                       # 4096 x 32 KiB = 128 MiB
    d = os.path.join(root, "small", f"d{a:02d}")
    os.makedirs(d)
    for c in range(64):
        with open(os.path.join(d, f"f{c:02d}.dat"), "wb") as f:
            f.write(block[c * 1024:c * 1024 + 32768])
PY
img="$work/save.img"
truncate -s 2G "$img"
mkfs.fat -F 32 -s 8 "$img" >/dev/null
(cd "$work/tree" && mcopy -s -i "$img" big small ::/)
# Two files grown in turns end up in many pieces.
for r in $(seq 1 16); do
  head -c 4M /dev/urandom > "$work/piece"
  for f in fragA fragB; do
    mcopy -n -i "$img" "::/$f.bin" "$work/$f.bin" 2>/dev/null || : > "$work/$f.bin"
    cat "$work/piece" >> "$work/$f.bin"
    mcopy -o -i "$img" "$work/$f.bin" "::/$f.bin"
  done
done
rm -rf "$work/tree" "$work/piece" "$work"/frag*.bin
cat "$img" > /dev/null

mkdir "$work/ours" "$work/icat"
ours=$("$bench" "$img" "$work/ours")
echo "$ours"
sync
t0=$(date +%s.%N)
fls -r -p "$img" | awk -F'\t' '/^r\/r/ && !/\*/ && $2 !~ /^\$/ { split($1, h, " "); sub(":", "", h[2]); print h[2] "\t" $2 }' |
  while IFS=$'\t' read -r inode path; do
    mkdir -p "$work/icat/$(dirname "$path")"
    icat "$img" "$inode" > "$work/icat/$path"
  done
t1=$(date +%s.%N)
sync
diff -r "$work/ours/#Root" "$work/icat" > /dev/null && echo "saved trees agree"
ours_s=$(echo "$ours" | sed -n 's/.* in \([0-9.]*\) s$/\1/p')
awk -v a="$ours_s" -v b="$t0" -v c="$t1" 'BEGIN {
  f = c - b; printf "fls + icat: %.3f s\nsave / icat: %.2f\n", f, a / f }'
