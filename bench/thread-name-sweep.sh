#!/usr/bin/env bash
# A damage sweep of the repair: each thread record's name length set to 0xFF,
# one at a time, on a small HFS Plus volume made by xorriso of 512- and of
# 2048-byte blocks; each damaged copy repaired (pass and write-back). Counts
# the repairs that did not end "written" and, of those that did, the ones
# after which a file that fls -r -p listed on the damaged copy is gone or
# listed at another path.
# Usage: thread-name-sweep.sh REPAIR_BENCH_BINARY [FOLDERS [FILES_PER_FOLDER]]
set -euo pipefail
. "$(dirname "$0")/bench-lib.sh"
repair=${1:?usage: thread-name-sweep.sh REPAIR_BENCH_BINARY [FOLDERS [FILES_PER_FOLDER]]}
folders=${2:-6}
files=${3:-60}
need_tools xorriso fls mmls python3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

unmounted_image_tools "$work/tools"

python3 - "$work/tree" "$folders" "$files" <<'PY'
import os, sys
root, folders, files = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
for f in range(folders):
    os.makedirs(os.path.join(root, f"Folder {f}"))
    for i in range(files):
        with open(os.path.join(root, f"Folder {f}", f"File{i}.txt"), "wb") as out:
            out.write(bytes([65 + f]) * (1 + i * 700))
for name in ("apple", "Banana", "cherry"):
    with open(os.path.join(root, name), "w") as out:
        out.write(name * 100)
PY

# thread_name_lengths VOLUME: the byte of each thread record's name length,
# read through the catalog file's extents and its leaves' offset tables.
thread_name_lengths() {
  python3 - "$1" <<'PY'
import struct, sys
data = open(sys.argv[1], "rb").read()
vh = 1024
block = struct.unpack(">I", data[vh + 40:vh + 44])[0]
extents = [struct.unpack(">II", data[vh + 0x120 + 8 * i:vh + 0x128 + 8 * i]) for i in range(8)]
def byte_of(offset):
    for start, count in extents:
        if offset < count * block:
            return start * block + offset
        offset -= count * block
    raise ValueError("past the catalog's extents")
node_size = struct.unpack(">H", data[byte_of(32):byte_of(32) + 2])[0]
nodes = sum(c for _, c in extents) * block // node_size
for n in range(1, nodes):
    node = b"".join(data[byte_of(n * node_size + p):byte_of(n * node_size + p) + 512] for p in range(0, node_size, 512))
    if node[8] != 0xFF:
        continue
    for i in range(struct.unpack(">H", node[10:12])[0]):
        r = struct.unpack(">H", node[node_size - 2 * (i + 1):node_size - 2 * i])[0]
        body = r + 2 + struct.unpack(">H", node[r:r + 2])[0]
        if struct.unpack(">H", node[body:body + 2])[0] in (3, 4):
            at = n * node_size + body + 8
            print(byte_of(at - at % 512) + at % 512)
PY
}

# The regular files fls -r -p lists: "inode<TAB>path", sorted.
files_of() {
  fls -r -p -f hfs "$1" 2>/dev/null | awk -F'\t' '/^r\/r [0-9]+:/ && $2 !~ /^\$/ {sub(/^r\/r /, "", $1); print $1 "\t" $2}' | sort || true
}

for bs in 512 2048; do
  xorriso -as mkisofs -quiet -hfsplus -apm-block-size 512 -hfsplus-block-size "$bs" -V SWEEP -o "$work/sweep.iso" "$work/tree" 2>/dev/null
  read -r start length < <(apple_hfs_extent "$work/sweep.iso")
  dd if="$work/sweep.iso" of="$work/volume.img" bs=512 skip="$start" count="$length" status=none
  mapfile -t spots < <(thread_name_lengths "$work/volume.img")
  fls -r -p -l -f hfs "$work/volume.img" > "$work/intact" 2>/dev/null || true
  repairs=0 written=0 lost=0 lost_files=0 false_heads=0 t0=$(date +%s.%N)
  for at in "${spots[@]}"; do
    cp "$work/volume.img" "$work/damaged.img"
    printf '\000\377' | dd of="$work/damaged.img" bs=1 seek="$at" conv=notrunc status=none
    files_of "$work/damaged.img" > "$work/before"
    rm -rf "$work/run" && mkdir -p "$work/run/work" "$work/run/backups"
    repairs=$((repairs + 1))
    "$repair" "$work/damaged.img" "$work/run/work" "$work/run/backups" > "$work/outcome" 2>/dev/null || true
    grep -q '^written ' "$work/outcome" || continue
    written=$((written + 1))
    files_of "$work/damaged.img" > "$work/after"
    gone=$(comm -23 "$work/before" "$work/after" | wc -l)
    if [ "$gone" -gt 0 ]; then
      lost=$((lost + 1))
      lost_files=$((lost_files + gone))
    fi
    if ! grep -q ', 0 named, 0 without trace$' "$work/outcome" \
      && cmp -s "$work/intact" <(fls -r -p -l -f hfs "$work/damaged.img" 2>/dev/null); then
      false_heads=$((false_heads + 1))
    fi
  done
  t1=$(date +%s.%N)
  awk -v bs="$bs" -v n="$repairs" -v w="$written" -v l="$lost" -v f="$lost_files" -v h="$false_heads" \
    -v a="$t0" -v b="$t1" -v files="$(files_of "$work/volume.img" | wc -l)" 'BEGIN {
    printf "%d-byte blocks, %d files: %d repairs, %d written, %d of them with files gone or moved (%d files), %d false loss heads, %.1f s\n",
      bs, files, n, w, l, f, h, b - a }'
done
