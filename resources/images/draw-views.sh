#!/usr/bin/env bash
# Redraws the pictures of the result views and the scan-finished message
# (ImageMagick). The PNGs are committed, so the build does not need this; run
# it by hand after a change.
set -euo pipefail
cd "$(dirname "$0")"
mkdir -p Resources CDDVD

folder() { # file size colour
  local s=$2 t=$(($2 / 4)) b=$(($2 - 2))
  convert -size "${s}x${s}" xc:none -fill "$3" -stroke '#2b2b38' -strokewidth 1 \
    -draw "roundrectangle 1,$t $b,$b 2,2" -draw "rectangle 1,$((t - 2)) $((s / 2)),$t" "Resources/$1"
}
page() { # file size colour
  local s=$2 l=$(($2 / 6)) r=$(($2 - $2 / 6)) b=$(($2 - 1))
  convert -size "${s}x${s}" xc:none -fill "$3" -stroke '#4e4e60' -strokewidth 1 \
    -draw "rectangle $l,1 $r,$b" "Resources/$1"
}
cross() { # file size: a red cross over the lower right quarter
  local s=$2 a=$(($2 / 2)) e=$(($2 - 2))
  mogrify -stroke '#d8493a' -strokewidth $((s / 8 + 1)) -draw "line $a,$a $e,$e" -draw "line $e,$a $a,$e" \
    "Resources/$1"
}
folder img_Folder.png 16 '#6aa8e8'
folder img_FolderDeleted.png 16 '#8a8a9c'; cross img_FolderDeleted.png 16
folder img_ThumbFolder.png 62 '#6aa8e8'
folder img_ThumbFolderDeleted.png 62 '#8a8a9c'; cross img_ThumbFolderDeleted.png 62
folder img_MediumFolder.png 16 '#e8c86a'
page img_File.png 16 '#f2f2f6'
page img_ThumbFile.png 62 '#f2f2f6'
page img_FileInfoDeleted.png 16 '#c8c8d0'; cross img_FileInfoDeleted.png 16
page img_ThumbFileInfoDeleted.png 62 '#c8c8d0'; cross img_ThumbFileInfoDeleted.png 62

# A note on a disc for audio tracks.
convert -size 16x16 xc:none -fill '#c8c8d0' -stroke '#4e4e60' -draw 'circle 8,8 8,1' \
  -fill '#2b2b38' -stroke none -draw 'circle 8,8 8,6' CDDVD/audiotrack.png

# The sort arrows of the file list's header.
convert -size 20x7 xc:none -fill white -draw 'polygon 6,1 14,1 10,6' Resources/img_down_arrow.png
convert -size 20x7 xc:none -fill white -draw 'polygon 6,6 14,6 10,1' Resources/img_up_arrow.png

# The scan-finished message: the hint's bulb and the OK button.
convert -size 33x49 xc:none -fill '#f7d842' -stroke '#b09020' -draw 'circle 16,18 16,4' \
  -fill '#9a9ab0' -stroke '#6a6a80' -draw 'rectangle 11,31 21,42' Resources/img_Bulb.png
convert -size 105x32 xc:none -fill '#2f8fd8' -stroke '#2b2b38' -draw 'roundrectangle 0,0 104,31 6,6' \
  Resources/img_DeepScanBlank.png
