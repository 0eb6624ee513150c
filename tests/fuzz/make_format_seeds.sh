#!/usr/bin/env bash
# Adds to the decoder fuzzer's corpus in $1 the other formats the decoder
# reads (Ogg Opus, FLAC, MP3, WAV), re-encoded by ffmpeg from the short Ogg
# Vorbis seeds already there (make_decoder_seeds.cpp): mono and stereo, low
# and high rates, the sample formats WAV comes in, and a chained Opus file.
# Each stays under the fuzzer's 64 KiB inputs.
#   make_format_seeds.sh DIR
set -euo pipefail
dir=$1
for need in 8000-1 22050-1 44100-2 48000-2 96000-1 192000-2; do
  [ -f "$dir/$need.ogg" ] || { echo "make_format_seeds: $dir/$need.ogg is missing" >&2; exit 1; }
done
convert() {  # source name, output name, ffmpeg output options...
  local from=$dir/$1.ogg to=$dir/$2
  shift 2
  ffmpeg -nostdin -hide_banner -loglevel error -y -i "$from" -map_metadata -1 "$@" "$to"
  [ "$(stat -c %s "$to")" -le 65536 ] || { echo "make_format_seeds: $to is over 64 KiB" >&2; exit 1; }
}
convert 8000-1 opus-8000-1.opus -c:a libopus -b:a 16k -f ogg
convert 48000-2 opus-48000-2.opus -c:a libopus -b:a 64k -f ogg
convert 44100-2 opus-44100-2.opus -c:a libopus -b:a 32k -serial_offset 7 -f ogg
cat "$dir/opus-8000-1.opus" "$dir/opus-44100-2.opus" > "$dir/opus-chained.opus"
convert 8000-1 flac-8000-1.flac -c:a flac -sample_fmt s16 -f flac
convert 44100-2 flac-44100-2.flac -c:a flac -sample_fmt s32 -f flac
convert 192000-2 flac-192000-2.flac -c:a flac -compression_level 0 -f flac
convert 8000-1 mp3-8000-1.mp3 -c:a libmp3lame -b:a 8k -f mp3
convert 22050-1 mp3-22050-1.mp3 -c:a libmp3lame -q:a 9 -f mp3
convert 44100-2 mp3-44100-2.mp3 -c:a libmp3lame -b:a 128k -f mp3
convert 48000-2 mp3-48000-2-vbr.mp3 -c:a libmp3lame -q:a 4 -f mp3
convert 8000-1 wav-8000-1-u8.wav -c:a pcm_u8 -f wav
convert 22050-1 wav-22050-1-s16.wav -c:a pcm_s16le -f wav
convert 44100-2 wav-44100-2-f32.wav -c:a pcm_f32le -f wav
convert 96000-1 wav-96000-1-s24.wav -c:a pcm_s24le -f wav
convert 192000-2 wav-192000-2-s16.wav -c:a pcm_s16le -f wav
