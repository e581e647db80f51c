#!/usr/bin/env bash
# Renders the reference PNGs of the conformance movies with Ruffle (an independent Flash player)
# through the shared ruffle-frame tool. Slow (headless Chromium); run after make_movies.py.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/../../support/ruffle_frame.sh"
tool=$(ruffle_frame_path "$(cd "$here/../../.." && pwd)")
cd "$here/conformance"
while read -r name frames; do
  [ -n "$name" ] || continue
  "$tool" "$name.swf" "$frames" "$PWD/${name}_%d.png" 240 240
  # one frame: the tool writes the path as given
  if [ -f "$PWD/${name}_%d.png" ]; then mv "$PWD/${name}_%d.png" "$PWD/${name}_${frames}.png"; fi
done < frames.txt
