#!/usr/bin/env bash
# Deep scan of a 1 GiB NTFS image whose removed JPEG and PNG samples lie in
# free clusters, beside PhotoRec (free space only, the same four kinds) on the
# same image in one run.
# Usage: ntfs-deep-scan.sh BENCH_BINARY HEADERFILE [IMAGE]   (IMAGE is made when missing)
set -euo pipefail
. "$(dirname "$0")/bench-lib.sh"
bench=${1:?usage: ntfs-deep-scan.sh BENCH_BINARY HEADERFILE [IMAGE]}
headerfile=${2:?usage: ntfs-deep-scan.sh BENCH_BINARY HEADERFILE [IMAGE]}
need_tools mkntfs ntfs-3g photorec convert python3
mount_workspace
mkdir -p "$work/pool"
for i in $(seq 1 12); do
  convert -size $((200 + 40 * i))x$((150 + 30 * i)) plasma:fractal -seed "$i" "$work/pool/s$i.jpg"
  convert -size $((100 + 20 * i))x$((80 + 15 * i)) plasma:fractal -seed "$((i + 50))" "$work/pool/s$i.png"
done
img=${3:-$work/bench.img}
if [ ! -e "$img" ]; then
  mount_new_ntfs "$img" 1G 4096 DEEP
  python3 - "$mnt" "$work/pool" <<'PY'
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
fi
python3 -c "import os,sys; [print(os.path.getsize(os.path.join(sys.argv[1], n))) for n in os.listdir(sys.argv[1])]" \
  "$work/pool" > "$work/sizes"
cat "$img" > /dev/null   # both tools start from the page cache

"$bench" "$img" "$headerfile" "$work/sizes" | tee "$work/ours"
mib=$(awk -v b="$(stat -c %s "$img")" 'BEGIN { print b / 1048576 }')
read -r rate found intact seconds < <(photorec_rate "$work/pool" "$img" "$work/out" \
  freespace,fileopt,everything,disable,jpg,enable,png,enable,gif,enable,bmp,enable,search "$mib")
echo "photorec: $(printf %.0f "$rate") MiB/s, $found files found, $intact intact, in $seconds s"
echo "throughput salvora / photorec: $(ratio "$(rate_of "$(grep '^deep scan:' "$work/ours")")" "$rate" 2)"
