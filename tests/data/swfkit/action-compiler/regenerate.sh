#!/usr/bin/env bash
# Renders the action-compiler demo movie in Ruffle and keeps its frame as demo-frame0.png.
# The movie is written by the test ActionCompilerMovie.DemoMovieIsWrittenAndReadable: a
# controller clip whose compiled scripts send one clip to its "slide3_sound_off" frame through
# with(eval(...)) (green square), another to "PauseFrame" by a method call (blue square), leave a
# third alone (red square) and scale a 100-pixel bar to 25 pixels.
#   regenerate.sh          render and replace the reference frame
#   regenerate.sh --check  render and compare with the reference frame
# BUILD (default: build in the worktree) must hold a configured build; RUFFLE_FRAME overrides the
# renderer's path. CI does not run this; Ruffle is slow to start.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../../../.." && pwd)
build=${BUILD:-$root/build}
ruffle=${RUFFLE_FRAME:-/work/shared/tools/ruffle-frame/ruffle-frame}
cmake --build "$build" --target test_swfkit >/dev/null
mkdir -p "$build/test-tmp"
(cd "$build" && tests/platform/swfkit/test_swfkit --gtest_filter='ActionCompilerMovie.DemoMovieIsWrittenAndReadable' >/dev/null)
movie=$build/test-tmp/action-compiler-demo.swf
if [ "${1:-}" = --check ]; then
  out=$(mktemp --suffix=.png)
  trap 'rm -f "$out"' EXIT
  "$ruffle" "$movie" 0 "$out" 160 100
  differing=$(compare -metric AE "$here/demo-frame0.png" "$out" null: 2>&1 || true)
  echo "pixels that differ from the reference: $differing"
  [ "$differing" = 0 ]
else
  "$ruffle" "$movie" 0 "$here/demo-frame0.png" 160 100
  echo "wrote $here/demo-frame0.png"
fi
