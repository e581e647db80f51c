#!/usr/bin/env bash
# Regenerates the reference pictures of the transitions under tests/data/swf/transitions.
#
# For each of the 43 transition rows the builder test writes a two-slide movie (540 x 540,
# 25 fps, slides of 1 s, a transition of 1 s, no loop): slide 1 is a red photo, slide 2 a blue
# one. Ruffle (../shared/tools/ruffle-frame) renders main-timeline frames 25, 37 and 49 (the
# first, middle and last frame of the transition) and ImageMagick keeps them at 108 x 108 in 64 colours as
# rowNN_fFF.png. rows.txt names the transition of each row. Slow (minutes); CI does not run it.
#
#   tests/swf/make_transition_pngs.sh [BUILD_DIR]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=${1:-$root/build}
source "$root/tests/support/ruffle_frame.sh"
ruffle=$(ruffle_frame_path "$root")
out=$root/tests/data/swf/transitions
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

QUILLO_TRANSITION_SWF_DIR=$work/swf "$build/tests/swf/test_swf" \
  --gtest_filter='SequencingTest.EveryTransitionRowPlacesItsClipsBetweenTheSlides' >/dev/null
mkdir -p "$out"
rm -f "$out"/row*.png
cp "$work/swf/rows.txt" "$out/rows.txt"
for swf in "$work"/swf/row*.swf; do
  row=$(basename "$swf" .swf)
  "$ruffle" "$swf" 25,37,49 "$work/${row}_f%d.png"
  for f in 25 37 49; do
    convert "$work/${row}_f$f.png" -resize 108x108 -strip -colors 64 "PNG8:$out/${row}_f$f.png"
  done
done
echo "wrote $(ls "$out"/row*.png | wc -l) pictures to $out"
