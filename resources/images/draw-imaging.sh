#!/usr/bin/env bash
# Redraws the pictures of the imaging windows, the region dialog and the saving
# window (ImageMagick). The PNGs are committed, so the build does not need this;
# run it by hand after a change.
set -euo pipefail
cd "$(dirname "$0")"
export PATH=/usr/bin:$PATH
mkdir -p Preferences SearchLostVolume CreateImage Resources/96-DPI

button() { # file colour width height
  convert -size "$3x$4" xc:none -fill "$2" -stroke '#2b2b38' -strokewidth 1 \
    -draw "roundrectangle 0,0 $(($3-1)),$(($4-1)) 5,5" "$1"
}
# A disk with a highlighted span: the region pictures.
region() { # file size
  local s=$2 m=$(($2 / 8)) e=$(($2 - $2 / 8 - 1)) h=$(($2 / 2))
  convert -size "${s}x${s}" xc:none -fill '#d6d6de' -stroke '#2b2b38' -strokewidth 1 \
    -draw "roundrectangle $m,$m $e,$e 3,3" -fill '#2f8fd8' -stroke none \
    -draw "rectangle $((m + 2)),$((h - s / 10)) $((e - 2)),$((h + s / 10))" "$1"
}

convert -size 600x2 xc:'#8a8a9c' Preferences/img_Line.png
button SearchLostVolume/img_Search.png '#2f8fd8' 103 20
button SearchLostVolume/img_SearchDisable.png '#5a5a6e' 103 20
region Resources/img_SelectRange.png 48
region CreateImage/img_SelectRegion.png 64
region Resources/96-DPI/img_SelectRegion.png 96
convert -size 1x12 xc:'#d6d6de' CreateImage/img_BigVLine.png
convert -size 1x6 xc:'#d6d6de' CreateImage/img_SmallVLine.png
convert -size 18x18 xc:none -fill '#f4f4f6' -stroke '#2b2b38' -strokewidth 1 \
  -draw "polygon 1,1 16,1 16,10 8,16 1,10" CreateImage/img_Tick.png
