#!/usr/bin/env bash
# Draws the slide list toolbar's button images with ImageMagick: five 16 x 16 images side by side
# (Add, Remove, Move up, Move down, Shuffle), in colour for the normal and hot states and in
# light gray for the disabled state. Run it again after changing a drawing; the PNGs are kept in
# the repository so that the build needs no ImageMagick.
set -euo pipefail
cd "$(dirname "$0")"

add=(-fill '#2f9e44' -stroke '#1b6e2c' -strokewidth 1 -draw 'rectangle 6,1 9,14' -draw 'rectangle 1,6 14,9'
     -stroke none -draw 'rectangle 7,2 8,13' -draw 'rectangle 2,7 13,8')
remove=(-stroke '#c92a2a' -strokewidth 3 -draw 'line 3,3 12,12' -draw 'line 12,3 3,12')
up=(-fill '#1c64c8' -stroke '#12448c' -strokewidth 1 -draw 'polygon 7.5,1 14,8 10,8 10,14 5,14 5,8 1,8')
down=(-fill '#1c64c8' -stroke '#12448c' -strokewidth 1 -draw 'polygon 7.5,14 14,7 10,7 10,1 5,1 5,7 1,7')
shuffle=(-fill none -stroke '#e8590c' -strokewidth 2 -draw "path 'M 1,4 C 7,4 7,11 12,11'"
         -draw "path 'M 1,11 C 7,11 7,4 12,4'" -fill '#e8590c' -stroke none
         -draw 'polygon 11,1 15,4 11,7' -draw 'polygon 11,8 15,11 11,14')

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
convert -size 16x16 xc:none "${add[@]}" "PNG32:$tmp/1.png"
convert -size 16x16 xc:none "${remove[@]}" "PNG32:$tmp/2.png"
convert -size 16x16 xc:none "${up[@]}" "PNG32:$tmp/3.png"
convert -size 16x16 xc:none "${down[@]}" "PNG32:$tmp/4.png"
convert -size 16x16 xc:none "${shuffle[@]}" "PNG32:$tmp/5.png"
convert "$tmp"/{1,2,3,4,5}.png +append -strip PNG32:toolbar.png
convert toolbar.png -colorspace Gray -channel RGB -fill white -colorize 55% +channel -colorspace sRGB -strip PNG32:toolbar-disabled.png
