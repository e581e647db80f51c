#!/usr/bin/env bash
# Regenerates ruffle_text.png, the picture that GlyphFontWriterRender compares with FreeType's
# rendering: the render test builds its SWF (FDB fonts drawn through the SWF kit), Ruffle renders
# it, and the test is run again against the new picture. Slow (headless Chromium); CI never runs
# it. Usage: tests/data/fonts/make_ruffle_reference.sh [BUILD_DIR]
#   RUFFLE_FRAME: the ruffle-frame tool (default ../shared/tools/ruffle-frame/ruffle-frame beside
#   the repository)
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
source "$root/tests/support/ruffle_frame.sh"
ruffle=$(ruffle_frame_path "$root")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cmake --build "$build" --target test_swf
mkdir -p "$build/test-tmp"
# The comparison may fail here against an out-of-date picture; only the SWF is wanted.
QUILLO_RENDER_SWF="$work/text.swf" "$build/tests/swf/test_swf" \
  --gtest_filter='GlyphFontWriterRender.RufflesPictureMatchesFreeType' >/dev/null || true
[ -s "$work/text.swf" ] || { echo "the render test wrote no SWF" >&2; exit 1; }
"$ruffle" "$work/text.swf" 0 "$work/text.png" 360 110
# Keep the picture small: 8-bit grey is all the comparison reads.
convert "$work/text.png" -colorspace Gray -depth 8 -strip -define png:color-type=0 "$here/ruffle_text.png"
"$build/tests/swf/test_swf" --gtest_filter='GlyphFontWriterRender.*'
