#!/usr/bin/env bash
# Makes the demo game's opening movie in the game folder (movies lie beside the
# archives, not inside them):
#
#   make_movie.sh GAME_DIR
#
# GAME_DIR/opening.mp4: four seconds of ffmpeg's moving test picture at 800 x 600,
# 30 frames a second, with the title drawn over it and a tone. Key frames come
# every third of a second: headless runs show each picture by seeking to it. Without
# ffmpeg the movie is left out with a message; the demo then skips it ("movie "
# of a file that is not there does nothing).
set -euo pipefail

if [ $# -ne 1 ]; then
  echo "usage: $0 GAME_DIR" >&2
  exit 2
fi
game=$1
out="$game/opening.mp4"
if ! command -v ffmpeg >/dev/null; then
  echo "make_movie: ffmpeg is missing (make deps installs it); the demo plays no opening movie" >&2
  rm -f "$out"
  exit 0
fi
mkdir -p "$game"

video="testsrc2=size=800x600:rate=30:duration=4"
audio="sine=frequency=330:sample_rate=44100:duration=4,volume=0.3"
# The title in the demo's own font when it is installed.
font=/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf
title=""
if [ -f "$font" ]; then
  title=",drawtext=fontfile=$font:text='VARNEL DEMO':fontsize=72:fontcolor=white:borderw=4:x=(w-tw)/2:y=(h-th)/2"
  title+=",drawtext=fontfile=$font:text='click to skip':fontsize=28:fontcolor=white:borderw=2:x=(w-tw)/2:y=h-80:enable='gte(t,1)'"
fi
tmp="$out.part.mp4"
if ffmpeg -nostdin -v error -y -f lavfi -i "$video" -f lavfi -i "$audio" \
     -vf "format=yuv420p$title" -c:v libx264 -preset veryfast -g 10 -pix_fmt yuv420p \
     -c:a aac -b:a 96k -shortest -fflags +bitexact -map_metadata -1 "$tmp"; then
  mv "$tmp" "$out"
else
  rm -f "$tmp" "$out"
  echo "make_movie: ffmpeg could not make the opening movie; the demo plays none" >&2
fi
