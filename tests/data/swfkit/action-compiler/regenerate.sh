#!/usr/bin/env bash
# Renders the action-compiler movies in Ruffle and keeps their frames as reference PNGs.
# The movies are written by the test ActionCompilerMovie.DemoMovieIsWrittenAndReadable:
#   demo      a controller clip whose compiled scripts send one clip to its "slide3_sound_off"
#             frame through with(eval(...)) (green square), another to "PauseFrame" by a method
#             call (blue square), leave a third alone (red square) and scale a 100-pixel bar to
#             25 pixels.
#   next      the "next" button script of a looping movie on slide 1 of 3: Slide_2 (green square),
#             _root.curSlide 2 (bar of 20 pixels).
#   previous  the "previous" button script on slide 1 of 3: wraps to Slide_3 (blue square),
#             _root.curSlide stays 1 (bar of 10 pixels).
# Usage: regenerate.sh (render, replace the references) or regenerate.sh --check (render, compare).
# BUILD (default: build in the worktree) must hold a configured build; RUFFLE_FRAME overrides the
# renderer's path. CI does not run this; Ruffle is slow to start.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../../../.." && pwd)
build=${BUILD:-$root/build}
source "$root/tests/support/ruffle_frame.sh"
ruffle=$(ruffle_frame_path "$root")
cmake --build "$build" --target test_swfkit >/dev/null
mkdir -p "$build/test-tmp"
(cd "$build" && tests/platform/swfkit/test_swfkit --gtest_filter='ActionCompilerMovie.DemoMovieIsWrittenAndReadable' >/dev/null)
status=0
for movie in demo next previous; do
  swf=$build/test-tmp/action-compiler-$movie.swf
  reference=$here/$movie-frame0.png
  if [ "${1:-}" = --check ]; then
    out=$(mktemp --suffix=.png)
    "$ruffle" "$swf" 0 "$out" 160 100
    differing=$(compare -metric AE "$reference" "$out" null: 2>&1 || true)
    rm -f "$out"
    echo "$movie: $differing pixels differ from the reference"
    [ "$differing" = 0 ] || status=1
  else
    "$ruffle" "$swf" 0 "$reference" 160 100
    echo "wrote $reference"
  fi
done
exit $status
