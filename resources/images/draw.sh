#!/usr/bin/env bash
# Redraws the pictures of the dialogs (ImageMagick). The PNGs are committed, so the
# build does not need this; run it by hand after changing a picture.
set -euo pipefail
cd "$(dirname "$0")"
export PATH=/usr/bin:$PATH
mkdir -p Resources WithText DriveWindow
# The pictures of the shared window parts live with them.
shared=../../ui/images
mkdir -p "$shared/Resources" "$shared/TitleBar"

button() { # file colour width height
  convert -size "$3x$4" xc:none -fill "$2" -stroke '#2b2b38' -strokewidth 1 \
    -draw "roundrectangle 0,0 $(($3-1)),$(($4-1)) 5,5" "$1"
}
button Resources/img_ActiveSmall.png '#2f8fd8' 103 20
button Resources/img_ActiveMedium.png '#2f8fd8' 122 20
button Resources/img_NotActiveSmall.png '#5a5a6e' 103 20
button Resources/img_NotActiveMedium.png '#5a5a6e' 122 20
button Resources/img_StopSaving.png '#c8463a' 103 20
button Resources/img_Next.png '#2f8fd8' 118 45

convert -size 8x30 gradient:'#f4f4f6-#d6d6de' "$shared/TitleBar/img_TitleBarStrip.png"
convert -size 869x1 xc:'#8a8a9c' Resources/img_Line.png

badge() { # file colour glyph size
  convert -size "$4x$4" xc:none -fill "$2" -draw "circle $(($4/2)),$(($4/2)) $(($4/2)),2" \
    -fill white -font DejaVu-Sans-Bold -gravity center -pointsize $(($4*2/3)) -annotate 0 "$3" "$1"
}
badge "$shared/Resources/img_Information.png" '#2f8fd8' 'i' 64
badge "$shared/Resources/img_Question.png" '#3aa657' '?' 64
convert -size 64x64 xc:none -fill '#e0a020' -draw 'polygon 32,4 62,60 2,60' \
  -fill white -font DejaVu-Sans-Bold -gravity center -pointsize 38 -annotate +0+6 '!' "$shared/Resources/img_Warning.png"

convert -size 91x101 xc:none -fill '#f2f2f2' -stroke '#6a6a80' -strokewidth 2 \
  -draw 'rectangle 12,6 78,94' -stroke '#9a9ab0' -strokewidth 2 \
  -draw 'line 22,24 68,24' -draw 'line 22,36 68,36' -draw 'line 22,48 68,48' \
  -draw 'line 22,60 56,60' -fill '#2f8fd8' -stroke none -draw 'circle 60,80 60,70' \
  Resources/img_License.png
convert -size 71x67 xc:none -fill '#d0d0dc' -stroke '#6a6a80' -strokewidth 2 \
  -draw 'rectangle 6,10 64,58' -fill '#2f8fd8' -stroke none -draw 'circle 35,34 35,20' \
  -fill white -draw 'rectangle 31,26 39,42' Resources/img_BigLabService.png
convert -size 77x81 xc:none -fill '#3aa657' -draw 'circle 38,40 38,6' \
  -stroke white -strokewidth 7 -fill none -draw 'polyline 22,42 34,54 56,28' \
  Resources/img_ScanDone.png
# A USB stick in white outline with the USB mark, for the recovery USB window.
convert -size 64x119 xc:none -fill none -stroke white -strokewidth 3 \
  -draw 'roundrectangle 8,30 56,116 6,6' -draw 'rectangle 18,4 46,30' \
  -strokewidth 2 -draw 'rectangle 24,12 29,19' -draw 'rectangle 35,12 40,19' \
  -draw 'line 32,52 32,96' -draw 'line 32,64 22,72' -draw 'line 32,76 42,84' \
  -fill white -draw 'polygon 32,46 28,54 36,54' -draw 'circle 32,99 32,95' \
  -draw 'circle 22,73 22,70' -draw 'rectangle 40,82 44,86' Resources/img_BigDrive.png

check() { # file [extra drawing arguments]
  local f=$1; shift
  convert -size 14x14 xc:white -fill none -stroke '#6a6a80' -draw 'rectangle 0,0 13,13' "$@" "$f"
}
check "$shared/Resources/img_UnSelectCheckBox.png"
check "$shared/Resources/img_SelectCheckBox.png" -stroke '#2f8fd8' -strokewidth 2 -draw 'polyline 3,7 6,10 11,3'
check "$shared/Resources/img_PartiallyCheckBox.png" -fill '#2f8fd8' -stroke none -draw 'rectangle 3,6 10,8'


for n in 1 2 3; do
  convert -size 260x185 xc:'#2a2a36' -fill '#4e4e60' -draw 'rectangle 10,10 249,174' \
    -fill white -font DejaVu-Sans-Bold -gravity center -pointsize 72 -annotate 0 "$n" WithText/img_RecoveryStep$n.png
done

# The scan animation: a dot circling a ring, eight frames.
frames=()
for i in 0 1 2 3 4 5 6 7; do
  x=$(awk -v i="$i" 'BEGIN{printf "%d", 20+14*cos(i*3.14159/4)}')
  y=$(awk -v i="$i" 'BEGIN{printf "%d", 20+14*sin(i*3.14159/4)}')
  f=$(mktemp --suffix=.png)
  convert -size 41x41 xc:'#60606d' -fill none -stroke '#8a8a9c' -strokewidth 3 \
    -draw 'circle 20,20 20,6' -fill '#3aa657' -stroke none -draw "circle $x,$y $x,$((y+4))" "$f"
  frames+=("$f")
done
convert -delay 10 -loop 0 "${frames[@]}" "$shared/Resources/img_Scan.gif"
rm -f "${frames[@]}"

# The start-up splash: the product name on a dark card, room for the progress bar
# (190,167 284x16) and the notice line (50,262) of the form.
convert -size 500x300 gradient:'#3a3a4c-#22222e' -fill '#2f8fd8' -draw 'roundrectangle 40,60 110,130 10,10' \
  -fill white -stroke none -draw 'rectangle 60,80 90,110' -fill '#2f8fd8' -draw 'rectangle 66,86 84,104' \
  -fill white -font DejaVu-Sans-Bold -pointsize 34 -annotate +130+108 'Salvora' \
  -fill '#b6b6c8' -font DejaVu-Sans -pointsize 14 -annotate +132+134 'Data recovery' \
  -fill '#b6b6c8' -pointsize 12 -annotate +50+160 'Loading devices' WithText/img_Splash.png

# The start-up progress: a light block running along a 284x16 track, twelve frames.
frames=()
for i in $(seq 0 11); do
  x=$((i * 24))
  convert -size 284x16 xc:none -fill '#4e4e60' -draw 'roundrectangle 0,4 283,11 4,4' \
    -fill '#2f8fd8' -draw "roundrectangle $x,4 $((x + 48)),11 4,4" "/tmp/.splash-$$-$i.png"
  frames+=("/tmp/.splash-$$-$i.png")
done
convert -delay 8 -loop 0 -dispose Background "${frames[@]}" Resources/img_InitProgress.gif
rm -f "${frames[@]}"

# The header check box of the file list uses the same boxes at 96 DPI.
mkdir -p Resources/96-DPI
cp "$shared/Resources/img_SelectCheckBox.png" "$shared/Resources/img_UnSelectCheckBox.png" "$shared/Resources/img_PartiallyCheckBox.png" Resources/96-DPI/
