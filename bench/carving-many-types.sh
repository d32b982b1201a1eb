#!/usr/bin/env bash
# The deep scan of a 1 GiB image of random bytes holding real files of many
# kinds at sector starts (no file system: every sector searched, every shipped
# type selected) beside PhotoRec (every type it knows) on the same image, both
# from the page cache, both writing what they found, taking turns (ROUNDS, 5
# unless told). Per kind of placed file:
# how many each tool found at its start and how many came out byte for byte;
# per extension: the outputs that start in random bytes.
# Usage: carving-many-types.sh BENCH_BINARY HEADERFILE [POOL]   (POOL is made when missing)
set -euo pipefail
. "$(dirname "$0")/bench-lib.sh"
. "$(dirname "$0")/sample-pool.sh"
bench=${1:?usage: carving-many-types.sh BENCH_BINARY HEADERFILE [POOL]}
headerfile=${2:?usage: carving-many-types.sh BENCH_BINARY HEADERFILE [POOL]}
# Without the type table the scan finds nothing, which would read as a result.
[ -s "$headerfile" ] || { echo "no type table at $headerfile (build the salvora_header_file target)" >&2; exit 1; }
need_tools convert gs sox oggenc lame ffmpeg zip 7z arj tar bzip2 gzip soffice sqlite3 photorec python3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

pool=${3:-$work/pool}
[ -d "$pool" ] || mixed_pool "$pool"
head -c 1G /dev/urandom > "$work/bench.img"
place_samples "$pool" "$work/bench.img" "$work/manifest" 29 320
# Written back first, so that no flush of the image runs under either tool.
sync
cat "$work/bench.img" > /dev/null   # both tools start from the page cache

# This machine's speed drifts between runs: the tools take turns, and the
# medians are compared. The files of the last turn are scored.
rounds=${ROUNDS:-5}
: > "$work/times"
for round in $(seq 1 "$rounds"); do
  rm -rf "$work/ours" "$work/peer"
  mkdir -p "$work/ours" "$work/peer"
  "$bench" "$work/bench.img" "$headerfile" "$work/listing" "$work/ours" > "$work/ours.line"
  ours_s=$(sed -n 's/.* scan and write in \([0-9.]*\) s$/\1/p' "$work/ours.line")
  t0=$(date +%s.%N)
  TERM=xterm photorec /log /logname "$work/peer.log" /d "$work/peer/r" /cmd "$work/bench.img" \
    wholespace,fileopt,everything,enable,search > /dev/null 2>&1
  t1=$(date +%s.%N)
  peer_s=$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f", b - a }')
  echo "$ours_s $peer_s" >> "$work/times"
  echo "turn $round: $(cat "$work/ours.line"); photorec in $peer_s s"
done
python3 - "$work/times" <<'PY'
import statistics, sys
turns = [tuple(map(float, line.split())) for line in open(sys.argv[1])]
ours, peer = (statistics.median(t[i] for t in turns) for i in (0, 1))
print(f"medians of {len(turns)} turns: salvora {ours:.3f} s ({1024 / ours:.0f} MiB/s), "
      f"photorec {peer:.3f} s ({1024 / peer:.0f} MiB/s)")
print(f"throughput salvora / photorec: {peer / ours:.2f}")
PY

# Outputs are named by their start sector: ours s<sector>.<ext>, PhotoRec's f<sector>[_...].<ext>.
python3 - "$work/manifest" "$pool" "$work/ours" "$work/peer" <<'PY'
import bisect, collections, hashlib, os, re, sys
manifest, pool, ours, peer = sys.argv[1:5]
md5 = lambda path: hashlib.md5(open(path, "rb").read()).hexdigest()
placed = {}                      # offset -> (end, kind, md5)
for line in open(manifest):
    off, length, name = line.split()
    placed[int(off)] = (int(off) + int(length), name.split("-")[0], md5(os.path.join(pool, name)))
starts = sorted(placed)
kinds = collections.Counter(v[1] for v in placed.values())

def score(root):
    found, intact = collections.Counter(), collections.Counter()
    false, inner = collections.Counter(), 0
    false_bytes = 0
    for d, _, names in os.walk(root):
        for n in names:
            m = re.match(r"[fs](\d+)[^.]*\.?(.*)$", n)
            if not m:
                continue
            off, ext, path = int(m.group(1)) * 512, m.group(2).lower() or "-", os.path.join(d, n)
            if off in placed:
                found[placed[off][1]] += 1
                intact[placed[off][1]] += md5(path) == placed[off][2]
                continue
            k = bisect.bisect_right(starts, off) - 1
            if k >= 0 and off < placed[starts[k]][0]:
                inner += 1
            else:
                false[ext] += 1
                false_bytes += os.path.getsize(path)
    return found, intact, false, inner, false_bytes

a, b = score(ours), score(peer)
print("| kind | placed | salvora found | salvora intact | photorec found | photorec intact |")
print("|---|---|---|---|---|---|")
for k in sorted(kinds):
    print(f"| {k} | {kinds[k]} | {a[0][k]} | {a[1][k]} | {b[0][k]} | {b[1][k]} |")
print(f"| all {len(kinds)} kinds | {sum(kinds.values())} | {sum(a[0].values())} | {sum(a[1].values())} | "
      f"{sum(b[0].values())} | {sum(b[1].values())} |")
print()
print("| extension | salvora false | photorec false |")
print("|---|---|---|")
for e in sorted(set(a[2]) | set(b[2])):
    print(f"| {e} | {a[2][e]} | {b[2][e]} |")
print(f"| all | {sum(a[2].values())} ({a[4] / 1048576:.1f} MiB) | {sum(b[2].values())} ({b[4] / 1048576:.1f} MiB) |")
print(f"outputs starting inside a placed file (embedded parts): salvora {a[3]}, photorec {b[3]}")
PY
