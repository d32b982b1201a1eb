#!/usr/bin/env bash
# Builds with AddressSanitizer and UndefinedBehaviorSanitizer, makes the disk-image
# fixtures and runs every test.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup-deps.sh"
build="$top/build/asan"
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSALVORA_SANITIZE=ON
cmake --build "$build"
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
cd "$build"
ctest --output-on-failure -j "$(nproc)" "$@"

# A full run also starts each test program once as one process, as the real
# program runs many scans and windows in one process: state that one test leaves
# behind for the next shows only there.
if [ "$#" -eq 0 ]; then
  export SALVORA_FIXTURES="$build/fixtures" TZ=UTC
  for program in salvora_engine_tests salvora_gui_tests; do
    echo "== $program, whole, in one process"
    "$build/bin/$program" --gtest_brief=1
  done
fi
