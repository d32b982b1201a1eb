#!/usr/bin/env bash
# Quick scan of a FAT32 image of 200,000 files made by mkfs.fat and mtools,
# beside The Sleuth Kit's fls -r on the same image. Usage: fat-quick-scan.sh BENCH_BINARY
set -euo pipefail
. "$(dirname "$0")/bench-lib.sh"
bench=${1:?usage: fat-quick-scan.sh BENCH_BINARY}
need_tools mkfs.fat mcopy fls python3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fat_quick_image "$work"
cat "$work/bench.img" > /dev/null   # both readers start from the page cache

ours=$("$bench" "$work/bench.img")
echo "$ours"
beside_fls "$ours" "$work/bench.img"
