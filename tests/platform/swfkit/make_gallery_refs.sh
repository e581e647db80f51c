#!/usr/bin/env bash
# Renders the SWF kit's gallery movies with Ruffle (an independent Flash player) into the
# reference pictures under tests/data/swfkit. Run from the repository root after a build:
#   tests/platform/swfkit/make_gallery_refs.sh [BUILD_DIR]
# Slow (headless Chromium); CI does not run it. The gallery test checks the movies' structure.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)
build=${1:-$root/build}
source "$root/tests/support/ruffle_frame.sh"
ruffle=$(ruffle_frame_path "$root")
out=$root/tests/data/swfkit
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir -p "$out"
SWFKIT_GALLERY_OUT=$work "$build/tests/platform/swfkit/test_swfkit" --gtest_filter='SwfKitGallery.*' >/dev/null

# movie: main-timeline frames to render (0-based)
declare -A frames=([shapes]=0 [bitmaps]=0,4 [mask]=0 [clip]=2 [button]=0 [text]=0 [script]=0 [panzoom]=0,4,6,8)
for movie in "${!frames[@]}"; do
  list=${frames[$movie]}
  if [[ $list == *,* ]]; then
    "$ruffle" "$work/$movie.swf" "$list" "$out/${movie}_%d.png" 160 120
  else
    "$ruffle" "$work/$movie.swf" "$list" "$out/${movie}_$list.png" 160 120
  fi
done
echo "reference pictures in $out"
