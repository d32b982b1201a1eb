#!/usr/bin/env bash
# Images a 2 GiB page-cached file with the imaging thread and with dd bs=4M, in
# one run, into the same folder; prints both rates and their ratio.
set -euo pipefail
bench=${1:?usage: create-image.sh PATH-TO-salvora_image_bench}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
src="$work/source.bin"
head -c $((2 << 30)) /dev/urandom > "$src"
cat "$src" > /dev/null   # into the page cache

rate() { awk -v b=$((2 << 30)) -v s="$1" 'BEGIN { printf "%.2f", b / s / 1e9 }'; }
for round in 1 2 3; do
  start=$(date +%s.%N)
  dd if="$src" of="$work/dd.img" bs=4M status=none
  dd_s=$(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { print b - a }')
  rm -f "$work/dd.img"
  start=$(date +%s.%N)
  "$bench" "$src" "$work/ours.dmg" > /dev/null
  ours_s=$(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { print b - a }')
  cmp -n $((2 << 30)) "$src" "$work/ours.dmg"
  rm -f "$work/ours.dmg"
  echo "round $round: dd bs=4M $(rate "$dd_s") GB/s, imaging thread $(rate "$ours_s") GB/s, time ratio ours/dd $(awk -v a="$ours_s" -v b="$dd_s" 'BEGIN { printf "%.2f", a / b }')"
done
