#!/usr/bin/env bash
# Saves 1.6 GiB of files (large, fragmented and small) from a FAT32 image made
# by mkfs.fat and mtools, beside The Sleuth Kit's icat of the same files,
# page cache warm.
# Usage: save-fat-files.sh BENCH_BINARY
set -euo pipefail
. "$(dirname "$0")/bench-lib.sh"
bench=${1:?usage: save-fat-files.sh BENCH_BINARY}
need_tools mkfs.fat mcopy mmd fls icat python3
export MTOOLS_SKIP_CHECK=1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
save_tree "$work/tree" 11   # 11 x 128 MiB, 4096 x 32 KiB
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
beside_icat "$ours" "$work" '/^r\/r/ && !/\*/ && $2 !~ /^\$/' "$img"
