#!/usr/bin/env bash
# Builds with AddressSanitizer and UndefinedBehaviorSanitizer, makes the disk-image
# fixtures and runs every test.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup-deps.sh"
"$top/scripts/check-includes.sh"
build="$top/build/asan"
# ccache makes a build in a second checkout of the tree mostly cache hits.
launcher=()
command -v ccache > /dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSALVORA_SANITIZE=ON "${launcher[@]}"
cmake --build "$build"
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
cd "$build"
# With arguments: ctest as asked (e.g. -R Fat to run some tests one process each).
if [ "$#" -gt 0 ]; then
  exec ctest --output-on-failure -j "$(nproc)" "$@"
fi

# A full run makes the disk images, then starts each test program once as one
# process, as the real program runs many scans and windows in one process: state
# that one test leaves behind for the next shows there. The programs run side by
# side; their logs follow, each once its program has ended.
ctest --output-on-failure -j "$(nproc)" -R '^fixtures[.]'
export SALVORA_FIXTURES="$build/fixtures" TZ=UTC
programs=(salvora_engine_tests salvora_gui_tests nestmount_tests mendora_engine_tests salvora_ui_tests mendora_gui_tests)
pids=()
for program in "${programs[@]}"; do
  "$build/bin/$program" --gtest_brief=1 > "$build/$program.log" 2>&1 &
  pids+=($!)
done
status=0
for i in "${!programs[@]}"; do
  wait "${pids[$i]}" || status=1
  echo "== ${programs[$i]}, whole, in one process"
  cat "$build/${programs[$i]}.log"
done
exit "$status"
