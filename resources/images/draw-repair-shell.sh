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
