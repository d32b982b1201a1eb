#!/usr/bin/env bash
# Each program's drive load with 8, 32 and 128 loop devices attached (small
# sparse images with a FAT12 each), on one CPU: seconds per load, and the open
# calls and processes one load makes (counted with strace as the difference of
# a run with two loads and a run with one), beside lsblk listing the same disks.
# Usage: drive-load.sh PATH-TO-salvora_drive_load_bench [COUNT...]
# ROUNDS (3) timed loads give the median seconds; STRACE=0 leaves the counts
# out (strace of a load that grows with the square of the disks takes long);
# CPU (0) is the one CPU the loads run on.
set -euo pipefail
. "$(dirname "$0")/bench-lib.sh"
bench=${1:?usage: drive-load.sh PATH-TO-salvora_drive_load_bench [COUNT...]}
shift
counts=("$@")
[ ${#counts[@]} -gt 0 ] || counts=(8 32 128)
need_tools losetup mkfs.fat strace taskset lsblk
work=$(mktemp -d)
loops=()
detach_all() {
  local l
  for l in "${loops[@]}"; do losetup -d "$l" 2>/dev/null || true; done
  rm -rf "$work"
}
trap detach_all EXIT
# Device names follow the attached loops: the tests that attach loops wait
# until this run's are detached (the lock goes when the script ends, after its trap).
exec 9>/run/lock/salvora-loop-devices.lock
flock 9
# The bench names its disks in a registry of its own, not the machine's.
export SALVORA_DRIVE_NAMES_DIR="$work/names"

attach_up_to() {
  local n=$1 img
  while [ ${#loops[@]} -lt "$n" ]; do
    img="$work/disk${#loops[@]}.img"
    truncate -s 2M "$img"
    mkfs.fat -F 12 -n "BENCH${#loops[@]}" "$img" > /dev/null
    loops+=("$(losetup -f --show "$img")")
  done
  udevadm settle 2>/dev/null || true
}

# counted PROGRAM LOADS: "opens processes" of a run of the bench.
counted() {
  if [ "${STRACE:-1}" = 0 ]; then echo "0 0"; return; fi
  strace -f -qq -c -o "$work/strace.txt" -e trace=openat,execve taskset -c "${CPU:-0}" "$bench" "$1" "$2" > /dev/null
  # calls are the fourth column, with or without an errors column after it
  awk '$NF == "openat" { o = $4 } $NF == "execve" { e = $4 } END { print o + 0, e + 0 }' "$work/strace.txt"
}

printf '%-8s %6s %6s %10s %12s %10s %14s\n' program loops disks "s/load" "opens/load" "procs/load" "opens/disk+"
declare -A last_opens last_disks
for n in "${counts[@]}"; do
  attach_up_to "$n"
  disks=$(lsblk -dn -o NAME | wc -l)
  t0=$(date +%s.%N)
  lsblk -O > /dev/null
  lsblk_s=$(awk -v a="$t0" -v b="$(date +%s.%N)" 'BEGIN { printf "%.3f", b - a }')
  for program in salvora mendora; do
    # The median of the timed loads, after the bench's own first one.
    rounds=${ROUNDS:-3}
    secs=$(taskset -c "${CPU:-0}" "$bench" "$program" "$rounds" | sed -n 's/.* load: \([0-9.]*\) s.*/\1/p' | sort -n |
           sed -n "$(( (rounds + 1) / 2 ))p")
    read -r o1 e1 < <(counted "$program" 1)
    read -r o2 e2 < <(counted "$program" 2)
    opens=$((o2 - o1)) procs=$((e2 - e1))
    per="-"
    if [ -n "${last_opens[$program]:-}" ]; then
      per=$(awk -v a="$opens" -v b="${last_opens[$program]}" -v c="$disks" -v d="${last_disks[$program]}" \
            'BEGIN { printf "%.0f", (a - b) / (c - d) }')
    fi
    last_opens[$program]=$opens last_disks[$program]=$disks
    printf '%-8s %6s %6s %10s %12s %10s %14s\n' "$program" "$n" "$disks" "$secs" "$opens" "$procs" "$per"
  done
  echo "lsblk -O with $disks disks: $lsblk_s s"
done
