#!/usr/bin/env bash
# The comparison run: ffmpeg makes the same kind of 9-second 540x540 25 fps slideshow as the
# export (three photos with a slow zoom via zoompan, cross-faded with xfade, MPEG-4 Part 2 via
# its own mpeg4 encoder) and prints how long that took.
# Usage: ffmpeg_slideshow.sh <work folder>
set -euo pipefail
work=${1:?work folder}
mkdir -p "$work"

# Three 1080x1080 photos (made once; not timed).
sources=("testsrc2=s=1080x1080" "mandelbrot=s=1080x1080" "smptehdbars=s=1080x1080")
for i in 0 1 2; do
  [ -f "$work/photo$i.jpg" ] || ffmpeg -v error -y -f lavfi -i "${sources[$i]}" -frames:v 1 "$work/photo$i.jpg"
done

# 87 frames per photo, 18-frame (0.72 s) cross-fades: 3 * 87 - 2 * 18 = 225 frames = 9 s.
zoom="scale=1080:1080,zoompan=z='min(zoom+0.0015,1.5)':d=87:x='iw/2-(iw/zoom/2)':y='ih/2-(ih/zoom/2)':s=540x540:fps=25,format=yuv420p"
graph="[0]$zoom[a];[1]$zoom[b];[2]$zoom[c];[a][b]xfade=transition=fade:duration=0.72:offset=2.76[ab];[ab][c]xfade=transition=fade:duration=0.72:offset=5.52,format=yuv420p[v]"

start=$(date +%s%N)
ffmpeg -v error -y -i "$work/photo0.jpg" -i "$work/photo1.jpg" -i "$work/photo2.jpg" \
  -filter_complex "$graph" -map "[v]" -frames:v 225 -r 25 -c:v mpeg4 -q:v 4 "$work/ffmpeg-slideshow.mp4"
end=$(date +%s%N)

frames=$(ffprobe -v error -count_packets -select_streams v:0 -show_entries stream=nb_read_packets -of csv=p=0 "$work/ffmpeg-slideshow.mp4")
echo "frames=$frames"
echo "nanoseconds=$((end - start))"
