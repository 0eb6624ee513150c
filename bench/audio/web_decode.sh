#!/usr/bin/env bash
# Decoding cost in the browser build, per format: node (the same engine as
# chromium's) runs the WebAssembly nani-spectrum-trace over a minute of music
# read straight through the decoder and the converter to 44100 Hz, as the
# page plays it, less a run that only opens the file. Prints the CPU
# milliseconds per second of music, medians of three runs.
#   web_decode.sh [build-web/tests/web/nani-spectrum-trace.js]
set -euo pipefail
js=$(realpath "${1:-build-web/tests/web/nani-spectrum-trace.js}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
while read -r name rate codec options; do
  # shellcheck disable=SC2086 # the options are words, split at commas
  ffmpeg -nostdin -v error -y -f lavfi -i "sine=frequency=440:duration=60:sample_rate=$rate" \
    -f lavfi -i "anoisesrc=color=pink:amplitude=0.2:duration=60:sample_rate=$rate" \
    -filter_complex amix=inputs=2 -ac 2 -c:a "$codec" ${options//,/ } "$name"
done <<'FILES'
music.ogg 44100 libvorbis -q:a,4
music.opus 48000 libopus -b:a,128k
music.flac 44100 flac
music.mp3 44100 libmp3lame -b:a,192k
music.wav 44100 pcm_s16le
FILES
cpu() {  # frames file: user + system seconds of one run
  /usr/bin/time -f "%U %S" node --no-experimental-fetch "$js" --direct "$2" <<< "$1" 2>&1 > /dev/null |
    tail -1 | awk '{printf "%.3f\n", $1 + $2}'
}
median() { sort -n | sed -n 2p; }
for file in music.ogg music.opus music.flac music.mp3 music.wav; do
  full=$(for run in 1 2 3; do cpu $((60 * 44100)) "$file"; done | median)
  open=$(for run in 1 2 3; do cpu 1 "$file"; done | median)
  awk -v f="$file" -v full="$full" -v open="$open" \
    'BEGIN {printf "%-10s %5.2f ms CPU per second of music (a minute %.2f s, opening alone %.2f s)\n", f, (full - open) * 1000 / 60, full, open}'
done
