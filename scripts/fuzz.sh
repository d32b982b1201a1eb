#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (fuzzer, address and undefined
# sanitizers over the whole engine) and runs each on seeds cut from the
# fixture images (and, for the targets that read files the program writes,
# such files saved from scans and searches of them).
#   scripts/fuzz.sh [seconds per target] [target ...]
# FUZZ_CPUS (default 6,7), FUZZ_PARALLEL (targets at a time, default 2) and
# FUZZ_JOBS (build jobs, default 2) keep it to a few cores of a shared machine; logs and findings land in
# build/fuzz/findings/<target>/.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-600}
shift || true
cpus=${FUZZ_CPUS:-6,7}
jobs=${FUZZ_JOBS:-2}
build="$top/build/fuzz"
fixtures=${SALVORA_FIXTURES:-$top/build/asan/fixtures}

for tool in clang clang++ taskset; do
  command -v "$tool" >/dev/null || { echo "fuzz.sh needs $tool (apt-get install clang util-linux)" >&2; exit 1; }
done
[ -d "$fixtures" ] || { echo "no fixture images in $fixtures: run the fixtures tests first" >&2; exit 1; }

CC=clang CXX=clang++ cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DSALVORA_FUZZ=ON -DSALVORA_SANITIZE=ON -DSALVORA_TESTS=OFF \
  -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link" >/dev/null
# Every libFuzzer program the build defines (<program>_<target>_fuzz), or the
# targets named; each target's seeds come from fuzz/seeds.txt.
programs=($(ninja -C "$build" -t targets all | sed -n 's/^\([a-z]*_[a-z0-9_]*_fuzz\): phony$/\1/p' |
           grep -v '^cmake_' | sort -u))
program_of() {
  local p
  for p in "${programs[@]}"; do
    [[ "$p" =~ ^[a-z]+_${1}_fuzz$ ]] && { echo "$p"; return 0; }
  done
  echo "fuzz.sh: no fuzz program for target $1" >&2
  return 1
}
targets=("$@")
if [ "${#targets[@]}" -eq 0 ]; then
  targets=($(printf '%s\n' "${programs[@]}" | sed 's/^[a-z]*_\(.*\)_fuzz$/\1/'))
fi
chosen=()
for target in "${targets[@]}"; do chosen+=("$(program_of "$target")"); done
cmake --build "$build" -j "$jobs" --target "${chosen[@]}" salvora_scan_seeds
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export QT_QPA_PLATFORM=offscreen TZ=UTC
# The seeds of the targets that read what the program writes: scan files,
# image files and lost-volume scan files saved of fixture images.
if printf '%s\n' "${targets[@]}" | grep -qxE 'scanfile|image_trailer|lostvolume_scanfile'; then
  taskset -c "$cpus" "$build/bin/salvora_scan_seeds" "$fixtures" "$build/seeds"
fi

# Seeds: the listed ranges of the fixture images and files.
seed_file() {
  case "$1" in
    build:*) echo "$build/${1#build:}" ;;
    source:*) echo "$top/${1#source:}" ;;
    *) echo "$fixtures/$1" ;;
  esac
}
for target in "${targets[@]}"; do
  corpus="$build/corpus/$target"
  mkdir -p "$corpus" "$build/findings/$target"
  grep -qE "^$target[[:space:]]" "$top/fuzz/seeds.txt" || { echo "fuzz.sh: no seeds listed for $target" >&2; exit 1; }
  awk -v t="$target" '!/^#/ && NF == 4 && $1 == t { print $2, $3, $4 }' "$top/fuzz/seeds.txt" |
  while read -r name offset count; do
    for file in $(seed_file "$name"); do
      [ -f "$file" ] || { echo "missing seed file $file" >&2; exit 1; }
      out="$corpus/seed-$(basename "$file")-$offset"
      if [ "$count" -eq 0 ]; then cp "$file" "$out"
      else dd if="$file" of="$out" bs=64K iflag=skip_bytes,count_bytes skip="$offset" count="$count" status=none; fi
    done
  done
done

# FUZZ_PARALLEL targets at a time (default 2), sharing the same few cores,
# each for the full time.
parallel=${FUZZ_PARALLEL:-2}
running=0
for target in "${targets[@]}"; do
  if [ "$running" -ge "$parallel" ]; then wait -n || true; running=$((running - 1)); fi
  running=$((running + 1))
  program=$(program_of "$target")
  # The deep scans walk every sector of what they are given: 1 MiB keeps them
  # at thousands of inputs a minute.
  case "$target" in *_deep|apfs) max_len=1048576 ;; *) max_len=4194304 ;; esac
  # Each target has its corpus to itself: -reload=0 spares it reading back and
  # hashing again every input it has just written there.
  (cd "$build/findings/$target" &&
   taskset -c "$cpus" "$build/bin/$program" "$build/corpus/$target" \
     -max_total_time="$seconds" -max_len="$max_len" -timeout=30 -rss_limit_mb=4096 -reload=0 -print_final_stats=1 \
     > "$build/findings/$target/fuzz.log" 2>&1
   echo "== $target: exit $? (log: $build/findings/$target/fuzz.log)") &
done
wait
