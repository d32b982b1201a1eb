#!/usr/bin/env bash
# Redraws the pictures of the drive list and the drive information dialog
# (ImageMagick). The PNGs are committed, so the build does not need this.
set -euo pipefail
cd "$(dirname "$0")"
export PATH=/usr/bin:$PATH
mkdir -p DriveWindow Resources ToolBar Preferences

# Tiles: a drive body on a rounded plate; hover lighter, selected with a blue plate.
tile() { # name body-colour drawing arguments...
  local name=$1 body=$2 states=("" Hover Selected) plates=('#60606d' '#6e6e80' '#2f8fd8')
  shift 2
  for i in 0 1 2; do
    convert -size 147x147 xc:none -fill "${plates[$i]}" -draw 'roundrectangle 2,2 144,144 14,14' \
      -fill "$body" -stroke '#2b2b38' -strokewidth 2 "$@" "DriveWindow/img_${name}${states[$i]}.png"
  done
}
tile Drive '#c8c8d4' -draw 'roundrectangle 28,50 118,98 8,8' -fill '#3aa657' -stroke none -draw 'circle 104,86 104,81'
tile ExternalDrive '#e0b040' -draw 'roundrectangle 38,34 108,112 10,10' -fill '#2b2b38' -stroke none -draw 'rectangle 66,112 80,124'
tile CDDrive '#d8d8e4' -draw 'circle 73,73 73,26' -fill '#60606d' -draw 'circle 73,73 73,64'
tile CannotFind '#c8c8d4' -draw 'roundrectangle 28,50 118,98 8,8' -fill '#2f2f3c' -stroke none \
  -font DejaVu-Sans-Bold -pointsize 40 -gravity center -annotate 0 '?'

convert -size 22x40 xc:none -fill '#d8d8e4' -draw 'polygon 4,4 18,20 4,36' DriveWindow/img_NextArrow.png
convert -size 22x40 xc:none -fill '#d8d8e4' -draw 'polygon 18,4 4,20 18,36' DriveWindow/img_BackArrow.png

convert -size 23x23 xc:none -fill '#2f8fd8' -draw 'circle 11,11 11,1' \
  -fill white -font DejaVu-Sans-Bold -gravity center -pointsize 15 -annotate 0 'i' Resources/img_DriveInfo.png
convert -size 12x16 xc:none -fill '#29cb41' -draw 'rectangle 0,2 11,13' Resources/img_Used.png
convert -size 12x16 xc:none -fill '#f0f0f0' -draw 'rectangle 0,2 11,13' Resources/img_Unused.png
convert -size 72x20 xc:none -fill '#2f8fd8' -draw 'roundrectangle 0,0 71,19 5,5' Preferences/img_ActiveMediumSmall.png

# Deep-scan switch: the track shows the state, the handle slides over it.
convert -size 29x16 xc:none -fill '#9a9aa8' -draw 'roundrectangle 0,0 28,15 8,8' Resources/img_TurnonPreview.png
convert -size 29x16 xc:none -fill '#29cb41' -draw 'roundrectangle 0,0 28,15 8,8' Resources/img_TurnoffPreview.png
convert -size 17x16 xc:none -fill white -stroke '#6a6a80' -draw 'circle 8,8 8,1' Resources/img_SliderOn.png
convert -size 17x16 xc:none -fill white -stroke '#2f8fd8' -draw 'circle 8,8 8,1' Resources/img_SliderOff.png

# Back and forward: the arrow key of the toolbar; pressed shows the hover picture.
arrow() { # name glyph
  local states=("" Hover Disabled) fills=('#5a5a6e' '#6e6e86' '#9a9aa8')
  for i in 0 1 2; do
    convert -size 24x22 xc:none -fill "${fills[$i]}" -draw 'roundrectangle 0,0 23,21 5,5' \
      -fill white -font DejaVu-Sans-Bold -gravity center -pointsize 12 -annotate 0 "$2" \
      "ToolBar/img_$1${states[$i]}.png"
  done
}
arrow Back '<'
arrow Next '>'
