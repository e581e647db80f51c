#!/usr/bin/env bash
# The comparison run: the ffmpeg command that makes the slideshow our program makes of the
# reference movie, from the same full-size photos.
#
# What is the same: 540 x 540 frames at 25 fps on a white stage; each photo shown 1 s with the
# pan/zoom of the slide list's presets in turn (zoom in, left to right, zoom out, top to bottom,
# right to left: the photo scaled to fit or to cover the stage, keys as our presets make them,
# interpolated linearly frame by frame), then a 1 s transition in which the outgoing photo holds
# its end key and the incoming one its start key; five photos make 5 + 4 = 9 s (225 frames).
# Transitions where xfade has them: fade in -> fade, push left -> slideleft, wipe down ->
# wipedown. Each photo is decoded once at full size and scaled once to 1.5 times the largest
# size shown (as our SWF kit stores it).
#
# Two graphs (SLIDESHOW_GRAPH):
#   zoompan  (the default) what a user writes: per photo scale, pad to a white square that holds
#            every view of the pan/zoom, zoompan with the keys as zoom and position expressions;
#            xfade between the photos.
#   overlay  per frame, the photo scaled to its key (scale with eval=frame) and overlaid on a white
#            stage at its key's position; xfade between the photos. Slower than zoompan, but it
#            places the photo exactly where the keys say, where zoompan's view moves in whole
#            pixels of the padded photo.
#
# The encoder and the output format follow "--" (default: MPEG-4 Part 2 with ffmpeg's mpeg4
# encoder at -q:v 3); the benchmark passes its settings there, and measures the quality of what
# it gets against this same graph's lossless frames in the run.
#
# What still differs: the horizontal checkerboard has no xfade counterpart (a plain fade stands
# in); our fade-in raises the incoming photo's opacity as t^2, xfade's fade crosses linearly;
# ffmpeg places photos at whole pixels (we draw at twentieths of a pixel, anti-aliased); its
# scaler is bicubic where our renderer filters bilinearly from a DCT-reduced decode.
#
# Usage: ffmpeg_slideshow.sh [--print] <output> [<photo>...] [-- <output options>...]
#   No photos: three generated ones (made once beside the output).
#   --print: write the ffmpeg command's arguments, each ended by a NUL byte, instead of running
#   it, so that the caller can run ffmpeg as a process of its own and time it from outside.
# FFMPEG_THREADS=1 in the environment runs ffmpeg's decoders, filters and encoder on one thread.
set -euo pipefail
print=0
if [ "${1:-}" = --print ]; then
  print=1
  shift
fi
out=${1:?output file}
shift
photos=()
while [ $# -gt 0 ] && [ "$1" != -- ]; do
  photos+=("$1")
  shift
done
[ "${1:-}" = -- ] && shift
encode=("$@")
[ ${#encode[@]} -gt 0 ] || encode=(-c:v mpeg4 -q:v 3)
work=$(dirname "$out")
mkdir -p "$work"

if [ ${#photos[@]} -eq 0 ]; then
  # Three 1080x1080 test pictures (made once; not timed).
  sources=("testsrc2=s=1080x1080" "mandelbrot=s=1080x1080" "smptehdbars=s=1080x1080")
  for i in 0 1 2; do
    [ -f "$work/photo$i.jpg" ] || ffmpeg -v error -y -f lavfi -i "${sources[$i]}" -frames:v 1 "$work/photo$i.jpg"
    photos+=("$work/photo$i.jpg")
  done
fi
n=${#photos[@]}
fps=25
side=540
show=$fps    # frames each photo is shown with its pan/zoom
fade=$fps    # frames of each transition
transitions=(fade slideleft fade wipedown)
graphKind=${SLIDESHOW_GRAPH:-zoompan}

# FFMPEG_THREADS=1: every decoder, the filter graph and the encoder on one thread.
one=()
global=()
if [ "${FFMPEG_THREADS:-}" = 1 ]; then
  one=(-threads 1)
  global=(-filter_complex_threads 1 -filter_threads 1)
fi

# The keys of preset k for a w x h photo: "s0 x0 y0 s1 x1 y1" (scale in percent, as our
# description writes it, and the top-left corner on the stage).
keys() {
  awk -v k="$1" -v w="$2" -v h="$3" -v S=$side 'BEGIN {
    fit = int(100 * (S / w < S / h ? S / w : S / h) + 0.5)
    cover = int(100 * (S / w > S / h ? S / w : S / h) + 0.5)
    zoom = int(fit * 108 / 100 + 0.5)
    if (k == 0 || k == 2) {
      a = fit; b = zoom
      ax = int((S - w * a / 100) / 2); ay = int((S - h * a / 100) / 2)
      bx = int((S - w * b / 100) / 2); by = int((S - h * b / 100) / 2)
      if (k == 0) print a, ax, ay, b, bx, by; else print b, bx, by, a, ax, ay
    } else if (k == 1 || k == 4) {
      x = int(S - w * cover / 100); y = int((S - h * cover / 100) / 2)
      if (k == 1) print cover, x, y, cover, 0, y; else print cover, 0, y, cover, x, y
    } else {
      x = int((S - w * fit / 100) / 2); y = int(S - h * fit / 100)
      print fit, x, 0, fit, x, y
    }
  }'
}

# The zoompan form of two keys for a w x h photo shown at most at `big` percent: the stage's view
# of the photo at key k is the square of 54000/s_k photo pixels at (-100 x_k/s_k, -100 y_k/s_k).
# Prints "W H C ox oy L T D": the photo scaled to W x H, padded into a white C x C square at
# (ox, oy), where C holds the photo and both views: the square of D photo pixels at (L, T).
square() {
  awk -v w="$1" -v h="$2" -v s0="$3" -v x0="$4" -v y0="$5" -v s1="$6" -v x1="$7" -v y1="$8" \
      -v big="$9" -v S=$side 'function min(a, b) { return a < b ? a : b }
    function max(a, b) { return a > b ? a : b }
    BEGIN {
      l0 = -100 * x0 / s0; t0 = -100 * y0 / s0; v0 = 100 * S / s0
      l1 = -100 * x1 / s1; t1 = -100 * y1 / s1; v1 = 100 * S / s1
      L = min(0, min(l0, l1)); T = min(0, min(t0, t1))
      R = max(w, max(l0 + v0, l1 + v1)); B = max(h, max(t0 + v0, t1 + v1))
      D = max(R - L, B - T)
      f = big / 100
      C = 2 * int(D * f / 2 + 0.5)
      printf "%d %d %d %d %d %.3f %.3f %.3f\n", 2 * int(w * f / 2 + 0.5), 2 * int(h * f / 2 + 0.5), C, int(-L * f), int(-T * f), L, T, D
    }'
}

inputs=()
graph=""
for ((i = 0; i < n; i++)); do
  read -r w h < <(ffprobe -v error -select_streams v:0 -show_entries stream=width,height -of csv=p=0 "${photos[$i]}" | tr ',' ' ')
  read -r s0 x0 y0 s1 x1 y1 < <(keys $((i % 5)) "$w" "$h")
  before=0
  ((i > 0)) && before=$fade
  after=0
  ((i < n - 1)) && after=$fade
  frames=$((before + show + after))
  big=$(( (s0 > s1 ? s0 : s1) * 3 / 2 ))
  inputs+=("${one[@]}" -i "${photos[$i]}")
  if [ "$graphKind" = overlay ]; then
    # p: 0 before the photo's own second, 1 after it, linear in between.
    p="clip((n-$before)/$((show - 1)),0,1)"
    graph+="[$i]scale=w='trunc(iw*$big/200)*2':h='trunc(ih*$big/200)*2',loop=loop=$((frames - 1)):size=1,"
    graph+="setpts=N/($fps*TB),fps=$fps,"
    graph+="scale=eval=frame:w='trunc($w*($s0+($s1-$s0)*$p)/100)':h='trunc($h*($s0+($s1-$s0)*$p)/100)'[p$i];"
    graph+="color=white:s=${side}x${side}:r=$fps:d=$((frames))[bg$i];"
    graph+="[bg$i][p$i]overlay=eval=frame:x='$x0+($x1-$x0)*$p':y='$y0+($y1-$y0)*$p':shortest=1,format=yuv420p[s$i];"
  else
    read -r W H C ox oy L T D < <(square "$w" "$h" "$s0" "$x0" "$y0" "$s1" "$x1" "$y1" "$big")
    f=$(awk -v b="$big" 'BEGIN { printf "%.4f", b / 100 }')
    p="clip((on-$before)/$((show - 1)),0,1)"
    s="($s0+($s1-$s0)*$p)"
    graph+="[$i]scale=$W:$H,pad=$C:$C:$ox:$oy:white,"
    graph+="zoompan=z='$D*$s/$((100 * side))':"
    graph+="x='(-100*($x0+($x1-$x0)*$p)/$s-($L))*$f':y='(-100*($y0+($y1-$y0)*$p)/$s-($T))*$f':"
    graph+="d=$frames:s=${side}x${side}:fps=$fps,format=yuv420p[s$i];"
  fi
done
last="s0"
offset=0
for ((i = 1; i < n; i++)); do
  # the transition starts after the slide before has shown its own second
  offset=$((offset + show + (i > 1 ? fade : 0)))
  seconds=$(awk -v f=$offset -v r=$fps 'BEGIN { printf "%.2f", f / r }')
  graph+="[$last][s$i]xfade=transition=${transitions[$(((i - 1) % 4))]}:duration=1:offset=$seconds[x$i];"
  last="x$i"
done
graph+="[$last]format=yuv420p[v]"
total=$((n * show + (n - 1) * fade))

command=(ffmpeg -v error -nostdin -y "${global[@]}" "${inputs[@]}" -filter_complex "$graph" -map "[v]"
  -frames:v $total -r $fps "${encode[@]}" "${one[@]}" "$out")
if [ $print = 1 ]; then
  printf '%s\0' "${command[@]}"
else
  exec "${command[@]}"
fi
