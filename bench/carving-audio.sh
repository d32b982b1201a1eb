#!/usr/bin/env bash
# The carving pass over a 1 GiB image of random bytes holding a few hundred
# audio and video files (MP3, Ogg Vorbis, WAVE, AIFF, AU, ADTS AAC, WMA, FLV,
# Matroska, AVI) at known offsets, beside PhotoRec searching every type it
# knows on the same image, both from the page cache.
# Usage: carving-audio.sh BENCH_BINARY HEADERFILE
set -euo pipefail
. "$(dirname "$0")/bench-lib.sh"
bench=${1:?usage: carving-audio.sh BENCH_BINARY HEADERFILE}
headerfile=${2:?usage: carving-audio.sh BENCH_BINARY HEADERFILE}
need_tools lame sox oggenc ffmpeg photorec python3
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
place_samples "$work/pool" "$work/bench.img" "$work/manifest" 23
cat "$work/bench.img" > /dev/null   # both tools start from the page cache

ours=$("$bench" "$work/bench.img" "$headerfile" "$work/manifest" | grep "every built-in type")
echo "$ours"
read -r rate found intact seconds < <(photorec_rate "$work/pool" "$work/bench.img" "$work/out" \
  wholespace,fileopt,everything,enable,search 1024)
echo "samples placed: $(wc -l < "$work/manifest")"
echo "photorec: $(printf %.0f "$rate") MiB/s, $found files found, $intact intact, in $seconds s"
echo "throughput salvora / photorec: $(ratio "$(rate_of "$ours")" "$rate")"
