#!/usr/bin/env bash
# Each one-extent file's start moved one block down, then up, one at a time, on a small
# xorriso volume of 512- and of 2048-byte blocks; the rebuild's fork allocation
# counts the cases that cut a file that did not move. Twice: files of random
# bytes, then files that end in zero bytes (as many binary formats do).
# Usage: fork-shift-sweep.sh BENCH_BINARY
set -euo pipefail
. "$(dirname "$0")/bench-lib.sh"
bench=${1:?usage: fork-shift-sweep.sh BENCH_BINARY}
need_tools xorriso mmls
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for zeros in 0 40; do
    rm -rf "$work/tree"
    for f in 0 1; do
        mkdir -p "$work/tree/Folder $f"
        for i in $(seq 0 29); do
            { head -c $((1 + (i % 7) * 300 + f * 2000)) /dev/urandom
              head -c $((zeros * (i % 3))) /dev/zero; } > "$work/tree/Folder $f/File$i.bin"
        done
    done
    for size in 512 2048; do
        xorriso -as mkisofs -quiet -hfsplus -apm-block-size 512 -hfsplus-block-size "$size" -V SWEEP \
            -o "$work/v.iso" "$work/tree" 2>/dev/null
        read -r start length < <(mmls "$work/v.iso" | awk '/Apple_HFS/ { print $3 + 0, $5 + 0 }')
        dd if="$work/v.iso" of="$work/v$size.img" bs=512 skip="$start" count="$length" status=none
        echo -n "$size-byte blocks, files ending in up to $((zeros * 2)) zero bytes: "
        "$bench" "$work/v$size.img" "$work/run$size"
    done
done
