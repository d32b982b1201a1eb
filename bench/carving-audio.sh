#!/usr/bin/env bash
# The carving pass over a 1 GiB image of random bytes holding a few hundred
# audio and video files (MP3, Ogg Vorbis, WAVE, AIFF, AU, ADTS AAC, WMA, FLV,
# Matroska, AVI) at known offsets, beside PhotoRec searching every type it
# knows on the same image, both from the page cache.
# Usage: carving-audio.sh BENCH_BINARY HEADERFILE
set -euo pipefail
bench=${1:?usage: carving-audio.sh BENCH_BINARY HEADERFILE}
headerfile=${2:?usage: carving-audio.sh BENCH_BINARY HEADERFILE}
for t in lame sox oggenc ffmpeg photorec python3; do
  command -v "$t" >/dev/null || { echo "missing tool: $t (scripts/setup-deps.sh installs it)" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A pool of samples of 10 to 40 seconds: long Ogg streams have many pages.
mkdir "$work/pool"
ff() { ffmpeg -hide_banner -loglevel error -y -fflags +bitexact "$@"; }
for d in 10 25 40; do
  sox -n -r 44100 -c 2 -b 16 "$work/s.wav" synth "$d" sine 220-880 sine 330
  lame --quiet -b 128 --tt "Bench $d" --add-id3v2 "$work/s.wav" "$work/pool/cbr$d.mp3"
  lame --quiet -V 4 "$work/s.wav" "$work/pool/vbr$d.mp3"
  oggenc -Q -t "Bench $d" -o "$work/pool/s$d.ogg" "$work/s.wav"
  sox "$work/s.wav" -r 22050 -c 1 "$work/pool/s$d.wav"
  sox "$work/s.wav" -r 22050 -c 1 "$work/pool/s$d.aiff"
  sox "$work/s.wav" -r 8000 -c 1 "$work/pool/s$d.au"
  ff -i "$work/s.wav" -ar 22050 -ac 1 -c:a aac -f adts -write_mpeg2 1 "$work/pool/s$d.aac"
  ff -i "$work/s.wav" -c:a wmav2 "$work/pool/s$d.wma"
  ff -f lavfi -i "testsrc=s=320x240:d=$((d / 5)):r=10" -c:v flv1 "$work/pool/v$d.flv"
  ff -f lavfi -i "testsrc=s=320x240:d=$((d / 5)):r=10" -c:v mpeg4 "$work/pool/v$d.mkv"
  ff -f lavfi -i "testsrc=s=320x240:d=$((d / 5)):r=10" -c:v mjpeg "$work/pool/v$d.avi"
done
rm "$work/s.wav"

head -c 1G /dev/urandom > "$work/bench.img"
python3 - "$work/pool" "$work/bench.img" "$work/manifest" <<'PY'
import os, random, sys
pool, image, manifest = sys.argv[1:4]
samples = [open(os.path.join(pool, n), "rb").read() for n in sorted(os.listdir(pool))]
rng = random.Random(23)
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

ours=$("$bench" "$work/bench.img" "$headerfile" "$work/manifest" | grep "every built-in type")
echo "$ours"
mkdir "$work/out"
t0=$(date +%s.%N)
TERM=xterm photorec /log /logname "$work/photorec.log" /d "$work/out/r" /cmd "$work/bench.img" \
  wholespace,fileopt,everything,enable,search > /dev/null 2>&1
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
print(f"samples placed: {placed}")
print(f"photorec: {1024 / seconds:.0f} MiB/s, {found} files found, {intact} intact, in {seconds:.3f} s")
rate = float(ours.split(": ")[1].split(" ")[0])
print(f"throughput salvora / photorec: {rate / (1024 / seconds):.1f}")
PY
