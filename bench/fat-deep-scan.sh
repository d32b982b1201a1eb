#!/usr/bin/env bash
# Deep scan of a 1 GiB FAT32 image whose still images were deleted (their
# clusters are free), beside PhotoRec (free space) and tsk_recover -e on the
# same image, all from the page cache.
# Usage: fat-deep-scan.sh BENCH_BINARY HEADERFILE
set -euo pipefail
. "$(dirname "$0")/bench-lib.sh"
bench=${1:?usage: fat-deep-scan.sh BENCH_BINARY HEADERFILE}
headerfile=${2:?usage: fat-deep-scan.sh BENCH_BINARY HEADERFILE}
need_tools convert mkfs.fat mcopy mdel mmd photorec tsk_recover python3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fat_deep_image "$work"
cat "$work/bench.img" > /dev/null

ours=$("$bench" "$work/bench.img" "$headerfile" "$work/pool")
echo "$ours"

mkdir "$work/photorec" "$work/tsk"
t0=$(date +%s.%N)
TERM=xterm photorec /log /logname "$work/photorec.log" /d "$work/photorec/r" /cmd "$work/bench.img" \
  freespace,fileopt,everything,disable,jpg,enable,png,enable,gif,enable,bmp,enable,search > /dev/null 2>&1
t1=$(date +%s.%N)
tsk_recover -e "$work/bench.img" "$work/tsk" > /dev/null
t2=$(date +%s.%N)
python3 - "$work/pool" "$work/photorec" "$work/tsk" "$t0" "$t1" "$t2" "$ours" <<'PY'
import hashlib, os, sys
pool, rec, tsk, t0, t1, t2, ours = sys.argv[1:8]
digest = lambda p: hashlib.sha256(open(p, "rb").read()).hexdigest()
wanted = {digest(os.path.join(pool, n)) for n in os.listdir(pool)}
def count(top, pick):
    found = intact = 0
    for root, _, names in os.walk(top):
        for n in names:
            if pick(n):
                found += 1
                intact += digest(os.path.join(root, n)) in wanted
    return found, intact
mib = 1024
rf, ri = count(rec, lambda n: n.startswith("f"))
tf, ti = count(tsk, lambda n: not n.endswith(".txt"))
rs, ts = float(t1) - float(t0), float(t2) - float(t1)
print(f"photorec: {mib / rs:.0f} MiB/s, {rf} files found, {ri} intact, in {rs:.3f} s")
print(f"tsk_recover -e: {mib / ts:.0f} MiB/s, {tf} image files, {ti} intact, in {ts:.3f} s")
rate = float(ours.split(": ")[1].split(" ")[0])
print(f"throughput salvora / photorec: {rate / (mib / rs):.1f}, salvora / tsk_recover: {rate / (mib / ts):.1f}")
PY
