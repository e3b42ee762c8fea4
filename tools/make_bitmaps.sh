#!/usr/bin/env bash
# Makes the guide pictures of the Windows build: bitmap resources 197-208
# in resources/pictures/bmp, from the PNGs in resources/pictures (which
# tools/make_pictures.sh renders). The resource script of the Win32 window
# (src/platform/win32/orlant.rc) carries them as BITMAP resources.
#
# 197 and 205 keep 24-bit colour; the others are reduced to 16 colours
# (4 bits per pixel), undithered so the drawings' flat areas stay flat.
# BMP files hold no time stamps: the same PNGs give the same bytes.
# Needs ImageMagick (convert, identify). Run it after make_pictures.sh.
set -euo pipefail
cd "$(dirname "$0")/.."

pictures=resources/pictures
out=$pictures/bmp
mkdir -p "$out"
for tool in convert identify; do
  command -v "$tool" >/dev/null || { echo "make_bitmaps: $tool is missing" >&2; exit 1; }
done

for id in 197 199 200 201 202 204 205 206 208; do
  case $id in
    197|205) convert "$pictures/$id.png" -alpha off -type TrueColor "BMP3:$out/$id.bmp" ;;
    *) convert "$pictures/$id.png" -alpha off +dither -colors 16 -type Palette "BMP3:$out/$id.bmp" ;;
  esac
  size=$(identify -format '%wx%h' "$out/$id.bmp")
  [ "$size" = 87x68 ] || { echo "make_bitmaps: $id.bmp is $size, not 87x68" >&2; exit 1; }
done
echo "make_bitmaps: wrote 9 bitmaps to $out"
