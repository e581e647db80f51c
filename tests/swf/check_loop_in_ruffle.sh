#!/usr/bin/env bash
# Plays the movie of RealSlideListTest (three slides of 2 s, transitions of 1 s, 9 s in all,
# looping) in Ruffle with its scripts and takes pictures at 1 s, 4 s, 7 s, 10 s and 10.5 s.
# The movie plays from slide 1 through slides 2 and 3 and loops back: the pictures at 1 s and
# 10 s both show slide 1 (red), at 4 s slide 2 (blue), at 7 s slide 3 (green), and the one at
# 10.5 s differs from the one at 10 s (it is still playing). Prints the mean colour of each and
# exits nonzero when one is off. Slow; CI does not run it.
#
#   tests/swf/check_loop_in_ruffle.sh [BUILD_DIR]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=${1:-$root/build}
tools=${RUFFLE_FRAME_DIR:-/work/shared/tools/ruffle-frame}
cache=${RUFFLE_FRAME_CACHE:-$HOME/.cache/ruffle-frame}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
QUILLO_LOOP_SWF=$work/movie.swf "$build/tests/swf/test_swf" --gtest_filter='RealSlideListTest.*' >/dev/null
# Run once so that the cache of Chromium and Ruffle is there.
"$tools/ruffle-frame" "$work/movie.swf" 0 "$work/warm.png" >/dev/null
cp "$tools/page.html" "$work/page.html"
ln -s "$cache/node_modules/@ruffle-rs/ruffle" "$work/ruffle"
for ms in 1000 4000 7000 10000 10500; do
  NODE_PATH="$cache/node_modules" node "$tools/shot.js" "$work" 540 540 "$ms" movie.swf "$work/t$ms.png"
done
hue() { convert "$1" -scale 1x1\! -format '%[fx:int(255*r)] %[fx:int(255*g)] %[fx:int(255*b)]' info:; }
dominant() { read -r r g b <<<"$(hue "$1")"; if [ "$r" -gt "$g" ] && [ "$r" -gt "$b" ]; then echo red;
  elif [ "$b" -gt "$r" ] && [ "$b" -gt "$g" ]; then echo blue; elif [ "$g" -gt "$r" ]; then echo green; else echo other; fi; }
fail=0
for pair in 1000:red 4000:blue 7000:green 10000:red; do
  ms=${pair%%:*} want=${pair##*:} got=$(dominant "$work/t$ms.png")
  echo "$ms ms: $got ($(hue "$work/t$ms.png"))"
  [ "$got" = "$want" ] || { echo "  expected $want"; fail=1; }
done
diff=$(compare -metric AE "$work/t10000.png" "$work/t10500.png" null: 2>&1 || true)
echo "pixels changed between 10 s and 10.5 s: $diff"
[ "${diff%% *}" != 0 ] || { echo "  the movie stopped"; fail=1; }
exit $fail
