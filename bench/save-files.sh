#!/usr/bin/env bash
# Saves 2 GiB of files (large and small) from an HFS Plus image made by
# xorriso, beside The Sleuth Kit's icat of the same files, page cache warm.
# Usage: save-files.sh BENCH_BINARY
set -euo pipefail
. "$(dirname "$0")/bench-lib.sh"
bench=${1:?usage: save-files.sh BENCH_BINARY}
need_tools xorriso fls icat mmls python3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
save_tree "$work/tree" 15   # 15 x 128 MiB, 4096 x 32 KiB
xorriso -as mkisofs -quiet -hfsplus -V SAVE -o "$work/save.iso" "$work/tree" 2>/dev/null
rm -rf "$work/tree"
read -r start length < <(mmls "$work/save.iso" | awk '/Apple_HFS/ {print $3+0, $5+0; exit}')
cat "$work/save.iso" > /dev/null

mkdir "$work/ours" "$work/icat"
ours=$("$bench" "$work/save.iso" "$start" "$length" "$work/ours")
echo "$ours"
beside_icat "$ours" "$work" '/^r\/r/ && $2 !~ /^\$/' -o "$start" "$work/save.iso"
