#!/usr/bin/env bash
# Copies the movie builder's transition reference set into builder-transitions/: the 43 two-slide
# movies as the builder's test writes them and the builder's reference pictures of them
# (tests/data/swf/transitions, made by Ruffle at 108 x 108). Run from a build that has test_swf:
#   tests/data/swfplayer/refresh_builder_transitions.sh [BUILD_DIR]
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../../.." && pwd)
build=${1:-$root/build}
out=$here/builder-transitions
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
QUILLO_TRANSITION_SWF_DIR=$work "$build/tests/swf/test_swf" \
  --gtest_filter='SequencingTest.EveryTransitionRowPlacesItsClipsBetweenTheSlides' >/dev/null
rm -rf "$out" && mkdir -p "$out"
: > "$out/frames.txt"
for swf in "$work"/row*.swf; do
  row=$(basename "$swf" .swf)
  cp "$swf" "$out/"
  frames=
  for png in "$root/tests/data/swf/transitions/${row}"_f*.png; do
    f=$(basename "$png" .png); f=${f##*_f}
    cp "$png" "$out/${row}_$f.png"
    frames=${frames:+$frames,}$f
  done
  echo "$row $frames" >> "$out/frames.txt"
done
