#!/usr/bin/env bash
# Saves the live files of an NTFS volume holding a folder of 20,000 files
# (ntfs-3g), beside The Sleuth Kit's tsk_recover of the same volume, page
# cache warm.
# Usage: ntfs-save-tree.sh BENCH_BINARY
set -euo pipefail
. "$(dirname "$0")/bench-lib.sh"
bench=${1:?usage: ntfs-save-tree.sh BENCH_BINARY}
need_tools mkntfs ntfs-3g tsk_recover python3
mount_workspace
img="$work/tree.img"
mount_new_ntfs "$img" 128M 4096 TREE
file_tree "$mnt" 2 'f{c:03d}.dat'   # 2,000 one-byte files in 20 folders
python3 - "$mnt" <<'PY'
import os, sys
os.mkdir(sys.argv[1] + '/many')
for i in range(20000):
    with open('%s/many/f%05d.dat' % (sys.argv[1], i), 'wb') as f:
        f.write(b'%d' % i)
PY
umount "$mnt"
cat "$img" > /dev/null

mkdir "$work/ours" "$work/tsk"
ours=$("$bench" "$img" "$work/ours")
echo "$ours"
t0=$(date +%s.%N)
tsk_recover -a "$img" "$work/tsk" | tail -n 1
t1=$(date +%s.%N)
# Our save holds the metadata files ("$..." names) too; tsk_recover leaves them out.
diff -r -x '$*' "$work/ours/#Root" "$work/tsk" > /dev/null && echo "saved trees agree"
ours_s=$(echo "$ours" | sed -n 's/.* in \([0-9.]*\) s$/\1/p')
awk -v a="$ours_s" -v b="$t0" -v c="$t1" 'BEGIN {
  f = c - b; printf "tsk_recover -a: %.3f s\nsave / tsk_recover: %.2f\n", f, a / f }'
