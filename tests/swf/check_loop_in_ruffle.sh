#!/usr/bin/env bash
# Plays the movie of RealSlideListTest (three slides of 2 s, transitions of 1 s, 9 s in all,
# looping) in Ruffle with its scripts and takes pictures at 1 s (slide 1, red), 4 s (slide 2,
# blue), 7 s (slide 3, green), then after the loop back to slide 1 at 12.5 s (slide 2 again,
# blue) and 13.0 s (still playing: differs from 12.5 s). Prints the mean colour of each and exits
# nonzero when one is off. Slow; CI does not run it.
#
# Ruffle 0.6.0 keeps a stale object on a rewinding goto when the target frame places another
# character at an occupied depth (Flash clears the timeline's objects on a rewind). Right after
# the loop it therefore still shows slide 3's transition clip at the photo's depth, moved as
# slide 1's photo would be (the picture at 10 s, printed for information); from slide 1's
# outgoing transition on, the pictures are right again.
#
#   tests/swf/check_loop_in_ruffle.sh [BUILD_DIR]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=${1:-$root/build}
source "$root/tests/support/ruffle_frame.sh"
tools=${RUFFLE_FRAME_DIR:-$(dirname "$(ruffle_frame_path "$root")")}
cache=${RUFFLE_FRAME_CACHE:-$HOME/.cache/ruffle-frame}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
QUILLO_LOOP_SWF=$work/movie.swf "$build/tests/swf/test_swf" --gtest_filter='RealSlideListTest.*' >/dev/null
# Run once so that the cache of Chromium and Ruffle is there.
"$tools/ruffle-frame" "$work/movie.swf" 0 "$work/warm.png" >/dev/null
cp "$tools/page.html" "$work/page.html"
ln -s "$cache/node_modules/@ruffle-rs/ruffle" "$work/ruffle"
for ms in 1000 4000 7000 10000 12500 13000; do
  NODE_PATH="$cache/node_modules" node "$tools/shot.js" "$work" 540 540 "$ms" movie.swf "$work/t$ms.png"
done
hue() { convert "$1" -scale 1x1\! -format '%[fx:int(255*r)] %[fx:int(255*g)] %[fx:int(255*b)]' info:; }
dominant() { read -r r g b <<<"$(hue "$1")"; if [ "$r" -gt "$g" ] && [ "$r" -gt "$b" ]; then echo red;
  elif [ "$b" -gt "$r" ] && [ "$b" -gt "$g" ]; then echo blue; elif [ "$g" -gt "$r" ]; then echo green; else echo other; fi; }
fail=0
for pair in 1000:red 4000:blue 7000:green 12500:blue; do
  ms=${pair%%:*} want=${pair##*:} got=$(dominant "$work/t$ms.png")
  echo "$ms ms: $got ($(hue "$work/t$ms.png"))"
  [ "$got" = "$want" ] || { echo "  expected $want"; fail=1; }
done
echo "10000 ms (right after the loop): $(dominant "$work/t10000.png") ($(hue "$work/t10000.png"))"
diff=$(compare -metric AE "$work/t12500.png" "$work/t13000.png" null: 2>&1 || true)
echo "pixels changed between 12.5 s and 13 s: $diff"
[ "${diff%% *}" != 0 ] || { echo "  the movie stopped"; fail=1; }
exit $fail
