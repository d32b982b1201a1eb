#!/usr/bin/env bash
# Quick scan of a damaged HFS Plus catalog: one chain of 20,000 folders under a
# missing parent, listed deepest first, beside The Sleuth Kit's fls -r on the
# same image (fls walks the B-tree from its root and never sees the orphans).
# Usage: hfs-orphan-chain.sh BENCH_BINARY [DEPTH]
set -euo pipefail
. "$(dirname "$0")/bench-lib.sh"
bench=${1:?usage: hfs-orphan-chain.sh BENCH_BINARY [DEPTH]}
depth=${2:-20000}
need_tools fls
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

echo "orphan chain of $depth folders:"
"$bench" --orphan-chain "$depth" "$work/chain.img"
t0=$(date +%s.%N)
entries=$(fls -r "$work/chain.img" 2>/dev/null | wc -l || true)
t1=$(date +%s.%N)
awk -v n="$entries" -v b="$t0" -v c="$t1" 'BEGIN { printf "fls -r: %d entries in %.3f s\n", n, c - b }'
