# mixed_pool POOL: real files of many kinds, two or three of each, named
# KIND-N.EXT: gathered from the installed packages and made by Debian's tools.
# Sourced by the carving benchmarks after bench-lib.sh.

# gather_from_packages POOL EXT KIND COUNT MIN_BYTES MAX_BYTES [START]: the first
# COUNT files *.EXT under /usr/share and /usr/lib within the size bounds (and
# whose first bytes are START, where given: a name alone does not make the format).
gather_from_packages() {
  local pool=$1 ext=$2 kind=$3 count=$4 min=$5 max=$6 start=${7:-} n=0 f
  while IFS= read -r f && [ "$n" -lt "$count" ]; do
    [ -z "$start" ] || [ "$(head -c ${#start} "$f")" = "$start" ] || continue
    cp "$f" "$pool/$kind-$n.$ext"
    n=$((n + 1))
  done < <(find /usr/share /usr/lib -type f -iname "*.$ext" -size +"$((min / 1024))"k -size -"$((max / 1024))"k \
             2>/dev/null | sort)
}

# media_pool POOL: pictures, sound and video made by ImageMagick, ghostscript,
# sox, oggenc, lame and ffmpeg.
media_pool() {
  local pool=$1 i size dur w
  local t
  t=$(mktemp -d)
  for i in 0 1 2; do
    size=$((320 + 240 * i))x$((240 + 180 * i))
    convert -size "$size" -seed "$i" plasma: "$t/p$i.ppm"
    convert "$t/p$i.ppm" -quality 85 "$pool/jpeg-$i.jpg"
    convert "$t/p$i.ppm" -depth 8 "$pool/png-$i.png"
    convert "$t/p$i.ppm" -colors 128 "$pool/gif-$i.gif"
    convert "$t/p$i.ppm" -resize 50% BMP3:"$pool/bmp-$i.bmp"
    convert "$t/p$i.ppm" -resize 50% -endian LSB -compress none "$pool/tiff_le-$i.tif"
    convert "$t/p$i.ppm" -resize 50% -endian MSB -compress lzw "$pool/tiff_be-$i.tif"
    convert "$t/p$i.ppm" -resize 50% "$pool/psd-$i.psd"
    convert "$t/p$i.ppm" -resize 50% "$pool/pcx-$i.pcx"
    convert "$t/p$i.ppm" -resize 50% "$pool/ppm-$i.ppm"
    convert "$t/p$i.ppm" -resize 50% -colorspace Gray "$pool/pgm-$i.pgm"
    gs -q -dNOPAUSE -dBATCH -sDEVICE=pdfwrite -o "$pool/pdf-$i.pdf" -c \
      "/Helvetica findfont $((20 + 4 * i)) scalefont setfont 72 700 moveto (Sample $i) show showpage"
    gs -q -dNOPAUSE -dBATCH -sDEVICE=ps2write -o "$pool/ps-$i.ps" -c \
      "/Times-Roman findfont $((18 + 6 * i)) scalefont setfont 72 600 moveto (Page $i) show showpage"
    gs -q -dNOPAUSE -dBATCH -sDEVICE=eps2write -o "$pool/eps-$i.eps" -c \
      "newpath 10 10 moveto $((100 + 50 * i)) 80 lineto 30 $((60 + 10 * i)) lineto closepath fill showpage"
    dur=$((3 + 4 * i))
    sox -n -r 44100 -c 2 -b 16 "$t/a$i.wav" synth "$dur" sine $((300 + 100 * i)) sine $((500 + 50 * i)) vol 0.5
    cp "$t/a$i.wav" "$pool/wav-$i.wav"
    sox "$t/a$i.wav" "$pool/aiff-$i.aiff"
    sox "$t/a$i.wav" -e signed-integer "$pool/aifc-$i.aifc"
    sox "$t/a$i.wav" "$pool/au-$i.au"
    oggenc -Q -q 3 -t "Tone $i" -o "$pool/ogg_vorbis-$i.ogg" "$t/a$i.wav"
    lame --quiet --id3v2-only --tt "Tone $i" "$t/a$i.wav" "$pool/mp3_id3-$i.mp3"
    lame --quiet -t "$t/a$i.wav" "$t/raw$i.mp3" && cp "$t/raw$i.mp3" "$pool/mp3_bare-$i.mp3"
    w=$((128 + 64 * i))
    local v=(-hide_banner -loglevel error -y -f lavfi -i "testsrc=size=${w}x$((w * 3 / 4)):rate=25:duration=$((2 + i))"
             -f lavfi -i "sine=frequency=$((400 + 100 * i)):duration=$((2 + i))")
    local a=(-hide_banner -loglevel error -y -i "$t/a$i.wav")
    ffmpeg "${a[@]}" -c:a libopus -b:a 64k "$pool/opus-$i.opus"
    ffmpeg "${a[@]}" -c:a aac -b:a 96k -f adts "$pool/aac-$i.aac"
    ffmpeg "${a[@]}" -c:a aac -b:a 96k "$pool/m4a-$i.m4a"
    ffmpeg "${a[@]}" -c:a wmav2 -b:a 64k "$pool/wma-$i.wma"
    ffmpeg "${a[@]}" -c:a flac "$pool/flac-$i.flac"
    ffmpeg "${v[@]}" -c:v mpeg4 -c:a aac -shortest "$pool/mp4-$i.mp4"
    ffmpeg "${v[@]}" -c:v mpeg4 -c:a aac -shortest "$pool/mov-$i.mov"
    ffmpeg "${v[@]}" -c:v mpeg4 -c:a aac -ar 16000 -ac 1 -shortest "$pool/3gp-$i.3gp"
    ffmpeg "${v[@]}" -c:v mpeg4 -c:a libmp3lame -shortest "$pool/avi-$i.avi"
    ffmpeg "${v[@]}" -c:v mpeg4 -c:a libvorbis -shortest "$pool/mkv-$i.mkv"
    ffmpeg "${v[@]}" -c:v flv -c:a libmp3lame -ar 44100 -shortest "$pool/flv-$i.flv"
    ffmpeg "${v[@]}" -c:v mpeg1video -c:a mp2 -shortest -f mpeg "$pool/mpeg_ps-$i.mpg"
    ffmpeg "${v[@]}" -c:v mpeg2video -c:a mp2 -shortest -f mpegts "$pool/mpeg_ts-$i.ts"
    ffmpeg "${v[@]}" -c:v wmv2 -c:a wmav2 -shortest "$pool/wmv-$i.wmv"
    ffmpeg "${v[@]}" -c:v rv10 -c:a ac3 -shortest -f rm "$pool/rm-$i.rm"
    ffmpeg "${v[@]}" -c:v flv -an -f swf "$pool/swf-$i.swf"
    ffmpeg "${v[@]}" -c:v libtheora -c:a libvorbis -shortest "$pool/ogv-$i.ogv"
    ffmpeg "${v[@]}" -c:v mpeg2video -c:a pcm_s16le -ar 48000 -shortest -f mxf "$pool/mxf-$i.mxf"
    ffmpeg "${v[@]}" -an -c:v mpeg1video -f mpeg1video "$pool/mpeg_es-$i.m1v"
  done
  rm -rf "$t"
}

# archive_pool POOL: archives and office documents of the files already in it.
archive_pool() {
  local pool=$1 i t
  t=$(mktemp -d)
  for i in 0 1 2; do
    mkdir -p "$t/a$i"
    cp "$pool/jpeg-$i.jpg" "$pool/wav-$i.wav" "$pool/ps-$i.ps" "$t/a$i/"
    (cd "$t/a$i" && zip -q -X -r "$pool/zip-$i.zip" . && 7z a -bd -bso0 "$pool/7z-$i.7z" . &&
       tar --format=ustar -cf "$pool/tar-$i.tar" . && arj a -i -y "$t/x$i.arj" ./* > /dev/null)
    cp "$t/x$i.arj" "$pool/arj-$i.arj"
    bzip2 -c "$pool/wav-$i.wav" > "$pool/bz2-$i.bz2"
    gzip -nc "$pool/ps-$i.ps" > "$pool/gzip-$i.gz"
    { echo "Report $i"; seq 1 $((200 * (i + 1))) | tr '\n' ' '; echo; } > "$t/doc$i.txt"
    for fmt in docx odt doc rtf; do
      soffice --headless --convert-to "$fmt" --outdir "$t" "$t/doc$i.txt" > /dev/null 2>&1 || echo "soffice wrote no $fmt" >&2
      [ -e "$t/doc$i.$fmt" ] && mv "$t/doc$i.$fmt" "$pool/$fmt-$i.$fmt"
    done
    seq 1 $((300 * (i + 1))) | awk '{ print $1 "," $1 * $1 }' > "$t/sheet$i.csv"
    for fmt in xlsx ods xls; do
      soffice --headless --convert-to "$fmt" --outdir "$t" "$t/sheet$i.csv" > /dev/null 2>&1 || echo "soffice wrote no $fmt" >&2
      [ -e "$t/sheet$i.$fmt" ] && mv "$t/sheet$i.$fmt" "$pool/$fmt-$i.$fmt"
    done
    sqlite3 "$pool/sqlite-$i.sqlite" "create table t(a, b); insert into t values ($i, 'row $i');"
  done
  rm -rf "$t"
}

mixed_pool() {
  local pool=$1
  mkdir -p "$pool"
  media_pool "$pool"
  archive_pool "$pool"
  gather_from_packages "$pool" html html_pkg 3 8192 400000
  gather_from_packages "$pool" jar jar 3 8192 2500000
  gather_from_packages "$pool" ps ps_pkg 3 8192 2500000 '%!'
  gather_from_packages "$pool" c c_source 3 4096 200000
  gather_from_packages "$pool" png png_pkg 3 8192 2500000
  gather_from_packages "$pool" gif gif_pkg 3 4096 2500000
  gather_from_packages "$pool" pdf pdf_pkg 3 8192 2500000
  gather_from_packages "$pool" ttf ttf 3 8192 2500000
}
