#!/usr/bin/env bash
# Draws the main toolbar's bitmap and the program's icons with ImageMagick (res/toolbar.bmp,
# res/icons/quillo-*.png). The toolbar bitmap holds three 24 x 24 images side by side on magenta,
# which the program makes transparent; shapes are drawn without antialiasing so that no edge
# pixel is tinted by the magenta.
set -euo pipefail
cd "$(dirname "$0")/../res"

convert -size 72x24 xc:'#FF00FF' +antialias \
  -fill '#FFFFFF' -stroke '#3A5F8F' -strokewidth 1 -draw 'rectangle 1,3 19,19' \
  -stroke none -fill '#9CCBF0' -draw 'rectangle 3,5 17,12' \
  -fill '#4C9A3C' -draw 'polygon 3,17 8,10 12,15 14,12 17,17' \
  -fill '#F3C623' -draw 'circle 14,7 15,8' \
  -fill '#2E9E41' -draw 'circle 18,18 23,18' \
  -fill '#FFFFFF' -draw 'rectangle 17,15 19,21' -draw 'rectangle 15,17 21,19' \
  -fill '#2F6FD0' -draw 'circle 36,12 46,12' \
  -fill '#FFFFFF' -draw 'polygon 33,7 33,17 41,12' \
  -fill '#D9481C' -draw 'roundrectangle 50,3 70,18 2,2' \
  -fill '#FFFFFF' -draw 'rectangle 52,5 53,6' -draw 'rectangle 52,9 53,10' -draw 'rectangle 52,13 53,14' \
  -draw 'rectangle 67,5 68,6' -draw 'rectangle 67,9 68,10' -draw 'rectangle 67,13 68,14' \
  -draw 'polygon 57,6 57,15 64,10' \
  -fill '#2E9E41' -draw 'polygon 56,19 64,19 60,23' \
  -type TrueColor BMP3:toolbar.bmp

for size in 48 128; do
  convert -size 128x128 xc:none \
    -fill '#D9481C' -draw 'roundrectangle 8,16 120,112 14,14' \
    -fill '#FFFFFF' -draw 'rectangle 18,24 28,34' -draw 'rectangle 18,48 28,58' -draw 'rectangle 18,72 28,82' -draw 'rectangle 18,94 28,104' \
    -draw 'rectangle 100,24 110,34' -draw 'rectangle 100,48 110,58' -draw 'rectangle 100,72 110,82' -draw 'rectangle 100,94 110,104' \
    -fill '#FFF4E0' -draw 'rectangle 36,26 92,102' \
    -fill '#D9481C' -draw 'polygon 52,44 52,84 84,64' \
    -resize ${size}x${size} icons/quillo-${size}.png
done
