#!/usr/bin/env bash
# Makes the spectrum traces' tracks in DIR with ffmpeg (once; kept when there):
# 3 s of a 1250 Hz tone, the strongest, and a 440 Hz one, both swelling and
# fading three times a second so that a window taken at the wrong frame has
# another spectrum; in every format, at rates other than the show's and at
# its own. Each is named NAME.track: only its content tells its format.
set -euo pipefail
dir=${1:?usage: make_tracks.sh DIR}
mkdir -p "$dir"
swell="(0.6+0.4*sin(2*PI*3*t))"
while read -r name rate channels codec options; do
  [ -f "$dir/$name.track" ] && continue
  if [ "$channels" = 2 ]; then
    exprs="0.25*sin(2*PI*440*t)*$swell|0.5*sin(2*PI*1250*t)*$swell"
  else
    exprs="(0.25*sin(2*PI*440*t)+0.5*sin(2*PI*1250*t))*$swell"
  fi
  # shellcheck disable=SC2086 # the options are words, split at commas
  ffmpeg -nostdin -v error -y -f lavfi -i "aevalsrc=exprs='$exprs':s=$rate:d=3" -c:a $codec ${options//,/ } \
    "$dir/$name.part"
  mv "$dir/$name.part" "$dir/$name.track"
done <<'TABLE'
opus-48000-2 48000 2 libopus -b:a,96k,-f,ogg
flac-96000-2 96000 2 flac -f,flac
mp3-22050-1 22050 1 libmp3lame -b:a,64k,-f,mp3
vorbis-44100-2 44100 2 libvorbis -q:a,4,-f,ogg
wav-48000-2 48000 2 pcm_f32le -f,wav
TABLE
