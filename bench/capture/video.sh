#!/usr/bin/env bash
# Figures of nani-capture's three kinds of video, side by side in one run:
#  - speed and size: 30 s of show at 60 and 30 fps, default (doubled yuv420p),
#    --scale 1 and --master, each run RUNS times in turn; medians of wall time
#    (as x real time), CPU time and file size;
#  - quality: blue PSNR against the exact frames on the stretches 0-20 s and
#    80-100 s of a 100 s recording at each setting (the recordings are
#    deterministic, so once is enough): the video is decoded to yuv420p and
#    turned back into RGB by nani-video-quality as its tags say, and for the
#    default also by ffmpeg's own RGB conversion, as a player would;
#  - where the time goes: the show alone with its frames to /dev/null.
# The track is the demo track (nani-make-track), whose fades and moves give
# the show its usual look.
# Usage:
#   bash bench/capture/video.sh [BUILD_DIR] [RUNS]
# QUALITY_FPS="30" measures the PSNR at 30 fps only (default "60 30"); RUNS 0
# skips the speed runs.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
runs=${2:-3}
qualityFps=${QUALITY_FPS:-60 30}
tool=$build/tools/capture/nani-capture
quality=$build/bench/capture/nani-video-quality
maketrack=$build/tools/make_track/nani-make-track
for program in "$tool" "$quality" "$maketrack"; do
  [ -x "$program" ] || { echo "build $program first" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$maketrack" "$work/track.ogg" > /dev/null
capture() { "$tool" --music "$work/track.ogg" "$@"; }

modes=(default scale1 master)
declare -A modeArgs=([default]="" [scale1]="--scale 1" [master]="--master")
declare -A modeExt=([default]=mp4 [scale1]=mp4 [master]=mkv)

# One run: wall seconds, user + system CPU seconds (the tool and ffmpeg).
measure() {
  /usr/bin/time -f "%e %U %S" -o "$work/time" "$@" 2>/dev/null
  awk '{printf "%s %.2f\n", $1, $2 + $3}' "$work/time"
}
median() { sort -g | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }

echo "nani-capture figures, $runs runs each; load before: $(cut -d' ' -f1-3 /proc/loadavg)"

seconds=30
for fps in 60 30; do
  for mode in "${modes[@]}"; do : > "$work/speed-$mode-$fps"; : > "$work/size-$mode-$fps"; done
done
for _ in $(seq "$runs"); do
  for fps in 60 30; do
    for mode in "${modes[@]}"; do
      out=$work/out.${modeExt[$mode]}
      # shellcheck disable=SC2086
      measure "$tool" --music "$work/track.ogg" --fps $fps --seconds $seconds ${modeArgs[$mode]} "$out" >> "$work/speed-$mode-$fps"
      stat -c %s "$out" >> "$work/size-$mode-$fps"
      rm -f "$out"
    done
  done
done

# Blue PSNR of one stretch: the exact frames from a --raw run, from frame
# `skip` on, against the recording decoded from `from` seconds for 20 s.
stretch() {
  local fps=$1 mode=$2 video=$3 from=$4
  local skip=$((from * fps)) decode
  if [ "$mode" = master ]; then
    decode=(-pix_fmt bgr0); set -- --scale 1 --rgb
  elif [ "$mode" = player ]; then
    decode=(-pix_fmt bgr0); set -- --scale 2 --rgb
  else
    decode=(-pix_fmt yuv420p); set -- --scale "$([ "$mode" = scale1 ] && echo 1 || echo 2)"
  fi
  "$quality" compare "$@" --skip "$skip" \
    <(capture --fps "$fps" --seconds $((from + 20)) --raw /dev/stdout 2>/dev/null) \
    <(ffmpeg -v error -nostdin -ss "$from" -i "$video" -t 20 -an -f rawvideo "${decode[@]}" -) |
    sed -E 's/.*blue ([0-9.inf]+) dB  blue lit ([0-9.inf]+) dB.*/\1 \2/'
}

printf '\n%-8s %4s %12s %10s %10s %12s   %-22s %-22s %s\n' mode fps "x real time" "CPU s" "MB" "MB/min" \
  "blue dB 0-20 s (lit)" "blue dB 80-100 s (lit)" "MB of 100 s"
for fps in 60 30; do
  for mode in "${modes[@]}"; do
    if [ "$runs" -gt 0 ]; then
      wall=$(cut -d' ' -f1 "$work/speed-$mode-$fps" | median)
      cpu=$(cut -d' ' -f2 "$work/speed-$mode-$fps" | median)
      size=$(median < "$work/size-$mode-$fps")
    else
      wall=- cpu=- size=-  # RUNS 0: quality only
    fi
    video=$work/long.${modeExt[$mode]}
    b1=- l1=- b2=- l2=- long=-
    if [[ " $qualityFps " == *" $fps "* ]]; then
      # shellcheck disable=SC2086
      capture --fps $fps --seconds 100 ${modeArgs[$mode]} "$video"
      long=$(stat -c %s "$video" | awk '{printf "%.0f", $1 / 1e6}')
      read -r b1 l1 < <(stretch $fps $mode "$video" 0)
      read -r b2 l2 < <(stretch $fps $mode "$video" 80)
    fi
    awk -v m="$mode" -v f="$fps" -v w="$wall" -v c="$cpu" -v z="$size" -v s=$seconds -v q1="$b1 ($l1)" \
      -v q2="$b2 ($l2)" -v L="$long" 'BEGIN {
        if (w == "-") printf "%-8s %4d %12s %10s %10s %12s   %-22s %-22s %s\n", m, f, "-", "-", "-", "-", q1, q2, L
        else printf "%-8s %4d %12.2f %10.1f %10.1f %12.1f   %-22s %-22s %s\n", m, f, s / w, c, z / 1e6, z / 1e6 * 60 / s, q1, q2, L
      }'
    if [ "$mode" = default ] && [ -e "$video" ]; then
      read -r p1 q1 < <(stretch $fps player "$video" 0)
      read -r p2 q2 < <(stretch $fps player "$video" 80)
      printf '%-8s %4d %12s %10s %10s %12s   %-22s %-22s\n' "  player" "$fps" "" "" "" "" "$p1 ($q1)" "$p2 ($q2)"
    fi
    rm -f "$video"
  done
done

[ "$runs" -gt 0 ] || exit 0
: > "$work/alone"
for _ in $(seq "$runs"); do measure "$tool" --music "$work/track.ogg" --fps 30 --seconds $seconds --raw /dev/null >> "$work/alone"; done
echo
cut -d' ' -f1 "$work/alone" | median |
  awk -v s=$seconds '{printf "the show alone at 30 fps, frames to /dev/null: %.0fx real time\n", s / $1}'
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
