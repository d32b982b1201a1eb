#!/usr/bin/env bash
# Installs every Debian package the build, the programs and the tests need.
# Safe to run again: only what is missing is installed.
set -euo pipefail

PACKAGES=(
  # build
  cmake ninja-build g++ pkg-config
  lld   # links the sanitized test programs faster than the default linker
  ccache   # a second checkout's build reuses the first one's objects
  qt6-base-dev qt6-base-dev-tools libgl-dev
  libudev-dev libblkid-dev
  libgtest-dev libgmock-dev
  # run time: the offscreen and X11 platform plugins come with qt6-base
  xdg-utils   # xdg-open: links and help pages open in the desktop user's browser
  fonts-liberation2   # Liberation Sans: the widths the windows' Helvetica Neue layout expects
  # disk images for the tests, and the independent reader that checks them
  hfsutils xorriso sleuthkit python3   # python3 makes the file trees of the HFS Plus images
  fdisk gdisk dosfstools mtools util-linux ntfs-3g exfatprogs
  mount   # losetup: the tests attach loop devices
  genisoimage udftools   # disc images: UDF bridge, classic HFS hybrid, UDF-only
  imagemagick libimage-exiftool-perl   # still-image samples of the carving tests
  libtiff-tools   # tiffcp: big-endian TIFF samples of the camera-raw carving tests
  testdisk   # photorec, beside which the carving benchmark runs
  e2fsprogs   # mkfs.ext4: a mounted destination on a loop-attached disk
  lame sox vorbis-tools ffmpeg   # audio and video samples of the carving tests; sox reads back saved AIFF tracks
  exfat-fuse fuse3   # mounts the exFAT test volumes to fill them
  libfuse3-dev   # a test source whose chosen sectors fail to read
  gddrescue   # ddrescue, beside which the failing-source benchmark reads
  strace   # counts the opens and processes of a drive load in its benchmark
  libreoffice-writer-nogui libreoffice-calc-nogui libreoffice-impress-nogui   # Office and PDF samples of the document carving tests
  ghostscript qpdf zip libgsf-bin macutils   # PostScript, linearized PDF, ZIP, OLE2 and BinHex samples
  arj   # ARJ archive samples of the carving tests
  bzip2     # bzip2 streams of the carving tests and the mixed-type carving benchmark
  sqlite3   # SQLite samples of the mixed-type carving benchmark
  python3-uno   # one LibreOffice start writes every Office sample
  rsync   # the recovery USB build copies the system tree with it
  apfsprogs   # mkapfs: the APFS container searched by signatures
  libssl-dev zlib1g-dev   # the update: signature check (Ed25519) and unpacking
  openssl   # the update tests sign their own archives
  qt6-image-formats-plugins   # TIFF and other pictures the preview loads and converts
  clang   # scripts/fuzz.sh: the libFuzzer targets
  p7zip-full   # 7z: the independent reader of the UDF discs of the golden listings
  xvfb xauth xdotool   # windows tried by hand on a virtual display (xvfb-run, then import -window root)
  openbox   # a window manager on that display, so windows are placed and framed as on a desktop
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y --no-install-recommends "${missing[@]}"
