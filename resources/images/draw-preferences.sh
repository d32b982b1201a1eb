#!/usr/bin/env bash
# Redraws the pictures of the preferences window (ImageMagick). Run by hand;
# the PNGs are committed.
set -euo pipefail
cd "$(dirname "$0")"
export PATH=/usr/bin:$PATH
mkdir -p Preferences

# Page buttons: a 40x22 key like the tool buttons with a white drawing.
pagekey() { # name drawing arguments...
  local name=$1 states=("" Hover Pressed) fills=('#5a5a6e' '#6e6e86' '#2f6fb0')
  shift
  for i in 0 1 2; do
    convert -size 40x22 xc:none -fill "${fills[$i]}" -draw 'roundrectangle 0,0 39,21 5,5' \
      -fill white -stroke none "$@" "Preferences/img_${name}${states[$i]}.png"
  done
}
# General: three sliders.
pagekey Preview -draw 'rectangle 11,6 29,7' -draw 'rectangle 11,10 29,11' -draw 'rectangle 11,14 29,15' \
  -draw 'circle 15,6.5 15,9' -draw 'circle 25,10.5 25,13' -draw 'circle 19,14.5 19,17'
# File types: a stack of pages.
pagekey FileList -draw 'rectangle 13,4 25,16' -fill '#5a5a6e' -draw 'rectangle 15,6 27,18' \
  -fill white -draw 'rectangle 16,7 26,17'
# Advanced: a page with a plus.
pagekey AddHeader -draw 'rectangle 12,4 24,18' -fill '#5a5a6e' -draw 'rectangle 22,10 30,18' \
  -fill white -draw 'rectangle 25,11 27,17' -draw 'rectangle 23,13 29,15'

convert -size 103x20 xc:none -fill '#5a5a6e' -stroke '#2b2b38' -strokewidth 1 \
  -draw 'roundrectangle 0,0 102,19 5,5' Preferences/img_MediumSmall.png
convert -size 440x31 gradient:'#7a7a8c-#5a5a6a' Preferences/img_Blank.png
convert -size 15x15 xc:none -fill white -draw 'roundrectangle 0,0 14,14 3,3' \
  -fill '#4e4e60' -draw 'rectangle 3,6 11,8' -draw 'rectangle 6,3 8,11' Preferences/img_FileListAdd.png
convert -size 15x15 xc:none -fill white -draw 'roundrectangle 0,0 14,14 3,3' \
  -fill '#4e4e60' -draw 'rectangle 3,6 11,8' Preferences/img_FileListExpand.png
convert -size 462x471 xc:'#60606d' img_FileListPixmap.png
