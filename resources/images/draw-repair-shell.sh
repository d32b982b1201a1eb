#!/usr/bin/env bash
# Redraws the repair program's splash, title-bar and start-page pictures
# (ImageMagick). The PNGs are committed, so the build does not need this.
set -euo pipefail
cd "$(dirname "$0")"
export PATH=/usr/bin:$PATH
mkdir -p Repair/Shell
cd Repair/Shell

# The splash: the product name over the body colour, room for the progress strip.
convert -size 500x300 gradient:'#3a3a58-#5f5f6c' -fill white -font DejaVu-Sans-Bold -pointsize 30 \
  -gravity north -annotate +0+70 'Corvane Volume Repair' -font DejaVu-Sans -pointsize 14 \
  -fill '#d0d0dc' -annotate +0+120 'Loading disks and volumes' img_splesh.png
convert -size 8x75 gradient:'#4a4a62-#3a3a4e' top_bar.png
convert -size 600x3 xc:'#8a8a9c' Home_line.png

arrow() { # file colour points
  convert -size 24x22 xc:none -fill "$2" -stroke '#2b2b38' -draw 'roundrectangle 0,0 23,21 4,4' \
    -fill white -stroke none -draw "polygon $3" "$1"
}
for state in N:'#5a5a6e' H:'#6f6f88' P:'#2f8fd8'; do
  arrow "back_${state%%:*}.png" "${state#*:}" '15,5 15,17 7,11'
  arrow "Nex_${state%%:*}.png" "${state#*:}" '9,5 9,17 17,11'
done
arrow Back_D.png '#44444f' '15,5 15,17 7,11'
arrow Nex_D.png '#44444f' '9,5 9,17 17,11'

wide() { # file colour glyph
  convert -size 40x22 xc:none -fill "$2" -stroke '#2b2b38' -draw 'roundrectangle 0,0 39,21 4,4' \
    -fill white -stroke none -font DejaVu-Sans-Bold -pointsize 13 -gravity center -annotate 0 "$3" "$1"
}
for state in N:'#5a5a6e' H:'#6f6f88' D:'#44444f' P:'#2f8fd8'; do
  wide "Help_${state%%:*}.png" "${state#*:}" '?'
  wide "Set_O_${state%%:*}.png" "${state#*:}" '⟳'
done

# The start page: the product logo and the three task buttons.
convert -size 491x130 xc:none -fill '#9a9ab0' -stroke '#d0d0dc' -strokewidth 3 \
  -draw 'roundrectangle 20,35 130,95 10,10' -fill '#3aa657' -stroke none -draw 'circle 105,65 111,65' \
  -fill white -font DejaVu-Sans-Bold -pointsize 34 -annotate +150+78 'Volume Repair' img_VolumeScan.png
task() { # file width height colour
  convert -size "$2x$3" xc:none -fill "$4" -stroke '#2b2b38' -strokewidth 1 \
    -draw "roundrectangle 0,0 $(($2-1)),$(($3-1)) 8,8" "$1"
}
task img_MendoraNormal.png 581 95 '#2f8fd8'
task Select_Volume_Repair_H.png 581 95 '#4aa3e6'
task img_VolumePermissionNormal.png 286 60 '#5a5a6e'
task img_VolumeJournalingNormal.png 286 60 '#5a5a6e'
task Volume_Journaling_H.png 286 60 '#6f6f88'
# The logo label's background picture: the logo itself shows the name, so it is empty.
convert -size 1x1 xc:none Product_name.png
# The drive kinds of the volume lists' icon cache, 56 px for the 28 px list icons:
# internal, external, USB stick, disc, disk image; the removable and plain volume fallbacks.
kind() { # file colour drawing arguments...
  local file=$1 colour=$2
  shift 2
  convert -size 56x56 xc:none -fill "$colour" -stroke '#2b2b38' -strokewidth 2 "$@" "$file"
}
kind img_DriveInternal.png '#c8c8d4' -draw 'roundrectangle 6,18 50,40 5,5' -fill '#3aa657' -stroke none -draw 'circle 43,34 43,31'
kind img_DriveExternal.png '#e0b040' -draw 'roundrectangle 12,8 44,46 6,6' -fill '#2b2b38' -stroke none -draw 'rectangle 24,46 32,52'
kind img_DriveUSB.png '#2f8fd8' -draw 'roundrectangle 18,20 38,52 4,4' -fill '#d8d8e4' -draw 'rectangle 22,6 34,20' \
  -fill '#2b2b38' -stroke none -draw 'rectangle 25,10 27,14' -draw 'rectangle 29,10 31,14'
kind img_DriveDisc.png '#d8d8e4' -draw 'circle 28,28 28,4' -fill '#60606d' -draw 'circle 28,28 28,22'
kind img_DriveImage.png '#f0f0f4' -draw 'polygon 12,4 36,4 46,14 46,52 12,52' -fill '#c8c8d4' -draw 'circle 29,34 29,22' \
  -fill '#60606d' -draw 'circle 29,34 29,30'
kind img_Removable.png '#e0b040' -draw 'roundrectangle 10,14 46,42 6,6' -fill '#2b2b38' -stroke none -draw 'polygon 20,26 36,26 28,18'
kind img_Volume.png '#c8c8d4' -draw 'roundrectangle 6,18 50,40 5,5'
