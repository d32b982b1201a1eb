#!/usr/bin/env bash
# The quick and deep scan benches of a base commit and of this tree (both
# Release builds) on the same images, run alternately RUNS times each: the
# median seconds side by side, and what each found, which must be equal.
# Exits non-zero when the finds differ.
# Usage: bench/scan-before-after.sh BASE_COMMIT [RUNS]   (RUNS: 5; BENCH_JOBS: build jobs, 2)
set -euo pipefail
. "$(dirname "$0")/bench-lib.sh"
base=${1:?usage: scan-before-after.sh BASE_COMMIT [RUNS]}
runs=${2:-5}
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup-deps.sh"
need_tools git cmake ninja xorriso mmls ifind istat mkfs.fat mcopy mmd mdel mkntfs ntfs-3g mkfs.exfat \
  mount.exfat-fuse losetup flock convert python3
base_id=$(git -C "$top" rev-parse --verify "$base^{commit}")
mount_workspace
# The base's tree sits where its build reaches its sources by the same relative
# path as this tree's build does, so the shared compiler cache serves both.
base_tree="$top/build/scan-base"
trap 'leave_workspace; git -C "$top" worktree remove --force "$base_tree" 2> /dev/null || true' EXIT

targets=(salvora_hfs_bench salvora_fat_bench salvora_ntfs_bench salvora_exfat_bench salvora_hfs_deep_bench
  salvora_fat_deep_bench salvora_ntfs_deep_bench salvora_header_file)
launcher=()
if command -v ccache > /dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi

# build_benches SOURCE BUILD TESTS: a Release build of the scan benches; the
# log is shown only when it fails.
build_benches() {
  if ! { cmake -S "$1" -B "$2" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSALVORA_TESTS="$3" -DSALVORA_BENCH=ON \
           "${launcher[@]}" && nice cmake --build "$2" --target "${targets[@]}" -j "${BENCH_JOBS:-2}"; } \
         > "$work/build.log" 2>&1; then
    tail -n 40 "$work/build.log" >&2
    echo "cannot build the benches of $1" >&2
    exit 1
  fi
}

# A base from before the benches built without the tests needs them configured.
git -C "$top" worktree remove --force "$base_tree" 2> /dev/null || true
git -C "$top" worktree add --detach "$base_tree" "$base_id" > /dev/null 2>&1
build_benches "$base_tree" "$base_tree/build/bench" ON
build_benches "$top" "$top/build/bench" OFF
declare -A builds=([before]="$base_tree/build/bench" [after]="$top/build/bench")

echo "before: $(git -C "$top" log -1 --format='%h %s' "$base_id")"
echo "after:  this tree, $(git -C "$top" log -1 --format='%h %s')$(git -C "$top" diff --quiet HEAD || echo ' (with changes)')"
echo "$runs runs each, alternately; load average $(cut -d ' ' -f 1-3 /proc/loadavg)"
printf '%-44s %9s %9s %7s  %s\n' "bench" "before s" "after s" "ratio" "finds (equal in every run)"
status=0

# compare NAME PROGRAM ARG...: runs each build's PROGRAM on ARG (HEADERFILE
# stands for that build's own file-type table) alternately, and prints the
# medians of every timed line of its output with that line's finds.
compare() {
  local name=$1 program=$2 i side arg
  shift 2
  mkdir -p "$work/out/$name"
  for i in $(seq 1 "$runs"); do
    # Each build goes first in every other round.
    for side in $( ((i % 2)) && echo before after || echo after before); do
      local args=()
      for arg in "$@"; do
        args+=("${arg//HEADERFILE/${builds[$side]}/resources/HeaderFile.cfg}")
      done
      "${builds[$side]}/bin/$program" "${args[@]}" > "$work/out/$name/$side.$i"
    done
  done
  python3 - "$work/out/$name" "$name" "$runs" <<'PY' || status=1
import re, statistics, sys
folder, name, runs = sys.argv[1], sys.argv[2], int(sys.argv[3])
timing = re.compile(r" in ([0-9.]+) s\b")
rate = re.compile(r"\s*\(?[0-9.]+ MiB/s\)?")

def without_times(line):
    return re.sub(r"([:,])\s*,", r"\1", timing.sub("", rate.sub("", line))).strip(" ,")

def read(side, i):
    lines = open(f"{folder}/{side}.{i}").read().splitlines()
    seconds = [float(m.group(1)) for m in map(timing.search, lines) if m]
    finds = [without_times(line) for line in lines]
    return seconds, finds

sides = {side: [read(side, i) for i in range(1, runs + 1)] for side in ("before", "after")}
all_finds = [finds for side in sides.values() for _, finds in side]
labels = [f for f, line in zip(all_finds[0], open(f"{folder}/before.1").read().splitlines()) if timing.search(line)]
for k, label in enumerate(labels):
    med = {side: statistics.median(s[k] for s, _ in runs_) for side, runs_ in sides.items()}
    part = re.search(r"\(([^)]*)\)", label.split(":")[0])
    row = name if len(labels) == 1 else f"{name} ({part.group(1) if part else k + 1})"
    print(f"{row[:44]:<44} {med['before']:9.3f} {med['after']:9.3f} {med['after'] / med['before']:7.2f}  {label}")
for line in all_finds[0]:
    if line and line not in labels:
        print(f"{'':<44} {'':>9} {'':>9} {'':>7}  {line}")
if any(f != all_finds[0] for f in all_finds):
    print(f"{name}: THE FINDS DIFFER")
    for side, runs_ in sides.items():
        for i, (_, finds) in enumerate(runs_, 1):
            if finds != all_finds[0]:
                print(f"  {side} run {i}: " + " | ".join(finds))
    sys.exit(1)
PY
}

# cached FILE: reads FILE once, so that every run starts from the page cache.
cached() {
  cat "$1" > /dev/null
}

hfs_quick_image "$work"
read -r start length < <(apple_hfs_extent "$work/bench.iso")
cached "$work/bench.iso"
compare "hfs quick scan" salvora_hfs_bench "$work/bench.iso" "$start" "$length"
rm -f "$work/bench.iso"

fat_quick_image "$work"
cached "$work/bench.img"
compare "fat quick scan" salvora_fat_bench "$work/bench.img"
rm -f "$work/bench.img"

ntfs_quick_image "$work/bench.img"
cached "$work/bench.img"
compare "ntfs quick scan" salvora_ntfs_bench "$work/bench.img"
rm -f "$work/bench.img"

exfat_quick_image "$work/bench.img"
cached "$work/bench.img"
compare "exfat quick scan" salvora_exfat_bench "$work/bench.img"
rm -f "$work/bench.img"

hfs_deep_image "$work"
read -r start length < <(apple_hfs_extent "$work/bench.iso")
cached "$work/bench.iso"
compare "hfs deep scan" salvora_hfs_deep_bench "$work/bench.iso" "$start" "$length" HEADERFILE "$work/manifest"
rm -rf "$work/bench.iso" "$work/pool" "$work/manifest"

fat_deep_image "$work" > /dev/null
cached "$work/bench.img"
compare "fat deep scan" salvora_fat_deep_bench "$work/bench.img" HEADERFILE "$work/pool"
rm -rf "$work/bench.img" "$work/pool" "$work/batch"

ntfs_deep_pool "$work"
ntfs_deep_image "$work/bench.img" "$work/pool"
cached "$work/bench.img"
compare "ntfs deep scan" salvora_ntfs_deep_bench "$work/bench.img" HEADERFILE "$work/sizes"

exit "$status"
