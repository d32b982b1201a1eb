#!/usr/bin/env bash
# Quick scan of a small NTFS image (mkntfs, filled through ntfs-3g) whose
# folder "many" has a second index-allocation run of 7,476,481 clusters past
# the image's end, beside The Sleuth Kit's fls -r on the same image.
# Usage: ntfs-long-run-list.sh BENCH_BINARY [IMAGE]   (IMAGE is made when missing)
set -euo pipefail
. "$(dirname "$0")/bench-lib.sh"
bench=${1:?usage: ntfs-long-run-list.sh BENCH_BINARY [IMAGE]}
need_ntfs_3g fls ifind python3
mount_workspace
img=${2:-$work/long-run.img}
if [ ! -e "$img" ]; then
  mount_new_ntfs "$img" 2M 4096 LONGRUN
  mkdir "$mnt/many"
  for i in $(seq 1 150); do printf 'file %d\n' "$i" > "$mnt/many/file-$i.txt"; done
  release_mount
  record=$(ifind -n many "$img")
  python3 - "$img" "$record" <<'PY'
import struct, sys
path, number = sys.argv[1], int(sys.argv[2])
with open(path, "r+b") as f:
    boot = f.read(512)
    cluster = struct.unpack_from("<H", boot, 11)[0] * boot[13]
    at = struct.unpack_from("<Q", boot, 48)[0] * cluster + number * 1024
    f.seek(at)
    r = bytearray(f.read(1024))
    # The record as it reads once its sectors' last two bytes are put back.
    usa, count = struct.unpack_from("<HH", r, 4)
    usn = r[usa:usa + 2]
    for s in range(1, count):
        r[s * 512 - 2:s * 512] = r[usa + 2 * s:usa + 2 * s + 2]
    a = struct.unpack_from("<H", r, 20)[0]
    while r[a] != 0xA0:
        a += struct.unpack_from("<I", r, a + 4)[0]
    length = struct.unpack_from("<I", r, a + 4)[0]
    end = a + struct.unpack_from("<H", r, a + 32)[0]
    while r[end]:
        end += 1 + (r[end] & 0x0F) + (r[end] >> 4)
    used = struct.unpack_from("<I", r, 24)[0]
    # Eight bytes more for the attribute, from the record's free space.
    r[a + length:a + length] = bytes(8)
    del r[used + 8:used + 16]
    struct.pack_into("<I", r, a + 4, length + 8)
    struct.pack_into("<I", r, 24, used + 8)
    # 7,476,481 clusters, 20,000 clusters after the first run's start.
    r[end:end + 7] = bytes.fromhex("23011572204e00")
    for s in range(1, count):
        r[usa + 2 * s:usa + 2 * s + 2] = r[s * 512 - 2:s * 512]
        r[s * 512 - 2:s * 512] = usn
    f.seek(at)
    f.write(r)
PY
fi
cat "$img" > /dev/null   # both readers start from the page cache

ours=$("$bench" "$img")
echo "$ours"
beside_fls "$ours" "$img"
