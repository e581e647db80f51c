#!/usr/bin/env bash
# Regenerates the pictures under tests/data/swf/extras that MovieExtrasRender checks: the
# render test builds its movie (a preloader, a navigation bar, slide texts with shadows, a slide
# sound and a movie sound), Ruffle (../shared/tools/ruffle-frame) renders the preloader's frame
# and a frame of the first slide, and the test is run again on the new pictures. Slow (seconds
# to a minute); CI does not run it.
#
#   tests/swf/make_extras_pngs.sh [BUILD_DIR]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
source "$root/tests/support/ruffle_frame.sh"
ruffle=$(ruffle_frame_path "$root")
out=$root/tests/data/swf/extras
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cmake --build "$build" --target test_swf
mkdir -p "$build/test-tmp" "$out"
# The picture checks may fail here against out-of-date pictures; only the movie is wanted.
QUILLO_EXTRAS_SWF_DIR=$work "$build/tests/swf/test_swf" \
  --gtest_filter='MovieExtrasRender.*' >/dev/null || true
[ -s "$work/extras.swf" ] || { echo "the render test wrote no movie" >&2; exit 1; }
read -r preloader slide < "$work/frames.txt"
"$ruffle" "$work/extras.swf" "$preloader,$slide" "$work/f%d.png" 320 272
convert "$work/f$preloader.png" -strip "$out/preloader.png"
convert "$work/f$slide.png" -strip "$out/slide.png"
"$build/tests/swf/test_swf" --gtest_filter='MovieExtrasRender.*'
