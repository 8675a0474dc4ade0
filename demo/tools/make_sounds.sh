#!/usr/bin/env bash
# Makes the demo game's sounds and lays them beside a copy of its sources:
#
#   make_sounds.sh SRC DEST
#
# DEST is emptied, then gets SRC's folders (scripts, pictures, ...) and these, ready
# for `vrltool build-game DEST GAME`:
#   sounds/SE_CHIME.wav SE_KNOCK.wav      effects, played once ("se ")
#   loops/SE_RAIN.wav                     a looped effect ("seloop ", "seoff")
#   music/M01.wav + M01.loop              ZERE music: a one-second intro, then a loop
#   music/M02.ogg                         Ogg Vorbis music
#   voices/V_*.ogg                        voiced lines ("cv "), spoken by espeak-ng
#   voices/V_NAR01.opus                   the narrator's line, in Ogg Opus
#   sounds/SAMPLECV.wav SSE07.wav         the config screen's voice sample, the settings' opening sound
#   animations/SPIN/sound.wav             the sound track of the animation ("anim"): a rising whirr
# Tools: sox, espeak-ng, oggenc, ffmpeg (Debian packages sox, espeak-ng, vorbis-tools,
# ffmpeg). The output is the same on every run: noise and dither are seeded (sox -R),
# every Ogg stream has a fixed serial number and ffmpeg writes bit-exact files.
set -euo pipefail

if [ $# -ne 2 ]; then
  echo "usage: $0 SRC DEST" >&2
  exit 2
fi
src=$1
dest=$2
for tool in sox espeak-ng oggenc ffmpeg; do
  if ! command -v "$tool" >/dev/null; then
    echo "make_sounds: $tool is missing (make deps installs it)" >&2
    exit 1
  fi
done
if [ ! -d "$src/scripts" ]; then
  echo "make_sounds: $src has no scripts folder" >&2
  exit 1
fi
# DEST is removed before each build, so only a folder this script made may be reused.
if [ -e "$dest" ] && [ ! -e "$dest/.made-by-make_sounds" ]; then
  echo "make_sounds: $dest exists and was not made here; not touching it" >&2
  exit 1
fi
rm -rf "$dest"
mkdir -p "$dest"
touch "$dest/.made-by-make_sounds"
for item in "$src"/*; do
  [ "$(basename "$item")" = tools ] && continue
  cp -R "$item" "$dest/"
done

work="$dest/.work"
mkdir -p "$work" "$dest/sounds" "$dest/loops" "$dest/music" "$dest/voices"
rate=22050
sx() { sox -R -V1 "$@"; }

# Effects: mono, 22 050 Hz, 16-bit.
sx -n -r $rate -c 2 -b 16 "$work/chime.wav" synth 0.8 pluck E5 pluck B5 fade q 0.005 0.8 0.6
sx "$work/chime.wav" -c 1 "$dest/sounds/SE_CHIME.wav" remix - norm -4
sx -n -r $rate -c 1 -b 16 "$work/knock.wav" synth 0.05 pinknoise lowpass 500 fade q 0.002 0.05 0.04 pad 0 0.17
sx "$work/knock.wav" "$work/knock.wav" "$work/knock.wav" "$dest/sounds/SE_KNOCK.wav" norm -3
# Rain: two seconds of filtered noise; noise has no seam to hear where the loop restarts.
sx -n -r $rate -c 1 -b 16 "$dest/loops/SE_RAIN.wav" synth 2.0 pinknoise highpass 400 lowpass 5000 norm -12

# Music is built from notes of a quarter second (M01) or 0.3 s (M02): a plucked melody
# over a soft sine bass, both stereo.
note() {  # file seconds pitch
  sx -n -r $rate -c 2 -b 16 "$1" synth "$2" pluck "$3" fade q 0.005 "$2" 0.08 vol 0.5
}
bass() {  # file seconds pitch
  sx -n -r $rate -c 2 -b 16 "$1" synth "$2" sine "$3" fade q 0.05 "$2" 0.1 vol 0.22
}
phrase() {  # out seconds-per-note bass-pitch notes...
  local out=$1 len=$2 low=$3
  shift 3
  local parts=() i=0
  for n in "$@"; do
    note "$work/n$i.wav" "$len" "$n"
    parts+=("$work/n$i.wav")
    i=$((i + 1))
  done
  sx "${parts[@]}" "$work/melody.wav"
  bass "$work/bass.wav" "$(awk -v a="$len" -v n="$#" 'BEGIN { print a * n }')" "$low"
  sx -m "$work/melody.wav" "$work/bass.wav" "$out"
}

# M01: an intro bar of one second, then four bars (I vi IV V) that loop from sample 22 050.
phrase "$work/m01_0.wav" 0.25 G2 E5 D5 C5 G4
phrase "$work/m01_1.wav" 0.25 C3 C5 E5 G5 E5
phrase "$work/m01_2.wav" 0.25 A2 A4 C5 E5 C5
phrase "$work/m01_3.wav" 0.25 F2 F4 A4 C5 A4
phrase "$work/m01_4.wav" 0.25 G2 G4 B4 D5 G5
sx "$work"/m01_{0,1,2,3,4}.wav "$dest/music/M01.wav" norm -3
echo $rate > "$dest/music/M01.loop"

# M02: a slower minor piece, looped whole as Ogg music.
phrase "$work/m02_1.wav" 0.3 A2 A4 C5 E5 C5
phrase "$work/m02_2.wav" 0.3 F2 F4 A4 C5 A4
phrase "$work/m02_3.wav" 0.3 D2 D4 F4 A4 F4
phrase "$work/m02_4.wav" 0.3 E2 E4 G#4 B4 E5
sx "$work"/m02_{1,2,3,4}.wav "$work/m02.wav" norm -3
oggenc -Q -q 3 --serial 2 -o "$dest/music/M02.ogg" "$work/m02.wav"

# Voices: espeak-ng's Japanese voice, given kana (it spells kanji out as foreign
# letters); two speakers told apart by pitch. V_AOI02 names
# the player by the default name, V_AOI02X is the line for players who chose their own.
if espeak-ng --voices=ja 2>/dev/null | awk 'NR > 1 && $2 == "ja" { found = 1 } END { exit !found }'; then
  lang=ja
  lines=(
    "V_AOI01|60|あめが ふってきたね。"
    "V_REN01|30|かさなら、ここに あるよ。"
    "V_AOI02|60|ありがとう、たろうくん。"
    "V_AOI02X|60|ありがとう。やさしいね。"
    "V_NAR01|45|こうして、あめのひの かえりみちが はじまった。"
  )
else
  # A build of espeak-ng without Japanese: the same lines in English.
  echo "make_sounds: espeak-ng has no Japanese voice; the demo's voices speak English" >&2
  lang=en
  lines=(
    "V_AOI01|60|It started to rain."
    "V_REN01|30|I have an umbrella right here."
    "V_AOI02|60|Thank you, Taro."
    "V_AOI02X|60|Thank you. That is kind of you."
    "V_NAR01|45|And so began the walk home on a rainy day."
  )
fi
serial=100
for entry in "${lines[@]}"; do
  IFS='|' read -r name pitch text <<<"$entry"
  espeak-ng -v "$lang" -s 150 -p "$pitch" -w "$work/speech.wav" "$text"
  sx "$work/speech.wav" -r $rate -c 1 -b 16 "$work/voice.wav" norm -2 pad 0.05 0.1
  if [ "$name" = V_NAR01 ]; then
    # Voices may come as Ogg Opus too: the narrator shows it.
    ffmpeg -hide_banner -loglevel error -i "$work/voice.wav" -c:a libopus -b:a 32k \
      -fflags +bitexact -flags:a +bitexact "$dest/voices/$name.opus"
  else
    oggenc -Q -q 2 --serial $serial -o "$dest/voices/$name.ogg" "$work/voice.wav"
  fi
  serial=$((serial + 1))
done

# The config screen's voice sample ("SAMPLECV", played as an effect) and the sound of
# opening the settings ("SSE07").
if [ "$lang" = ja ]; then sample="こえの おおきさは、これくらいで どうかな。"; else sample="How does my voice sound at this volume?"; fi
espeak-ng -v "$lang" -s 150 -p 60 -w "$work/speech.wav" "$sample"
sx "$work/speech.wav" -r $rate -c 1 -b 16 "$dest/sounds/SAMPLECV.wav" norm -2 pad 0.05 0.1
sx -n -r $rate -c 1 -b 16 "$dest/sounds/SSE07.wav" synth 0.12 sine 660-990 fade q 0.005 0.12 0.06 norm -8

# The animation's track: twelve frames of 80 ms, a whirr rising over one second.
if [ -d "$dest/animations/SPIN" ]; then
  sx -n -r $rate -c 1 -b 16 "$dest/animations/SPIN/sound.wav" synth 1.0 sawtooth 180-720 lowpass 1500 \
    tremolo 12 60 fade q 0.02 1.0 0.3 norm -8
fi

rm -rf "$work"
