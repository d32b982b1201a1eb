#!/usr/bin/env bash
# Deep scan of a 1 GiB HFS Plus volume (xorriso) whose big file was deleted
# (its blocks freed in the allocation bitmap) and overwritten with a few
# hundred still images among random bytes, beside PhotoRec on the same image,
# both from the page cache. Usage: hfs-deep-scan.sh BENCH_BINARY HEADERFILE
set -euo pipefail
bench=${1:?usage: hfs-deep-scan.sh BENCH_BINARY HEADERFILE}
headerfile=${2:?usage: hfs-deep-scan.sh BENCH_BINARY HEADERFILE}
for t in xorriso mmls ifind istat convert photorec python3; do
  command -v "$t" >/dev/null || { echo "missing tool: $t (scripts/setup-deps.sh installs it)" >&2; exit 1; }
done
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

mkdir "$work/pool"
i=0
for size in 320x240 640x480 800x600 1024x768 1280x960 1600x1200; do
  convert -size "$size" -seed "$i" plasma: "$work/pool/base.ppm"
  convert "$work/pool/base.ppm" -quality 85 "$work/pool/s$i-base.jpg"
  convert "$work/pool/base.ppm" -quality 80 -interlace JPEG "$work/pool/s$i-prog.jpg"
  convert "$work/pool/base.ppm" -resize 50% -depth 8 "$work/pool/s$i.png"
  convert "$work/pool/base.ppm" -resize 50% -colors 128 "$work/pool/s$i.gif"
  convert "$work/pool/base.ppm" -resize 50% BMP3:"$work/pool/s$i.bmp"
  rm "$work/pool/base.ppm"
  i=$((i + 1))
done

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
mkdir "$work/out"
t0=$(date +%s.%N)
TERM=xterm photorec /log /logname "$work/photorec.log" /d "$work/out/r" /cmd "$work/bench.iso" \
  wholespace,fileopt,everything,disable,jpg,enable,png,enable,gif,enable,bmp,enable,search > /dev/null 2>&1
t1=$(date +%s.%N)
python3 - "$work/pool" "$work/out" "$work/manifest" "$t0" "$t1" "$ours" "$work/bench.iso" <<'PY'
import hashlib, os, sys
pool, out, manifest, t0, t1, ours, image = sys.argv[1:8]
digest = lambda b: hashlib.sha256(b).hexdigest()
wanted = {digest(open(os.path.join(pool, n), "rb").read()) for n in os.listdir(pool)}
found = intact = 0
for root, _, names in os.walk(out):
    for n in names:
        if n.startswith("f"):
            found += 1
            intact += digest(open(os.path.join(root, n), "rb").read()) in wanted
seconds = float(t1) - float(t0)
mib = os.path.getsize(image) / 1048576
print(f"samples placed: {sum(1 for _ in open(manifest))}")
print(f"photorec (whole image): {mib / seconds:.0f} MiB/s, {found} files found, {intact} intact, in {seconds:.3f} s")
line = next(l for l in ours.splitlines() if "JPEG, PNG, GIF, BMP" in l)
rate = float(line.split(": ")[1].split(" ")[0])
print(f"throughput salvora / photorec: {rate / (mib / seconds):.1f}")
PY
