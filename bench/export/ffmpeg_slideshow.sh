#!/usr/bin/env bash
# The comparison run: ffmpeg makes the slideshow that our export makes of the reference movie,
# from the same full-size photos, and prints how long that took.
#
# What is the same: 540 x 540 frames at 25 fps on a white stage; each photo shown 1 s with the
# pan/zoom of the slide list's presets in turn (zoom in, left to right, zoom out, top to bottom,
# right to left: the photo scaled to fit or to cover the stage, keys as our presets make them,
# interpolated linearly frame by frame), then a 1 s transition in which the outgoing photo holds
# its end key and the incoming one its start key; five photos make 5 + 4 = 9 s (225 frames).
# Transitions where xfade has them: fade in -> fade, push left -> slideleft, wipe down ->
# wipedown. Each photo is decoded once at full size and scaled once to 1.5 times the largest
# size shown (as our SWF kit stores it); each frame scales that to its key and places it.
# MPEG-4 Part 2 with ffmpeg's mpeg4 encoder at -q:v 3 (FFMPEG_QUALITY overrides it): on the
# benchmark's photos its output measures 37.2 dB PSNR (Y 36.0) against ffmpeg's own lossless
# frames of the same graph, where our xvid output measures about 37.7 dB against our rendered
# frames (-q:v 2: 37.6 dB, 4: 36.9 dB).
#
# What still differs: the horizontal checkerboard has no xfade counterpart (a plain fade stands
# in); our fade-in raises the incoming photo's opacity as t^2, xfade's fade crosses linearly;
# ffmpeg places photos at whole pixels (we draw at twentieths of a pixel, anti-aliased); its
# scaler is bicubic where our renderer filters bilinearly from a DCT-reduced decode.
#
# Usage: ffmpeg_slideshow.sh <work folder> <photo>...   (no photos: three generated ones)
# FFMPEG_THREADS=1 in the environment runs ffmpeg's decoders, filters and encoder on one thread.
set -euo pipefail
work=${1:?work folder}
shift
mkdir -p "$work"

photos=("$@")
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
  # p: 0 before the photo's own second, 1 after it, linear in between.
  p="clip((n-$before)/$((show - 1)),0,1)"
  big=$(( (s0 > s1 ? s0 : s1) * 3 / 2 ))
  inputs+=("${one[@]}" -i "${photos[$i]}")
  graph+="[$i]scale=w='trunc(iw*$big/200)*2':h='trunc(ih*$big/200)*2',loop=loop=$((frames - 1)):size=1,"
  graph+="setpts=N/($fps*TB),fps=$fps,"
  graph+="scale=eval=frame:w='trunc($w*($s0+($s1-$s0)*$p)/100)':h='trunc($h*($s0+($s1-$s0)*$p)/100)'[p$i];"
  graph+="color=white:s=${side}x${side}:r=$fps:d=$((frames))[bg$i];"
  graph+="[bg$i][p$i]overlay=eval=frame:x='$x0+($x1-$x0)*$p':y='$y0+($y1-$y0)*$p':shortest=1,format=yuv420p[s$i];"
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

# A new output file each run, as for the export.
out="$work/ffmpeg-slideshow.mp4"
rm -f "$out"
start=$(date +%s%N)
ffmpeg -v error -y "${global[@]}" "${inputs[@]}" -filter_complex "$graph" -map "[v]" \
  -frames:v $total -r $fps -c:v mpeg4 -q:v "${FFMPEG_QUALITY:-3}" "${one[@]}" "$out"
end=$(date +%s%N)

frames=$(ffprobe -v error -count_packets -select_streams v:0 -show_entries stream=nb_read_packets -of csv=p=0 "$out")
echo "frames=$frames"
echo "bytes=$(stat -c %s "$out")"
echo "nanoseconds=$((end - start))"
