#!/usr/bin/env bash
# Copies the SWF kit's gallery into kit-gallery/: the movies as the kit's gallery test writes
# them and the kit's reference pictures made from those movies by Ruffle (tests/data/swfkit).
# The player's conformance test then plays the same movies. Run from a build that has test_swfkit:
#   tests/data/swfplayer/refresh_kit_gallery.sh [BUILD_DIR]
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../../.." && pwd)
build=${1:-$root/build}
out=$here/kit-gallery
rm -rf "$out" && mkdir -p "$out"
SWFKIT_GALLERY_OUT=$out "$build/tests/platform/swfkit/test_swfkit" --gtest_filter='SwfKitGallery.*' >/dev/null
: > "$out/frames.txt"
for swf in "$out"/*.swf; do
  name=$(basename "$swf" .swf)
  frames=$(ls "$root/tests/data/swfkit/${name}"_*.png 2>/dev/null | sed -E 's/.*_([0-9]+)\.png$/\1/' | sort -n | paste -sd, -)
  [ -n "$frames" ] || { rm "$swf"; continue; }
  cp "$root/tests/data/swfkit/${name}"_*.png "$out/"
  echo "$name $frames" >> "$out/frames.txt"
done
