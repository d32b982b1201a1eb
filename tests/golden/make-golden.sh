#!/usr/bin/env bash
# Writes the golden listing of each fixture image whose file system The Sleuth
# Kit reads: one line per regular file, "md5 size live|deleted path", sorted,
# from fls -r -p -l and icat. The listings are committed beside this script and
# held against what our scanners find and our savers write.
# Usage: make-golden.sh FIXTURES-DIR OUTDIR [IMAGE...]
#
# Left out, as fls's view and not the volume's files: fls's own entries and every
# file-system metadata file (a path part starting with "$"), the exFAT volume
# label entry, and the HFS Plus private folders for hard links.
#
# A deleted FAT file has no chain left: its data is the contiguous run from its
# first cluster, as istat places it, read with dd. (icat skips the clusters that
# other files took since; neither way has the old bytes of those clusters.)
set -euo pipefail
fixtures=${1:?usage: make-golden.sh FIXTURES-DIR OUTDIR [IMAGE...]}
out=${2:?usage: make-golden.sh FIXTURES-DIR OUTDIR [IMAGE...]}
shift 2
for t in fls icat istat fsstat mmls md5sum; do
  command -v "$t" >/dev/null || { echo "missing tool: $t (scripts/setup-deps.sh installs sleuthkit)" >&2; exit 1; }
done
export LC_ALL=C.UTF-8
mkdir -p "$out"

# The images of the golden set. Every fixture script writes the same file bytes
# on every run (seeded generators, pictures without a write date), so any image
# fls reads may join; classic HFS ones cannot, as fls does not read classic HFS.
# A listing serves the quick and the deep scan of its image alike.
# "apm": the volume is the Apple_HFS partition of an Apple partition map;
# "iso9660": a disc, read by fls as ISO 9660 (Joliet names where the disc has them);
# "udf": a disc read through its UDF tree, by 7z (fls does not read UDF).
images=(
  "fat12.img 0" "fat16.img 0" "fat32.img 0"
  "exfat-512.img 0" "exfat-4k.img 0" "exfat-32k.img 0" "exfat-4kn.img 0"
  "ntfs-save-1k.img 0" "ntfs-save-4k.img 0" "ntfs-tree.img 0" "ntfs-deep.img 0" "fat-deep16.img 0"
  "hfsplus.iso apm" "apm.iso apm" "golden-hfsplus.iso apm"
  "golden-iso.iso iso9660" "golden-udf.iso udf"
)

# The md5 of a deleted FAT file's contiguous run.
contiguous_md5() {  # image offset-sectors inode size
  local sector first
  sector=$(fsstat -o "$2" "$1" | awk '/^Sector Size:/ { print $3 }')
  first=$(istat -o "$2" "$1" "$3" | awk '/^Sectors:/ { getline; print $1 }')
  dd if="$1" iflag=skip_bytes,count_bytes skip=$((($2 + first) * sector)) count="$4" status=none |
    md5sum | cut -d' ' -f1
}

listing() {  # image fls-arguments...
  local img=$1 head path size inode deleted md5
  shift
  fls -r -p -l "$@" "$img" | while IFS=$'\t' read -r head path _ _ _ _ size _; do
    case "$head" in r/r*|-/r*) ;; *) continue ;; esac
    case "/$path" in */\$*|*"HFS+ Private"*|*"(Volume Label Entry)") continue ;; esac
    inode=${head##* }; inode=${inode%:}
    case "$head" in *' * '*) deleted=deleted ;; *) deleted=live ;; esac
    if [ "$size" = 0 ]; then
      md5=d41d8cd98f00b204e9800998ecf8427e
    elif [ "$deleted" = deleted ] && [[ $(basename "$img") == fat* ]]; then
      md5=$(contiguous_md5 "$img" "${2:?}" "$inode" "$size")
    else
      md5=$(icat "$@" "$img" "$inode" | md5sum | cut -d' ' -f1)
    fi
    printf '%s %s %s %s\n' "$md5" "$size" "$deleted" "$path"
  done | sort -t " " -k4
}

# The same lines for a disc's UDF tree, from 7z's listing and extraction.
udf_listing() {  # image
  command -v 7z >/dev/null || { echo "missing tool: 7z (scripts/setup-deps.sh installs p7zip-full)" >&2; exit 1; }
  local tmp
  tmp=$(mktemp -d)
  7z x -tudf -bd -y -o"$tmp" "$1" >/dev/null
  (cd "$tmp" && find . -type f -printf '%P\n' | while IFS= read -r path; do
    printf '%s %s live %s\n' "$(md5sum < "$path" | cut -d' ' -f1)" "$(stat -c %s "$path")" "$path"
  done) | sort -t " " -k4
  rm -rf "$tmp"
}

for entry in "${images[@]}"; do
  read -r name where <<<"$entry"
  [ "$#" -eq 0 ] || [[ " $* " == *" $name "* ]] || continue
  img="$fixtures/$name"
  [ -f "$img" ] || { echo "missing image: $img (run the fixture scripts first)" >&2; exit 1; }
  off=0
  if [ "$where" = apm ]; then
    off=$(mmls "$img" | awk '/Apple_HFS/ { print $3 + 0; exit }')
    [ -n "$off" ] || { echo "no Apple_HFS partition in $img" >&2; exit 1; }
  fi
  case "$where" in
    iso9660) listing "$img" -f iso9660 ;;
    udf) udf_listing "$img" ;;
    *) listing "$img" -o "$off" ;;
  esac > "$out/$name.golden"
done
