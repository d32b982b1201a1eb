#!/usr/bin/env bash
# The repair's pass and write-back on a volume of 25,000 files made by
# xorriso (2048-byte blocks), by two builds of the repair benchmark taking
# turns (one warm-up turn each, not counted): seconds of the whole and of the
# pass, and peak memory, of each run; then min / median / max of each build
# and the ratios of the medians.
# Usage: repair-pass.sh BASE_COMMIT [RUNS]
#          this tree against BASE_COMMIT, both built Release here (the base in
#          a temporary worktree, removed at the end; BENCH_JOBS build jobs, 3)
#        repair-pass.sh REPAIR_BENCH_BINARY [BASELINE_REPAIR_BENCH_BINARY [RUNS]]
set -euo pipefail
. "$(dirname "$0")/bench-lib.sh"
usage="usage: repair-pass.sh BASE_COMMIT [RUNS] | REPAIR_BENCH_BINARY [BASELINE_REPAIR_BENCH_BINARY [RUNS]]"
top=$(cd "$(dirname "$0")/.." && pwd)
need_tools xorriso mmls python3 /usr/bin/time
work=$(mktemp -d)
base_tree=""
cleanup() {
  [ -z "$base_tree" ] || git -C "$top" worktree remove --force "$base_tree" 2> /dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

launcher=()
if command -v ccache > /dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
# build_bench SOURCE BUILD TESTS: a Release build of the repair benchmark;
# the log is shown only when it fails.
build_bench() {
  if ! { cmake -S "$1" -B "$2" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSALVORA_TESTS="$3" -DSALVORA_BENCH=ON \
           "${launcher[@]}" && nice cmake --build "$2" --target mendora_repair_bench -j "${BENCH_JOBS:-3}"; } \
         > "$work/build.log" 2>&1; then
    tail -n 40 "$work/build.log" >&2
    echo "cannot build the repair benchmark of $1" >&2
    exit 1
  fi
}

if [ -x "${1:?$usage}" ] && [ -f "$1" ]; then
  new=$1
  base=${2:-}
  runs=${3:-5}
else
  base_id=$(git -C "$top" rev-parse --verify "$1^{commit}") || { echo "$usage" >&2; exit 1; }
  runs=${2:-5}
  "$top/scripts/setup-deps.sh" > /dev/null
  base_tree="$work/base-tree"
  git -C "$top" worktree add --detach "$base_tree" "$base_id" > /dev/null 2>&1
  # A base from before this benchmark gets today's, which builds against its engine.
  if ! grep -q mendora_repair_bench "$base_tree/bench/CMakeLists.txt"; then
    cp "$top/bench/RepairBench.cpp" "$base_tree/bench/"
    printf '%s\n' 'add_executable(mendora_repair_bench RepairBench.cpp)' \
      'target_link_libraries(mendora_repair_bench PRIVATE mendora_engine)' >> "$base_tree/bench/CMakeLists.txt"
  fi
  # A base from before the benchmarks built without the tests needs them configured.
  build_bench "$base_tree" "$base_tree/build" ON
  build_bench "$top" "$top/build/bench" OFF
  new="$top/build/bench/bin/mendora_repair_bench"
  base="$base_tree/build/bin/mendora_repair_bench"
  echo "baseline: $(git -C "$top" log -1 --format='%h %s' "$base_id")"
  echo "this build: $(git -C "$top" log -1 --format='%h %s')$(git -C "$top" diff --quiet HEAD || echo ' (with changes)')"
fi

unmounted_image_tools "$work/tools"

file_tree "$work/tree" 25 "file {c}.txt"
xorriso -as mkisofs -quiet -hfsplus -apm-block-size 512 -V PASS -o "$work/volume.iso" "$work/tree" 2>/dev/null
rm -rf "$work/tree"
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

: > "$work/new"
: > "$work/base"
for ((i = 0; i <= runs; i++)); do
  # Turn 0 warms both up and is not counted.
  line=$(one "$new")
  [ "$i" -eq 0 ] || echo "$line" >> "$work/new"
  [ -z "$base" ] || { line=$(one "$base"); [ "$i" -eq 0 ] || echo "$line" >> "$work/base"; }
done
echo "25,000 files, 2048-byte blocks: pass and write-back, $runs runs each, taking turns;" \
  "load average $(cut -d ' ' -f 1-3 /proc/loadavg)"
python3 - "$work/new" "$work/base" <<'PY'
import statistics, sys
def rows(path):
    return [tuple(map(float, line.split())) for line in open(path) if line.strip()]
builds = [("this build", rows(sys.argv[1])), ("baseline", rows(sys.argv[2]))]
what = [("whole", 1, "s"), ("pass", 1, "s"), ("peak", 1024, "MB")]
medians = {}
for name, runs in builds:
    if not runs:
        continue
    parts = []
    for k, (label, scale, unit) in enumerate(what):
        xs = [r[k] / scale for r in runs]
        medians[(name, k)] = statistics.median(xs)
        parts.append(f"{label} {min(xs):.3f} / {statistics.median(xs):.3f} / {max(xs):.3f} {unit}")
    print(f"{name} (min / median / max): " + ", ".join(parts))
if builds[1][1]:
    print("this build / baseline, medians: " + ", ".join(
        f"{label} {medians[('this build', k)] / medians[('baseline', k)]:.3f}" for k, (label, _, _) in enumerate(what)))
PY
