#!/usr/bin/env bash
# Redraws the repair program's dialog pictures (ImageMagick). The PNGs are committed,
# so the build does not need this; run it by hand after changing a picture.
set -euo pipefail
cd "$(dirname "$0")"
export PATH=/usr/bin:$PATH
mkdir -p Repair
cd Repair

button() { # file colour width height
  convert -size "$3x$4" xc:none -fill "$2" -stroke '#2b2b38' -strokewidth 1 \
    -draw "roundrectangle 0,0 $(($3-1)),$(($4-1)) 5,5" "$1"
}
button Verify.png '#5a5a6e' 91 24
button Cont_Saving_normal.png '#5a5a6e' 120 24
button Create_Bootable_USB.png '#2f8fd8' 113 24

convert -size 8x30 gradient:'#3a3a58-#2d2d46' Strip.png

badge() { # file colour glyph size
  convert -size "$4x$4" xc:none -fill "$2" -draw "circle $(($4/2)),$(($4/2)) $(($4/2)),2" \
    -fill white -font DejaVu-Sans-Bold -gravity center -pointsize $(($4*2/3)) -annotate 0 "$3" "$1"
}
badge Help_line.png '#3aa657' '?' 63
badge img_InformationIcon.png '#2f8fd8' 'i' 63
badge Mark.png '#3aa657' '✓' 63
# The link button's face: the dialog's own colour, so only its text shows.
convert -size 114x25 xc:'rgb(95,95,108)' AboutBtn.png

# The replace page's legend.
convert -size 16x16 xc:none -fill '#ff0000' -draw 'circle 8,8 8,2' img_Red.png
convert -size 16x16 xc:none -fill '#00ff00' -draw 'circle 8,8 8,2' img_Green.png

convert -size 30x30 xc:none -fill white -draw 'polygon 8,11 22,11 15,20' downArrow.png
convert -size 16x16 xc:none -fill '#c8463a' -draw 'circle 8,8 8,1' \
  -stroke white -strokewidth 2 -draw 'line 5,5 11,11' -draw 'line 11,5 5,11' img_ClosePress.png

# A disk with a wrench: the product picture of the about box and the agreement.
disk() { # file width height
  local w=$2 h=$3 cx=$(($2/2)) cy=$(($3/2))
  convert -size "${w}x${h}" xc:'#2d2d46' -fill '#9a9ab0' -stroke '#d0d0dc' -strokewidth 3 \
    -draw "roundrectangle $((w/6)),$((cy-h/6)) $((w*5/6)),$((cy+h/6)) 10,10" \
    -fill '#3aa657' -stroke none -draw "circle $((w*2/3)),$cy $((w*2/3+6)),$cy" \
    -stroke '#e0a020' -strokewidth 8 -draw "line $((w/4)),$((cy+h/4)) $((cx)),$((cy+h/12))" "$1"
}
disk img_AboutIcon.png 164 301
disk img_Repair.png 131 141
disk Process.png 128 128
convert -size 608x60 gradient:'#3a3a58-#5f5f6c' -fill white -font DejaVu-Sans-Bold -pointsize 22 \
  -gravity west -annotate +20+0 'Log Report' img_BottomPixmap.png

# The repair page: its action and stop buttons, the card's full-details button and
# the volume rows' info button.
button img_RoundButtonPressed.png '#2f8fd8' 113 32
button Stop.png '#c8463a' 113 32
convert -size 16x16 xc:none -stroke white -strokewidth 2 -fill none \
  -draw 'polyline 2,7 2,2 7,2' -draw 'polyline 9,2 14,2 14,7' \
  -draw 'polyline 14,9 14,14 9,14' -draw 'polyline 7,14 2,14 2,9' Full_Screen.png
badge Small_Info.png '#2f8fd8' 'i' 24
badge Mark.png '#3aa657' '✓' 63
