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

# still_image_disk WORK: WORK/bench.img, 1 GiB of random bytes holding 300
# still images of the pool WORK/pool, listed in WORK/manifest, written back
# and read into the page cache, where the tools start from.
still_image_disk() {
  local work=$1
  # A pool of samples: baseline and progressive JPEG, PNG, GIF and BMP of several sizes.
  still_images "$work/pool" 320x240 640x480 800x600 1024x768 1280x960 1600x1200
  head -c 1G /dev/urandom > "$work/bench.img"
  place_samples "$work/pool" "$work/bench.img" "$work/manifest" 19
  sync
  cat "$work/bench.img" > /dev/null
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

# The images of the scan benches: each scan script and scan-before-after.sh
# make them here.

# unmounted_image_tools DIR: a diskutil in DIR, made the tools' folder, that
# answers an image's unmount and mount state (an image is no mounted volume).
unmounted_image_tools() {
  mkdir -p "$1"
  cat > "$1/diskutil" <<'SH'
#!/bin/sh
case "$1" in
unmount) echo "Volume on $2 unmounted" ;;
info) echo '   Mounted:                   No' ;;
*) echo "diskutil: $1 refused" >&2; exit 1 ;;
esac
SH
  chmod 700 "$1/diskutil"
  export SALVORA_TOOLS_DIR="$1"
}

# apple_hfs_extent IMAGE: the start sector and length of the image's HFS Plus partition.
apple_hfs_extent() {
  mmls "$1" | awk '/Apple_HFS/ {print $3+0, $5+0; exit}'
}

# hfs_quick_image WORK: WORK/bench.iso, an HFS Plus image of 200,000 files made by xorriso.
hfs_quick_image() {
  local work=$1
  file_tree "$work/tree" 200 'file{c:03d}.txt'
  xorriso -as mkisofs -quiet -hfsplus -V BENCH -o "$work/bench.iso" "$work/tree" 2>/dev/null
  rm -rf "$work/tree"
}

# fat_quick_image WORK: WORK/bench.img, a FAT32 image of 200,000 files made by mkfs.fat and mtools.
fat_quick_image() {
  local work=$1
  file_tree "$work/tree" 200 'File number {c:03d}.txt'
  truncate -s 1G "$work/bench.img"
  mkfs.fat -F 32 -s 2 "$work/bench.img" >/dev/null
  (cd "$work/tree" && MTOOLS_SKIP_CHECK=1 mcopy -s -i "$work/bench.img" ./* ::/)
  rm -rf "$work/tree"
}

# ntfs_quick_image IMAGE: an NTFS image of 200,000 files made by mkntfs and
# filled through an ntfs-3g mount on $mnt (mount_workspace).
ntfs_quick_image() {
  mount_new_ntfs "$1" 600M 4096 BENCH
  file_tree "$mnt" 200 'file{c:03d}.txt'
  umount "$mnt"
}

# exfat_quick_image IMAGE: an exFAT image of 100 folders of 10 sub-folders of
# 100 one-byte files with long names, made by mkfs.exfat and filled through
# exfat-fuse on a loop device ($loop) mounted on $mnt (mount_workspace).
exfat_quick_image() {
  local img=$1
  [ -e /dev/fuse ] || { echo "missing /dev/fuse: exfat-fuse cannot mount" >&2; exit 1; }
  truncate -s 1G "$img"
  exec 9>/run/lock/salvora-loop-devices.lock
  flock 9
  loop=$(losetup -f --show "$img")
  mkfs.exfat -c 4K "$loop" >/dev/null
  mount.exfat-fuse "$loop" "$mnt" >/dev/null 2>&1
  file_tree "$mnt" 100 'File number {c:03d}.txt'
  umount "$mnt"
  losetup -d "$loop"
  loop=""
  exec 9>&-
}

# hfs_deep_image WORK: WORK/bench.iso, a 1 GiB HFS Plus volume (xorriso) whose
# big file was deleted (its blocks freed in the allocation bitmap) and
# overwritten with a few hundred still images of WORK/pool among random
# bytes; WORK/manifest lists each sample's byte offset and length.
hfs_deep_image() {
  local work=$1 start length inode first last
  mkdir -p "$work/tree/docs"
  printf 'kept\n' > "$work/tree/docs/kept.txt"
  head -c 1000M /dev/urandom > "$work/tree/zfiller.bin"
  xorriso -as mkisofs -quiet -hfsplus -apm-block-size 512 -V DEEP -o "$work/bench.iso" "$work/tree" 2>/dev/null
  rm -rf "$work/tree"
  read -r start length < <(apple_hfs_extent "$work/bench.iso")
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
}

# fat_deep_image WORK: WORK/bench.img, a 1 GiB FAT32 image whose still images
# (of WORK/pool, several sizes of every kind the carver measures) were deleted
# in 20 rounds, so that their clusters are free; prints how many.
fat_deep_image() {
  local work=$1 n=0 round f
  still_images "$work/pool" 320x240 640x480 1024x768 1600x1200
  truncate -s 1G "$work/bench.img"
  mkfs.fat -F 32 -s 8 "$work/bench.img" >/dev/null
  mkdir "$work/batch"
  for round in $(seq 1 20); do
    MTOOLS_SKIP_CHECK=1 mmd -i "$work/bench.img" "::/d$round"
    for f in "$work"/pool/*; do
      n=$((n + 1))
      cp "$f" "$work/batch/p$n.${f##*.}"
    done
    MTOOLS_SKIP_CHECK=1 mcopy -i "$work/bench.img" "$work"/batch/* "::/d$round/"
    printf 'notes of round %s\n' "$round" > "$work/batch/keep.txt"
    MTOOLS_SKIP_CHECK=1 mcopy -i "$work/bench.img" "$work/batch/keep.txt" "::/d$round/keep.txt"
    rm -f "$work"/batch/*
    # Every image of the round is deleted; the notes stay.
    MTOOLS_SKIP_CHECK=1 mdel -i "$work/bench.img" "::/d$round/p*"
  done
  echo "samples deleted: $n"
}

# ntfs_deep_pool WORK: 12 JPEG and 12 PNG samples in WORK/pool, their sizes in WORK/sizes.
ntfs_deep_pool() {
  local work=$1 i
  mkdir -p "$work/pool"
  for i in $(seq 1 12); do
    convert -size $((200 + 40 * i))x$((150 + 30 * i)) plasma:fractal -seed "$i" "$work/pool/s$i.jpg"
    convert -size $((100 + 20 * i))x$((80 + 15 * i)) plasma:fractal -seed "$((i + 50))" "$work/pool/s$i.png"
  done
  python3 -c "import os,sys; [print(os.path.getsize(os.path.join(sys.argv[1], n))) for n in os.listdir(sys.argv[1])]" \
    "$work/pool" > "$work/sizes"
}

# ntfs_deep_image IMAGE POOL: a 1 GiB NTFS image (mkntfs, filled through
# ntfs-3g on $mnt) whose removed samples of POOL lie in free clusters between
# kept files.
ntfs_deep_image() {
  mount_new_ntfs "$1" 1G 4096 DEEP
  python3 - "$mnt" "$2" <<'PY'
import os, random, shutil, sys
mnt, pool = sys.argv[1:3]
random.seed(3)
samples = sorted(os.listdir(pool))
os.mkdir(mnt + '/kept')
for k in range(400):
    # Kept files between the removed samples, so that free space is broken up.
    with open('%s/kept/f%04d.bin' % (mnt, k), 'wb') as f:
        f.write(random.randbytes(random.randrange(4096, 400000)))
    shutil.copy(os.path.join(pool, samples[k % len(samples)]), '%s/s%04d-%s' % (mnt, k, samples[k % len(samples)]))
PY
  sync
  rm -f "$mnt"/s*-s*
  umount "$mnt"
}
