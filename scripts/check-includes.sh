#!/usr/bin/env bash
# Keeps the engine below the windows: fails when a file under recovery/engine
# includes the window side (recovery/gui), the shared window parts (ui/), a
# generated form or a Qt header outside QtCore; when recovery/engine/fs includes a
# saver, the scan-file windows and threads, or window code of the results, or
# when one file-system folder includes another (the carving engine and the
# scan-file codec are shared by all of them), when the results window's
# header includes scanner, saver or scan-file code, and when code outside the
# file-system table switches on a file-system code, or when code outside the
# scanners' and the table's folders names a file system's scanner or scan
# thread (its saver, its lost-volume recogniser and the program's slot for its
# scanner excepted). Prints each offender.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"

# Base names of the files a folder's CMakeLists puts into the window library.
window_files() {
  awk '/target_sources\(salvora_gui/ {on = 1} on {print} on && /\)/ {on = 0}' "$1/CMakeLists.txt" |
    grep -o '[A-Za-z0-9_]*\.\(cpp\|h\)' | sed 's/\.[a-z]*$//' | sort -u
}
mapfile -t results_windows < <(window_files recovery/gui/results)

status=0
fail() {
  echo "$1"
  status=1
}

while IFS= read -r line; do
  file=${line%%:*}
  target=$(sed -n 's/.*#include "\([^"]*\)".*/\1/p' <<< "$line")
  case "$target" in
    recovery/engine/save/* | recovery/gui/save/* | recovery/engine/scanfile/* | recovery/gui/scanfile/*)
      fail "$file includes $target" ;;
    recovery/gui/results/*)
      base=$(basename "$target" .h)
      for w in "${results_windows[@]}"; do
        [ "$w" = "$base" ] && fail "$file includes window code $target"
      done ;;
    recovery/engine/fs/*/*)
      from=$(cut -d/ -f4 <<< "$file")
      to=$(cut -d/ -f4 <<< "$target")
      [ -d "recovery/engine/fs/$from" ] || continue
      [ "$from" = "$to" ] || [ "$to" = carving ] || [ "$to" = scanfile ] && continue
      fail "$file includes $target: one file-system folder includes another" ;;
  esac
done < <(grep -rn '^#include "recovery/' recovery/engine/fs)

# The results window's header holds the threads it owns by pointer: it
# reaches no scanner, saver or scan-file header.
while IFS= read -r line; do
  fail "recovery/gui/results/ScanResults.h includes ${line#*:}"
done < <(grep -n '^#include "recovery/\(engine/fs\|engine/save\|gui/save\|engine/scanfile\|gui/scanfile\)/' recovery/gui/results/ScanResults.h || true)

# Generic code asks the file-system table, never a switch on a file system:
# no case label names a code of common/FileSystemCodes.h, and no switch reads
# a file-system field, outside the table's own folder.
codes=$(grep -o '\bk[A-Z][A-Za-z]* = [0-9]' common/FileSystemCodes.h | cut -d' ' -f1 | paste -sd'|')
while IFS= read -r line; do
  fail "$line: a switch on a file-system code (the file-system table holds that fact)"
done < <(grep -rnE "case (ScanFile::)?($codes)\b|switch \([^)]*(bFileSystem|fileSystemCode)" recovery common |
  grep -v '^recovery/engine/filesystems/' || true)

# Generic code reaches a file system through its row: only the scanners'
# folder, the table, the savers, the lost-volume recognisers and GlobalApp's
# slots (one scanner of each kind for the program) name a scanner or scan
# thread of one file system. The names are those of the classes derived from
# the scanner and volume-thread bases (the disc scan is no file-system row).
scanners=$(grep -rhoE "^class [A-Za-z0-9_]+( final)? *: *public (FileSysScanner|FatFamilyScanner|VolumeScanThread)\b|^class [A-Za-z0-9_]+ final *: *public ScanThread\b" recovery/engine/fs |
  awk '{print $2}' | sort -u | paste -sd'|')
while IFS= read -r line; do
  fail "$line: names a file system's scanner or scan thread (ask the file-system table)"
done < <(grep -rnwE --include='*.cpp' --include='*.h' "$scanners" recovery common |
  grep -vE '^recovery/engine/(fs|filesystems|lostvolume)/|^recovery/engine/save/QSavingFilesThread|^recovery/engine/app/GlobalApp\.h:' || true)

# The engine links QtCore only. Qt's widget and GUI headers are named by the
# files of their include folders; a header only windows include would still
# compile, so the check reads the includes rather than relying on the build.
qt_headers=$(ls -d /usr/include/*/qt6 | head -n 1)
while IFS= read -r line; do
  fail "$line"
done < <(grep -rn '^ *# *include' recovery/engine |
  awk 'NR == FNR { window[$0] = 1; next }
    { target = $0; sub(/^[^<"]*[<"]/, "", target); sub(/[>"].*$/, "", target)
      file = $0; sub(/:.*$/, "", file)
      if (target ~ /^(recovery\/gui\/|ui\/|ui_|QtWidgets\/|QtGui\/)/ || target in window)
        print file " includes window code " target }' \
    <(ls "$qt_headers/QtWidgets" "$qt_headers/QtGui") -)

[ "$status" = 0 ] && echo "includes: recovery/engine includes no window, shared window part or widget header; recovery/engine/fs reaches no window, saver or scan-file code and no other file-system folder; ScanResults.h no scanner, saver or scan-file header; no switch on a file-system code outside the file-system table, and no scanner or scan thread of one file system named outside the scanners, the table, the savers and the lost-volume recognisers"
exit "$status"
