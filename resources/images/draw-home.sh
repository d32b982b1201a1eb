#!/usr/bin/env bash
# Redraws the pictures of the home window and the about box (ImageMagick). The
# PNGs are committed, so the build does not need this.
set -euo pipefail
cd "$(dirname "$0")"
export PATH=/usr/bin:$PATH
mkdir -p Resources ToolBar HomePage WithText
# The window buttons and the small logo belong to the shared window parts.
shared=../../ui/images
mkdir -p "$shared/Resources" "$shared/TitleBar"

# Tool buttons: a rounded key with a glyph; hover brighter, pressed darker, disabled grey.
tool() { # name glyph
  local states=("" Hover Pressed Disabled) fills=('#5a5a6e' '#6e6e86' '#3e3e4e' '#9a9aa8')
  for i in 0 1 2 3; do
    convert -size 40x22 xc:none -fill "${fills[$i]}" -draw 'roundrectangle 0,0 39,21 5,5' \
      -fill white -font DejaVu-Sans-Bold -gravity center -pointsize 12 -annotate 0 "$2" \
      "ToolBar/img_$1${states[$i]}.png"
  done
}
tool Settings '⚙'
tool Resume '≡'
tool Help '?'
tool Lab '+'

# Window buttons: coloured dots; hover shows the glyph, pressed is darker.
dot() { # name colour glyph
  convert -size 12x12 xc:none -fill "$2" -draw 'circle 6,6 6,1' "$shared/TitleBar/img_$1.png"
  convert -size 12x12 xc:none -fill "$2" -draw 'circle 6,6 6,1' -fill '#40202a' \
    -font DejaVu-Sans-Bold -gravity center -pointsize 9 -annotate 0 "$3" "$shared/TitleBar/img_$1Hover.png"
  convert -size 12x12 xc:none -fill "$2" -draw 'circle 6,6 6,1' -fill '#00000060' \
    -draw 'circle 6,6 6,1' "$shared/TitleBar/img_$1Pressed.png"
}
dot Close '#e05a50' 'x'
dot Minimize '#e0b040' '-'
dot Maximize '#50b050' '+'

convert -size 16x16 xc:none -fill '#2f8fd8' -draw 'circle 8,8 8,1' -fill white -draw 'circle 8,8 8,5' \
  "$shared/Resources/img_SmallLogo.png"
convert -size 164x301 gradient:'#2f8fd8-#1c4f7a' -fill white -font DejaVu-Sans-Bold -gravity center \
  -pointsize 22 -annotate +0-20 'Salvora' -pointsize 12 -annotate +0+14 'data recovery' \
  Resources/img_AboutPixmap.png
convert -size 2x331 xc:'#8a8a9c' Resources/img_VLine.png
convert -size 118x45 xc:none -fill '#8a8a9c' -stroke '#2b2b38' -strokewidth 1 \
  -draw 'roundrectangle 0,0 117,44 5,5' Resources/img_NextDisable.png
convert -size 869x3 xc:'#8a8a9c' HomePage/img_Line.png

# Switch bases and tracks: a rounded trough; on tracks green, off tracks grey.
track() { # file width height colour
  convert -size "$2x$3" xc:none -fill "$4" -stroke '#2b2b38' -strokewidth 1 \
    -draw "roundrectangle 1,$(($3/4)) $(($2-2)),$(($3*3/4)) $(($3/4)),$(($3/4))" "$1"
}
track HomePage/img_RecoverEverythingBackground.png 156 84 '#4e4e60'
track HomePage/img_CustomBase.png 138 75 '#4e4e60'
track WithText/img_RecoverEverythingOn.png 156 84 '#3aa657'
track WithText/img_RecoverEverythingOff.png 156 84 '#7d7d84'
track WithText/img_CustomOn.png 138 75 '#3aa657'
track WithText/img_CustomOff.png 138 75 '#7d7d84'

# Handles: a white knob with the kind's initial, green ring when on.
knob() { # name size letter
  local r=$(($2/2))
  convert -size "$2x$2" xc:none -fill white -stroke '#3aa657' -strokewidth 3 -draw "circle $r,$r $r,3" \
    -fill '#2b2b38' -stroke none -font DejaVu-Sans-Bold -gravity center -pointsize $(($2/3)) -annotate 0 "$3" \
    "HomePage/img_$1SliderOn.png"
  convert -size "$2x$2" xc:none -fill '#e8e8ee' -stroke '#7d7d84' -strokewidth 3 -draw "circle $r,$r $r,3" \
    -fill '#7d7d84' -stroke none -font DejaVu-Sans-Bold -gravity center -pointsize $(($2/3)) -annotate 0 "$3" \
    "HomePage/img_$1SliderOff.png"
}
knob RecoverEverything 70 A
knob RecoverDocument 63 D
knob RecoverEmail 63 E
knob RecoverVideo 63 V
knob RecoverAudio 63 M
knob RecoverPhoto 63 P
