#!/usr/bin/env bash
# Encodes the tracks of TABLE (format_tracks.txt) into DIR with ffmpeg: each as
# NAME.track, and beside it NAME.ref, the same track decoded by ffmpeg's own
# decoders as raw 32-bit floats (at the track's channel count and the rate
# its format decodes at), to compare the show's decoding with.
set -euo pipefail
if [ $# -ne 2 ]; then
  echo "usage: make_format_tracks.sh TABLE DIR" >&2
  exit 2
fi
table=$1 dir=$2
mkdir -p "$dir"
while read -r name format muxer codec rest; do
  case $name in '#'* | '') continue ;; esac
  read -ra words <<< "$rest"
  channels=${words[-1]} rate=${words[-2]}
  options=("${words[@]:0:${#words[@]}-2}")
  expr="0.5*sin(2*PI*440*t)*if(lt(t,0.75),1,0.5)"
  [ "$channels" = 2 ] && expr="$expr|0.4*sin(2*PI*1250*t)"
  ffmpeg -nostdin -v error -y -f lavfi -i "aevalsrc=exprs='$expr':s=$rate:d=1.5" \
    -c:a "$codec" "${options[@]}" -f "$muxer" "$dir/$name.track.part"
  ffmpeg -nostdin -v error -y -i "$dir/$name.track.part" -c:a pcm_f32le -f f32le "$dir/$name.ref.part"
  mv "$dir/$name.track.part" "$dir/$name.track"
  mv "$dir/$name.ref.part" "$dir/$name.ref"
done < "$table"
