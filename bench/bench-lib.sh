# What the benchmark scripts share; they source it after `set -euo pipefail`.
# The fixture scripts' helpers (need_tools, mount_workspace ...) come with it.
. "$(dirname "${BASH_SOURCE[0]}")/../tests/fixtures/fixture-lib.sh"

# file_tree ROOT FOLDERS NAME_FORMAT: FOLDERS folders of 10 sub-folders of 100
# one-byte files each, named by NAME_FORMAT with {c} the file's number.
file_tree() {
  python3 - "$@" <<'PY'
import os, sys
root, folders, name = sys.argv[1], int(sys.argv[2]), sys.argv[3]
for a in range(folders):
    for b in range(10):
        s = os.path.join(root, f"d{a:03d}", f"s{b}")
        os.makedirs(s)
        for c in range(100):
            with open(os.path.join(s, name.format(c=c)), "w") as f:
                f.write("x")
PY
}

# beside_fls OURS FLS_ARGS...: times fls -r on the same image and prints it
# beside the seconds of our quick scan's line OURS.
beside_fls() {
  local ours=$1 t0 t1 ours_s
  shift
  t0=$(date +%s.%N)
  fls -r "$@" | wc -l | sed 's/^/fls: entries /'
  t1=$(date +%s.%N)
  ours_s=$(echo "$ours" | sed -n 's/.* in \([0-9.]*\) s$/\1/p')
  awk -v a="$ours_s" -v b="$t0" -v c="$t1" 'BEGIN {
    f = c - b; printf "fls -r: %.3f s\nquick scan / fls: %.2f\n", f, a / f }'
}

# still_images POOL SIZE...: for each size a baseline and a progressive JPEG,
# and a PNG, a GIF and a BMP at half the size, of one plasma picture.
still_images() {
  local pool=$1 i=0 size
  shift
  mkdir -p "$pool"
  for size in "$@"; do
    convert -size "$size" -seed "$i" plasma: "$pool/base.ppm"
    convert "$pool/base.ppm" -quality 85 "$pool/s$i-base.jpg"
    convert "$pool/base.ppm" -quality 80 -interlace JPEG "$pool/s$i-prog.jpg"
    convert "$pool/base.ppm" -resize 50% -depth 8 "$pool/s$i.png"
    convert "$pool/base.ppm" -resize 50% -colors 128 "$pool/s$i.gif"
    convert "$pool/base.ppm" -resize 50% BMP3:"$pool/s$i.bmp"
    rm "$pool/base.ppm"
    i=$((i + 1))
  done
}

# place_samples POOL IMAGE MANIFEST SEED [COUNT]: writes COUNT (300) samples of
# the pool into the image, each at a random sector start of its own equal slot,
# and lists their byte offsets, lengths and names in MANIFEST.
place_samples() {
  python3 - "$@" <<'PY'
import os, random, sys
pool, image, manifest, seed = sys.argv[1:5]
names = sorted(os.listdir(pool))
samples = [open(os.path.join(pool, n), "rb").read() for n in names]
rng = random.Random(int(seed))
size = os.path.getsize(image)
count = int(sys.argv[5]) if len(sys.argv) > 5 else 300
slot = size // count // 512 * 512
assert max(len(s) for s in samples) < slot, "a sample does not fit its slot"
with open(image, "r+b") as img, open(manifest, "w") as out:
    for k in range(count):
        data = samples[k % len(samples)]
        room = (slot - len(data)) // 512
        offset = k * slot + rng.randrange(max(room, 1)) * 512
        img.seek(offset)
        img.write(data)
        out.write(f"{offset} {len(data)} {names[k % len(names)]}\n")
PY
}

# photorec_rate POOL IMAGE OUT OPTIONS MIB: runs PhotoRec with the options into
# OUT and prints its MiB/s (MIB over its seconds), the files it wrote, how many
# of them are byte for byte a sample of POOL, and its seconds.
photorec_rate() {
  local pool=$1 image=$2 out=$3 options=$4 mib=$5 t0 t1
  mkdir -p "$out"
  t0=$(date +%s.%N)
  TERM=xterm photorec /log /logname "$out.log" /d "$out/r" /cmd "$image" "$options" > /dev/null 2>&1
  t1=$(date +%s.%N)
  python3 - "$pool" "$out" "$t0" "$t1" "$mib" <<'PY'
import hashlib, os, sys
pool, out, t0, t1, mib = sys.argv[1:6]
digest = lambda b: hashlib.sha256(b).hexdigest()
wanted = {digest(open(os.path.join(pool, n), "rb").read()) for n in os.listdir(pool)}
found = intact = 0
for root, _, names in os.walk(out):
    for n in names:
        if n.startswith("f"):
            found += 1
            intact += digest(open(os.path.join(root, n), "rb").read()) in wanted
seconds = float(t1) - float(t0)
print(f"{float(mib) / seconds} {found} {intact} {seconds:.3f}")
PY
}

# rate_of LINE: the figure before the line's first " MiB/s".
rate_of() {
  echo "$1" | grep -o '[0-9.]* MiB/s' | head -n 1 | cut -d ' ' -f 1
}

# ratio A B [DECIMALS]: A / B, with one decimal unless told.
ratio() {
  awk -v a="$1" -v b="$2" -v d="${3:-1}" 'BEGIN { printf "%." d "f\n", a / b }'
}

# save_tree ROOT BIG: BIG files of 128 MiB under big/ and 4096 files of
# 32 KiB under small/, from one random MiB.
save_tree() {
  python3 - "$@" <<'PY'
import os, sys
root, big = sys.argv[1], int(sys.argv[2])
os.makedirs(os.path.join(root, "big"))
block = os.urandom(1 << 20)
for i in range(big):
    with open(os.path.join(root, "big", f"part{i:02d}.bin"), "wb") as f:
        for _ in range(128):
            f.write(block)
for a in range(64):
    d = os.path.join(root, "small", f"d{a:02d}")
    os.makedirs(d)
    for c in range(64):
        with open(os.path.join(d, f"f{c:02d}.dat"), "wb") as f:
            f.write(block[c * 1024:c * 1024 + 32768])
PY
}

# beside_icat OURS WORK FLS_FILTER FLS_AND_ICAT_ARGS... IMAGE: copies every
# file fls lists (its lines filtered by the awk pattern) out with icat into
# WORK/icat, checks our save in WORK/ours agrees, and prints both times.
beside_icat() {
  local ours=$1 work=$2 filter=$3 t0 t1 ours_s
  shift 3
  local args=("$@")
  local image=${args[-1]}
  unset 'args[-1]'
  sync
  t0=$(date +%s.%N)
  fls -r -p "${args[@]}" "$image" | awk -F'\t' "$filter"' { split($1, h, " "); sub(":", "", h[2]); print h[2] "\t" $2 }' |
    while IFS=$'\t' read -r inode path; do
      mkdir -p "$work/icat/$(dirname "$path")"
      icat "${args[@]}" "$image" "$inode" > "$work/icat/$path"
    done
  t1=$(date +%s.%N)
  sync
  diff -r "$work/ours/#Root" "$work/icat" > /dev/null && echo "saved trees agree"
  ours_s=$(echo "$ours" | sed -n 's/.* in \([0-9.]*\) s$/\1/p')
  awk -v a="$ours_s" -v b="$t0" -v c="$t1" 'BEGIN {
    f = c - b; printf "fls + icat: %.3f s\nsave / icat: %.2f\n", f, a / f }'
}
