#!/usr/bin/env bash
# Rebuilds builder-extras/: movies of the real builder with a preloader, a navigation bar, slide
# texts with shadows (Latin and Chinese), a slide sound and a movie sound, in three variants (loop
# on with a 320 x 240 stage, loop off with 320 x 200, loop on with the video's 540 x 540), and
# Ruffle's pictures at stage size of three frames of each: the preloader, a slide with its texts
# and the bar, and a frame of the transition. The player's test BuilderExtrasMovies builds the
# movies and picks the frames.
# Slow (some seconds a movie); CI does not run it. Run from a build that has test_swfplayer:
#   tests/data/swfplayer/refresh_builder_extras.sh [BUILD_DIR]
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
source "$root/tests/support/ruffle_frame.sh"
ruffle=$(ruffle_frame_path "$root")
out=$here/builder-extras
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cmake --build "$build" --target test_swfplayer
mkdir -p "$build/test-tmp"
QUILLO_BUILDER_EXTRAS_OUT=$work "$build/tests/platform/swfplayer/test_swfplayer" \
  --gtest_filter='BuilderExtrasMovies.*' >/dev/null
rm -rf "$out" && mkdir -p "$out"
cp "$work/frames.txt" "$out/"
while read -r name frames; do
  [ -n "$name" ] || continue
  cp "$work/$name.swf" "$out/"
  # the stage size from the header, so one picture pixel is one stage pixel
  read -r w h < <(/usr/bin/python3 -c '
import sys, yaswfp.swfparser as p
h = p.parsefile(sys.argv[1]).header
x0, x1, y0, y1 = h.FrameSize
print((x1 - x0) // 20, (y1 - y0) // 20)' "$out/$name.swf")
  "$ruffle" "$out/$name.swf" "$frames" "$work/${name}_%d.png" "$w" "$h"
  for f in ${frames//,/ }; do
    convert "$work/${name}_$f.png" -strip "$out/${name}_$f.png"
  done
done < "$out/frames.txt"
"$build/tests/platform/swfplayer/test_swfplayer" --gtest_filter='BuilderExtrasMovies.*:Sets/Conformance.*'
