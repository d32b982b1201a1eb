#!/usr/bin/env bash
# The deep scan's carving pass of two builds over one 1 GiB image of random
# bytes holding a few hundred still images (no file system: every sector
# searched, every shipped type selected), from the page cache, taking turns
# A B A B on each set of cores given. Per set: the seconds of the scan and of
# the scan with the found files written (the save route), min, median and max
# of each build, and the ratio A / B pair by pair.
# Usage: carving-two-builds.sh BENCH_A BENCH_B HEADERFILE [CPUS ...]
# BENCH_A and BENCH_B are salvora_raw_deep_bench of each build; each CPUS is a
# taskset list (12,13 and 12-14 unless told); ROUNDS turns each (7 unless told).
set -euo pipefail
. "$(dirname "$0")/bench-lib.sh"
usage="usage: carving-two-builds.sh BENCH_A BENCH_B HEADERFILE [CPUS ...]"
bench_a=${1:?$usage}
bench_b=${2:?$usage}
headerfile=${3:?$usage}
shift 3
[ "$#" -gt 0 ] || set -- 12,13 12-14
# Without the type table the scan finds nothing, which would read as a result.
[ -s "$headerfile" ] || { echo "no type table at $headerfile (build the salvora_header_file target)" >&2; exit 1; }
need_tools convert taskset python3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

still_image_disk "$work"

rounds=${ROUNDS:-7}
for cpus in "$@"; do
  : > "$work/times"
  for round in $(seq 0 "$rounds"); do
    for side in a b; do
      bench=$bench_a
      [ "$side" = a ] || bench=$bench_b
      rm -rf "$work/out" && mkdir "$work/out"
      line=$(taskset -c "$cpus" "$bench" "$work/bench.img" "$headerfile" "$work/listing.$side" "$work/out")
      # Turn 0 warms both up and is not counted.
      [ "$round" -eq 0 ] ||
        echo "$line" | sed -n "s/.* scan \([0-9.]*\) s, scan and write in \([0-9.]*\) s$/$side \1 \2/p" >> "$work/times"
    done
  done
  cmp -s "$work/listing.a" "$work/listing.b" || echo "cores $cpus: the two builds found different files" >&2
  python3 - "$work/times" "$cpus" "$bench_a" "$bench_b" <<'PY'
import statistics, sys
times, cpus, a_name, b_name = sys.argv[1:5]
rows = [line.split() for line in open(times)]
a = [tuple(map(float, r[1:])) for r in rows if r[0] == "a"]
b = [tuple(map(float, r[1:])) for r in rows if r[0] == "b"]
fig = lambda xs: f"{min(xs):.3f} / {statistics.median(xs):.3f} / {max(xs):.3f}"
print(f"cores {cpus}, {len(a)} turns each; A = {a_name}, B = {b_name} (min / median / max)")
for k, what in enumerate(("scan", "scan and write")):
    print(f"  {what}: A {fig([t[k] for t in a])} s, B {fig([t[k] for t in b])} s, "
          f"A / B pair by pair {fig([x[k] / y[k] for x, y in zip(a, b)])}")
PY
done
