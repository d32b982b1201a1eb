#!/usr/bin/env bash
# The carving pass over a 1 GiB image of random bytes holding a few hundred
# still images at known offsets, beside PhotoRec on the same image, both from
# the page cache. Usage: carving.sh BENCH_BINARY HEADERFILE
set -euo pipefail
bench=${1:?usage: carving.sh BENCH_BINARY HEADERFILE}
headerfile=${2:?usage: carving.sh BENCH_BINARY HEADERFILE}
for t in convert photorec python3; do
  command -v "$t" >/dev/null || { echo "missing tool: $t (scripts/setup-deps.sh installs it)" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A pool of samples: baseline and progressive JPEG, PNG, GIF and BMP of several sizes.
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

head -c 1G /dev/urandom > "$work/bench.img"
python3 - "$work/pool" "$work/bench.img" "$work/manifest" <<'PY'
import os, random, sys
pool, image, manifest = sys.argv[1:4]
samples = [open(os.path.join(pool, n), "rb").read() for n in sorted(os.listdir(pool))]
rng = random.Random(19)
size = os.path.getsize(image)
count = 300
slot = size // count // 512 * 512
assert max(len(s) for s in samples) < slot, "a sample does not fit its slot"
with open(image, "r+b") as img, open(manifest, "w") as out:
    for k in range(count):
        data = samples[k % len(samples)]
        room = (slot - len(data)) // 512
        offset = k * slot + rng.randrange(max(room, 1)) * 512
        img.seek(offset)
        img.write(data)
        out.write(f"{offset} {len(data)}\n")
PY
cat "$work/bench.img" > /dev/null   # both tools start from the page cache

ours=$("$bench" "$work/bench.img" "$headerfile" "$work/manifest")
echo "$ours"
mkdir "$work/out"
t0=$(date +%s.%N)
TERM=xterm photorec /log /logname "$work/photorec.log" /d "$work/out/r" /cmd "$work/bench.img" \
  wholespace,fileopt,everything,disable,jpg,enable,png,enable,gif,enable,bmp,enable,search > /dev/null 2>&1
t1=$(date +%s.%N)
python3 - "$work/pool" "$work/out" "$work/manifest" "$t0" "$t1" "$ours" <<'PY'
import hashlib, os, sys
pool, out, manifest, t0, t1, ours = sys.argv[1:7]
digest = lambda b: hashlib.sha256(b).hexdigest()
wanted = {digest(open(os.path.join(pool, n), "rb").read()) for n in os.listdir(pool)}
found = intact = 0
for root, _, names in os.walk(out):
    for n in names:
        if n.startswith("f"):
            found += 1
            intact += digest(open(os.path.join(root, n), "rb").read()) in wanted
placed = sum(1 for _ in open(manifest))
seconds = float(t1) - float(t0)
mib = 1024
print(f"samples placed: {placed}")
print(f"photorec: {mib / seconds:.0f} MiB/s, {found} files found, {intact} intact, in {seconds:.3f} s")
line = next(l for l in ours.splitlines() if "JPEG, PNG, GIF, BMP" in l)
rate = float(line.split(": ")[1].split(" ")[0])
print(f"throughput salvora / photorec: {rate / (mib / seconds):.1f}")
PY
