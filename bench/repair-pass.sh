#!/usr/bin/env bash
# The repair's pass and write-back on a volume of 25,000 files made by
# xorriso (2048-byte blocks), by two builds of the repair benchmark side by
# side: seconds of the whole and of the pass, and peak memory, of each run;
# then the medians of each build.
# Usage: repair-pass.sh REPAIR_BENCH_BINARY [BASELINE_REPAIR_BENCH_BINARY [RUNS]]
set -euo pipefail
. "$(dirname "$0")/bench-lib.sh"
new=${1:?usage: repair-pass.sh REPAIR_BENCH_BINARY [BASELINE_REPAIR_BENCH_BINARY [RUNS]]}
base=${2:-}
runs=${3:-5}
need_tools xorriso mmls python3 /usr/bin/time
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

unmounted_image_tools "$work/tools"

file_tree "$work/tree" 25 "file {c}.txt"
xorriso -as mkisofs -quiet -hfsplus -apm-block-size 512 -V PASS -o "$work/volume.iso" "$work/tree" 2>/dev/null
read -r start length < <(apple_hfs_extent "$work/volume.iso")
dd if="$work/volume.iso" of="$work/volume.img" bs=512 skip="$start" count="$length" status=none
rm -f "$work/volume.iso"

# one BINARY: "seconds pass-seconds peak-kB" of one pass and write-back on a fresh copy.
one() {
  cp "$work/volume.img" "$work/run.img"
  rm -rf "$work/run" && mkdir -p "$work/run/work" "$work/run/backups"
  /usr/bin/time -f '%M' -o "$work/peak" "$1" "$work/run.img" "$work/run/work" "$work/run/backups" > "$work/out" 2>/dev/null \
    || { echo "failed: $(cat "$work/out")" >&2; return 1; }
  echo "$(sed -n 's/^written in \([0-9.]*\) s (pass \([0-9.]*\) s).*/\1 \2/p' "$work/out") $(cat "$work/peak")"
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

: > "$work/new"
: > "$work/base"
for ((i = 0; i < runs; i++)); do
  one "$new" >> "$work/new"
  [ -z "$base" ] || one "$base" >> "$work/base"
done
report() {
  printf '%s: %s s, pass %s s, %s MB peak (medians of %d)\n' "$1" "$(cut -d' ' -f1 "$2" | median)" \
    "$(cut -d' ' -f2 "$2" | median)" "$(cut -d' ' -f3 "$2" | median | awk '{ printf "%.1f", $1 / 1024 }')" "$runs"
}
echo "25,000 files, 2048-byte blocks: pass and write-back"
report "this build" "$work/new"
[ -z "$base" ] || report "baseline" "$work/base"
