#!/usr/bin/env bash
# Searches a 4 GiB disk image whose partition table was wiped, holding five
# volumes (FAT16, FAT32, exFAT, NTFS, HFS Plus), with the lost-volume search and
# with testdisk's deeper search, in one run; prints both times, their ratio and
# what each found.
set -euo pipefail
. "$(dirname "$0")/bench-lib.sh"
bench=${1:?usage: lost-volume.sh PATH-TO-salvora_lostvolume_bench}
need_tools testdisk mkfs.fat mkfs.exfat mkntfs xorriso sfdisk
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
img="$work/disk.img"
sectors=$((4 << 21))   # 4 GiB
truncate -s $((sectors * 512)) "$img"
sfdisk -q --no-reread --no-tell-kernel "$img" >/dev/null <<'TABLE'
label: dos
start=63, size=409537, type=6
start=409600, size=1638400, type=c
start=2048000, size=1638400, type=7
start=3686400, size=2097152, type=7
start=5783552, size=1048576, type=af
TABLE
vol() {  # start sectors command...
  local start=$1 n=$2; shift 2
  rm -f "$work/v"; truncate -s $((n * 512)) "$work/v"
  "$@" "$work/v" >/dev/null 2>&1
  dd if="$work/v" of="$img" bs=1M seek=$((start * 512)) oflag=seek_bytes conv=sparse,notrunc status=none
}
vol 63 409537 mkfs.fat -F 16 --mbr=n
vol 409600 1638400 mkfs.fat -F 32 --mbr=n
vol 2048000 1638400 mkfs.exfat
vol 3686400 2097152 mkntfs -F -f -q
mkdir -p "$work/iso"
head -c 400000000 /dev/urandom > "$work/iso/data.bin"
xorriso -as mkisofs -quiet -hfsplus -V BENCH -o "$work/hfs.iso" "$work/iso" 2>/dev/null
rm -rf "$work/iso"
read -r hstart hlen < <(mmls "$work/hfs.iso" | awk '$NF == "Apple_HFS" {print $3 + 0, $5 + 0}')
dd if="$work/hfs.iso" of="$img" bs=512 skip="$hstart" count="$hlen" seek=5783552 conv=sparse,notrunc status=none
rm -f "$work/hfs.iso" "$work/v"
dd if=/dev/zero of="$img" bs=512 count=1 conv=notrunc status=none   # the table goes
cat "$img" > /dev/null   # into the page cache for both

echo "volumes written: FAT16 at 63, FAT32 at 409600, exFAT at 2048000, NTFS at 3686400, HFS+ at 5783552"
start=$(date +%s.%N)
(cd "$work" && testdisk /log /cmd "$img" partition_i386,analyse,search,search >/dev/null 2>&1 || true)
td_s=$(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { print b - a }')
echo "testdisk deeper search: ${td_s} s; it found:"
# Each volume it recognises: a line of type, start and end CHS and size in sectors.
grep -E '^     [^ ].* +[0-9]+ +[0-9]+ +[0-9]+ +[0-9]+ +[0-9]+ +[0-9]+ +[0-9]+( \[.*\])?$' "$work/testdisk.log" |
  sort -u | sed 's/^ */  /' || true
start=$(date +%s.%N)
"$bench" "$img"
ours_s=$(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { print b - a }')
echo "times: testdisk ${td_s} s, lost-volume search ${ours_s} s, ratio ours/testdisk $(awk -v a="$ours_s" -v b="$td_s" 'BEGIN { printf "%.2f", a / b }')"
