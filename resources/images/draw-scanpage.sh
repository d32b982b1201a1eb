#!/usr/bin/env bash
# Redraws the pictures of the scan page (ImageMagick). The PNGs and GIFs are
# committed, so the build does not need this; run it by hand after a change.
set -euo pipefail
cd "$(dirname "$0")"
mkdir -p Resources WithText RecoverPage

dot() { # file colour
  convert -size 16x16 xc:none -fill "$2" -draw 'circle 8,8 8,2' "Resources/$1"
}
dot img_Orange.png '#ff6000'
dot img_Green.png '#23c768'
dot img_Pink.png '#f15f74'
dot img_Aqua.png '#00ffd2'
dot img_Yellow.png '#f7d842'
dot img_Blue.png '#608ae8'

convert -size 17x16 xc:none -fill '#2f8fd8' -draw 'roundrectangle 0,0 16,15 4,4' Resources/img_SliderOn.png
convert -size 17x16 xc:none -fill '#5a5a6e' -draw 'roundrectangle 0,0 16,15 4,4' Resources/img_SliderOff.png
eye() { # file colour
  convert -size 24x16 xc:none -stroke "$2" -strokewidth 2 -fill none -draw 'ellipse 12,8 10,6 0,360' \
    -fill "$2" -draw 'circle 12,8 12,5' "Resources/$1"
}
eye img_TurnonPreview.png '#2f8fd8'
eye img_TurnoffPreview.png '#9a9ab0'

panel() { # file text
  convert -size 240x160 xc:'#f2f2f6' -fill '#8a8a9c' -font DejaVu-Sans -pointsize 16 -gravity center \
    -annotate 0 "$2" "$1"
}
panel WithText/img_NoPreview.png 'No Preview'
panel Resources/img_ClickToPreview.png 'Click to Preview'

spinner() { # file
  local frames=()
  for a in 0 45 90 135 180 225 270 315; do
    convert -size 16x16 xc:white -stroke '#2f8fd8' -strokewidth 2 -fill none \
      -draw "arc 2,2 13,13 $a $((a + 270))" "/tmp/scanpage-$$-$a.gif"
    frames+=("/tmp/scanpage-$$-$a.gif")
  done
  convert -delay 10 -loop 0 "${frames[@]}" "$1"
  rm -f "${frames[@]}"
}
spinner RecoverPage/img_PreScan.gif
spinner RecoverPage/img_Loading.gif

big_button() { # file colour
  convert -size 118x45 xc:none -fill "$2" -stroke '#2b2b38' -strokewidth 1 \
    -draw 'roundrectangle 0,0 117,44 8,8' "Resources/$1"
}
big_button img_Recover.png '#2f8fd8'
big_button img_Stop.png '#d8493a'
big_button img_StopDisable.png '#7a7a88'

# The list-mode bar over the folder tree and its three buttons.
convert -size 285x27 gradient:'#4a4a58'-'#3a3a46' Resources/img_TreeViewBase.png
tree_button() { # file colour
  convert -size 80x19 xc:none -fill "$2" -stroke '#2b2b38' -strokewidth 1 \
    -draw 'roundrectangle 0,0 79,18 5,5' "Resources/$1"
}
tree_button img_TreeList.png '#d8d8e0'
tree_button img_TreeListHover.png '#6a6a80'
tree_button img_TreeListPressed.png '#2f8fd8'

# Handle of the thumbnail-size slider.
convert -size 14x14 xc:none -fill '#d8d8e0' -stroke '#2b2b38' -draw 'circle 7,7 7,1' Resources/img_ThumbSlider.png
