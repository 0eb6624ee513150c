#!/usr/bin/env bash
# nani-track-check hears a file as the show does, at the show's 44100 samples
# a second: the same music as WAV at 44100 and at 48000 Hz, as FLAC and as
# Opus (always 48000 Hz) gives the same report to the byte, fades, modes and
# brightness alike. The music: a low tone (spectrum value 12) for 0.3 s, which
# fades the picture, and a quiet high one at 10766.6 Hz (value 500 at 44100)
# for 2 s, which steps the mode after the 77th second; 10 s, looping, over
# 100 s. Both loud enough, and the fades rare enough, that the small
# differences a resampler or a lossy codec leaves never tip a fade.
#   same_music_test.sh TRACK_CHECK WORK_DIR
set -euo pipefail
check=$1 work=$2
mkdir -p "$work"
low="0.45*sin(2*PI*258.4*t)*between(t,2,2.3)"
high="0.02*sin(2*PI*10766.6*t)*between(t,5,7)"
for rate in 44100 48000; do
  ffmpeg -nostdin -v error -y -f lavfi -i "aevalsrc=exprs='$low+$high':s=$rate:d=10" -c:a pcm_s16le \
    "$work/music-$rate.wav"
done
ffmpeg -nostdin -v error -y -i "$work/music-44100.wav" -c:a flac "$work/music.flac"
ffmpeg -nostdin -v error -y -i "$work/music-48000.wav" -c:a libopus -b:a 128k -f ogg "$work/music.opus"
"$check" --seconds 100 --window 10 "$work/music-44100.wav" > "$work/44100.txt"
cat "$work/44100.txt"
# The mode has stepped (the high tone is heard) and the picture faded.
awk '$1 == "90-100" && $6 != 0 { mode = 1 } $1 == "0-10" && $2 > 0 { fade = 1 } END { exit !(mode && fade) }' \
  "$work/44100.txt" || { echo "the 44100 Hz file neither fades nor steps the mode"; exit 1; }
failed=0
for other in music-48000.wav music.flac music.opus; do
  "$check" --seconds 100 --window 10 "$work/$other" > "$work/$other.txt"
  if ! diff -u "$work/44100.txt" "$work/$other.txt"; then
    echo "$other is heard otherwise than music-44100.wav"
    failed=1
  fi
done
exit $failed
