#!/usr/bin/env bash
# The comparison run: ffmpeg makes the same kind of 540x540 25 fps slideshow as the export from
# the given photos (each with a slow zoom via zoompan, shown 1 s, cross-faded into the next one
# over 1 s with xfade; MPEG-4 Part 2 via its own mpeg4 encoder) and prints how long that took.
# Five photos make 5 * 1 s + 4 * 1 s = 9 s, the length of the exported reference movie.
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
show=1       # seconds each photo is shown on its own
fade=1       # seconds of each cross-fade

# FFMPEG_THREADS=1: every decoder, the filter graph and the encoder on one thread.
one=()
global=()
if [ "${FFMPEG_THREADS:-}" = 1 ]; then
  one=(-threads 1)
  global=(-filter_complex_threads 1 -filter_threads 1)
fi

inputs=()
graph=""
for ((i = 0; i < n; i++)); do
  inputs+=("${one[@]}" -i "${photos[$i]}")
  seconds=$show
  ((i > 0)) && seconds=$((seconds + fade))
  ((i < n - 1)) && seconds=$((seconds + fade))
  # Cover a 1080x1080 square once, then zoom into it frame by frame.
  graph+="[$i]scale=1080:1080:force_original_aspect_ratio=increase,crop=1080:1080,"
  graph+="zoompan=z='min(zoom+0.004,1.5)':d=$((seconds * fps)):x='iw/2-(iw/zoom/2)':y='ih/2-(ih/zoom/2)':s=540x540:fps=$fps,"
  graph+="format=yuv420p[s$i];"
done
last="s0"
for ((i = 1; i < n; i++)); do
  offset=$(((i - 1) * (show + fade) + show))
  graph+="[$last][s$i]xfade=transition=fade:duration=$fade:offset=$offset[x$i];"
  last="x$i"
done
graph+="[$last]format=yuv420p[v]"
total=$((n * show + (n - 1) * fade))

# A new output file each run, as for the export.
rm -f "$work/ffmpeg-slideshow.mp4"
start=$(date +%s%N)
ffmpeg -v error -y "${global[@]}" "${inputs[@]}" -filter_complex "$graph" -map "[v]" \
  -frames:v $((total * fps)) -r $fps -c:v mpeg4 -q:v 4 "${one[@]}" "$work/ffmpeg-slideshow.mp4"
end=$(date +%s%N)

frames=$(ffprobe -v error -count_packets -select_streams v:0 -show_entries stream=nb_read_packets -of csv=p=0 "$work/ffmpeg-slideshow.mp4")
echo "frames=$frames"
echo "bytes=$(stat -c %s "$work/ffmpeg-slideshow.mp4")"
echo "nanoseconds=$((end - start))"
