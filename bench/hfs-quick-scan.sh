#!/usr/bin/env bash
# Quick scan of an HFS Plus image of 200,000 files made by xorriso, beside
# The Sleuth Kit's fls -r on the same image; with a second binary, the repair
# engine's catalog scan and tree build of the same volume beside fls -r too.
# Usage: hfs-quick-scan.sh BENCH_BINARY [REBUILD_BENCH_BINARY]
set -euo pipefail
. "$(dirname "$0")/bench-lib.sh"
bench=${1:?usage: hfs-quick-scan.sh BENCH_BINARY}
need_tools xorriso fls mmls python3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
hfs_quick_image "$work"
read -r start length < <(apple_hfs_extent "$work/bench.iso")
cat "$work/bench.iso" > /dev/null   # both readers start from the page cache

ours=$("$bench" "$work/bench.iso" "$start" "$length")
echo "$ours"
beside_fls "$ours" -o "$start" "$work/bench.iso"

if [ -n "${2:-}" ]; then
  mkdir "$work/rebuild"
  ours=$("$2" "$work/bench.iso" "$start" "$length" "$work/rebuild")
  echo "$ours"
  beside_fls "$ours" -o "$start" "$work/bench.iso" | sed 's/quick scan/rebuild/'
fi
