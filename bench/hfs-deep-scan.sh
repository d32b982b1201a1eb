#!/usr/bin/env bash
# Deep scan of a 1 GiB HFS Plus volume (xorriso) whose big file was deleted
# (its blocks freed in the allocation bitmap) and overwritten with a few
# hundred still images among random bytes, beside PhotoRec on the same image,
# both from the page cache. Usage: hfs-deep-scan.sh BENCH_BINARY HEADERFILE
set -euo pipefail
. "$(dirname "$0")/bench-lib.sh"
bench=${1:?usage: hfs-deep-scan.sh BENCH_BINARY HEADERFILE}
headerfile=${2:?usage: hfs-deep-scan.sh BENCH_BINARY HEADERFILE}
need_tools xorriso mmls ifind istat convert photorec python3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/tree/docs"
printf 'kept\n' > "$work/tree/docs/kept.txt"
head -c 1000M /dev/urandom > "$work/tree/zfiller.bin"
xorriso -as mkisofs -quiet -hfsplus -apm-block-size 512 -V DEEP -o "$work/bench.iso" "$work/tree" 2>/dev/null
rm -rf "$work/tree"
read -r start length < <(mmls "$work/bench.iso" | awk '/Apple_HFS/ {print $3+0, $5+0; exit}')
inode=$(ifind -o "$start" -n zfiller.bin "$work/bench.iso")
read -r first last < <(istat -o "$start" "$work/bench.iso" "$inode" | awk '/Data Fork Blocks:/ {getline; split($1, r, "-"); print r[1], r[2]; exit}')

still_images "$work/pool" 320x240 640x480 800x600 1024x768 1280x960 1600x1200

# Free the file's blocks and lay the samples at sector starts inside them.
python3 - "$work/bench.iso" "$start" "$first" "$last" "$work/pool" "$work/manifest" <<'PY'
import os, random, struct, sys
image, start, first, last, pool, manifest = sys.argv[1], *map(int, sys.argv[2:5]), *sys.argv[5:7]
samples = [open(os.path.join(pool, n), "rb").read() for n in sorted(os.listdir(pool))]
with open(image, "r+b") as img:
    img.seek(start * 512 + 1024)
    vh = img.read(512)
    block = struct.unpack(">I", vh[0x28:0x2C])[0]
    bitmap = (start * 512) + struct.unpack(">I", vh[0x70 + 16:0x70 + 20])[0] * block
    for b in range(first, last + 1):
        img.seek(bitmap + b // 8)
        byte = img.read(1)[0] & ~(0x80 >> (b % 8))
        img.seek(bitmap + b // 8)
        img.write(bytes([byte]))
    free = struct.unpack(">I", vh[0x30:0x34])[0] + (last - first + 1)
    img.seek(start * 512 + 1024 + 0x30)
    img.write(struct.pack(">I", free))
    rng = random.Random(19)
    begin, end = start * 512 + first * block, start * 512 + (last + 1) * block
    count = 300
    slot = (end - begin) // count // 512 * 512
    assert max(len(s) for s in samples) < slot, "a sample does not fit its slot"
    with open(manifest, "w") as out:
        for k in range(count):
            data = samples[k % len(samples)]
            room = (slot - len(data)) // 512
            offset = begin + k * slot + rng.randrange(max(room, 1)) * 512
            img.seek(offset)
            img.write(data)
            out.write(f"{offset} {len(data)}\n")
PY
cat "$work/bench.iso" > /dev/null   # both tools start from the page cache

ours=$("$bench" "$work/bench.iso" "$start" "$length" "$headerfile" "$work/manifest")
echo "$ours"
mib=$(awk -v b="$(stat -c %s "$work/bench.iso")" 'BEGIN { print b / 1048576 }')
read -r rate found intact seconds < <(photorec_rate "$work/pool" "$work/bench.iso" "$work/out" \
  wholespace,fileopt,everything,disable,jpg,enable,png,enable,gif,enable,bmp,enable,search "$mib")
echo "samples placed: $(wc -l < "$work/manifest")"
echo "photorec (whole image): $(printf %.0f "$rate") MiB/s, $found files found, $intact intact, in $seconds s"
echo "throughput salvora / photorec: $(ratio "$(rate_of "$(echo "$ours" | grep "JPEG, PNG, GIF, BMP")")" "$rate")"
