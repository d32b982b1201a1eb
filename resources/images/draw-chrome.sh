#!/usr/bin/env bash
# Redraws the result window's view buttons, the scroll-bar pieces, the small
# clear button, the scan-finished badge and the disc-tree icons (ImageMagick).
# The PNGs are committed, so the build does not need this.
set -euo pipefail
cd "$(dirname "$0")"
export PATH=/usr/bin:$PATH
mkdir -p ToolBar Resources/ScrollBar RecoverPage CDDVD

# View buttons: a 28x22 key like the tool buttons, a white drawing on it.
view() { # name drawing arguments...
  local name=$1 states=("" Hover Pressed Disabled) fills=('#5a5a6e' '#6e6e86' '#2f6fb0' '#9a9aa8')
  shift
  for i in 0 1 2 3; do
    convert -size 28x22 xc:none -fill "${fills[$i]}" -draw 'roundrectangle 0,0 27,21 5,5' \
      -fill white -stroke none "$@" "ToolBar/img_${name}${states[$i]}.png"
  done
}
view ThumbView -draw 'rectangle 8,5 12,9' -draw 'rectangle 15,5 19,9' \
  -draw 'rectangle 8,12 12,16' -draw 'rectangle 15,12 19,16'
view DetailsView -draw 'rectangle 7,5 9,6' -draw 'rectangle 11,5 20,6' -draw 'rectangle 7,10 9,11' \
  -draw 'rectangle 11,10 20,11' -draw 'rectangle 7,15 9,16' -draw 'rectangle 11,15 20,16'
view ListView -draw 'rectangle 7,5 20,6' -draw 'rectangle 7,8 20,9' -draw 'rectangle 7,11 20,12' \
  -draw 'rectangle 7,14 20,15'
view CoverFlow -draw 'rectangle 11,4 16,16' -draw 'polygon 5,6 9,5 9,15 5,14' -draw 'polygon 18,5 22,6 22,14 18,15'

# Scroll bars: a dark rounded track and a light handle; hover lighter, pressed blue.
# The arrow ends are 4 pixels, plain caps of the track.
sb=Resources/ScrollBar
convert -size 12x40 xc:none -fill '#4a4a58' -draw 'roundrectangle 2,0 9,39 3,3' "$sb/VTrack.png"
convert -size 40x12 xc:none -fill '#4a4a58' -draw 'roundrectangle 0,2 39,9 3,3' "$sb/HTrack.png"
states=("" Hover Pressed) fills=('#b4b4c4' '#d4d4e0' '#2f8fd8')
for i in 0 1 2; do
  convert -size 12x40 xc:none -fill "${fills[$i]}" -draw 'roundrectangle 2,1 9,38 3,3' "$sb/VHandle${states[$i]}.png"
  convert -size 40x12 xc:none -fill "${fills[$i]}" -draw 'roundrectangle 1,2 38,9 3,3' "$sb/HHandle${states[$i]}.png"
  for end in Up Down; do
    convert -size 12x4 xc:none -fill "${fills[$i]}" -draw 'rectangle 4,1 7,2' "$sb/${end}Arrow${states[$i]}.png"
  done
  for end in Left Right; do
    convert -size 4x12 xc:none -fill "${fills[$i]}" -draw 'rectangle 1,4 2,7' "$sb/${end}Arrow${states[$i]}.png"
  done
done

# The small stop of the item fill: a grey dot with a white cross.
convert -size 14x14 xc:none -fill '#8a8a9c' -draw 'circle 7,7 7,1' -stroke white -strokewidth 2 \
  -draw 'line 4,4 10,10' -draw 'line 10,4 4,10' Resources/img_ClearIcon.png

# The scan-finished badge of the summary message.
convert -size 71x71 xc:none -fill '#3aa657' -draw 'circle 35,35 35,3' \
  -stroke white -strokewidth 6 -fill none -draw 'polyline 20,37 31,48 51,24' RecoverPage/img_ScanCompleted.png

# Disc tree icons: a disc whose hub colour tells the kind of entry.
disc() { # name hub-colour [extra drawing arguments]
  local name=$1 hub=$2
  shift 2
  convert -size 16x16 xc:none -fill '#d8d8e4' -stroke '#4e4e60' -draw 'circle 8,8 8,1' \
    -fill "$hub" -stroke none -draw 'circle 8,8 8,4' -fill '#2b2b38' -draw 'circle 8,8 8,7' "$@" "CDDVD/$name.png"
}
disc cdroot '#2f8fd8'
disc boot '#d8493a'
disc iso '#3aa657'
disc jol '#e0a020'
disc udf '#8a5ad8'
disc hfs '#6aa8e8'
disc track '#c8c8d0' -fill '#4e4e60' -draw 'polygon 8,8 15,8 13,3'
convert -size 16x16 xc:none -fill '#d8d8e4' -stroke '#4e4e60' -draw 'roundrectangle 1,9 14,14 2,2' \
  -draw 'roundrectangle 1,5 14,10 2,2' -draw 'roundrectangle 1,1 14,6 2,2' CDDVD/session.png

# The find box: its rounded frame, the magnifier of Find and the arrow of Find Next.
convert -size 208x20 xc:none -fill '#4e4e60' -stroke '#74748d' -draw 'roundrectangle 0,0 207,19 9,9' \
  Resources/img_SearchBoundry.png
convert -size 12x12 xc:none -fill none -stroke '#d4d4e0' -strokewidth 1.5 -draw 'circle 5,5 5,1.5' \
  -strokewidth 2 -draw 'line 8,8 11,11' Resources/img_FindIcon.png
convert -size 12x12 xc:none -fill none -stroke '#d4d4e0' -strokewidth 1.5 -draw 'circle 4.5,4.5 4.5,1.5' \
  -fill '#2f8fd8' -stroke none -draw 'polygon 7,6 12,9 7,12' Resources/img_FindNext.png
