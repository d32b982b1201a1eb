#!/usr/bin/env bash
# Builds the release, stages the bundle and starts Salvora (Mendora with --repair).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup-deps.sh"
build="$top/build/release"
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSALVORA_TESTS=OFF
cmake --build "$build"
stage="$top/build/bundle"
rm -rf "$stage"
cmake --install "$build" --prefix "$stage"
program=Salvora
if [ "${1:-}" = "--repair" ]; then program=Mendora; shift; fi
# The program sits deep in the bundle (it finds its files by fixed steps up).
binary=$(find "$stage" -path "*/$program.app/Contents/MacOS/$program" -type f | head -n 1)
if [ -z "$binary" ]; then
  echo "$program is not built yet" >&2
  exit 1
fi
exec "$binary" "$@"
