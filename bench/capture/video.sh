#!/usr/bin/env bash
# Times nani-capture on 60 s of show at 60 fps: to H.264 (preset veryfast)
# and to raw frames on /dev/null, alternately, three runs each, and prints
# the medians with the speed against real time. Then splits the encoder's
# share: the same raw frames piped into ffmpeg that only reads them, that also
# converts them to yuv420p, and that also encodes them (no audio, no file).
# Usage:
#   bash bench/capture/video.sh [BUILD_DIR] [RUNS]
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
runs=${2:-3}
tool=$build/tools/capture/nani-capture
bench=$build/bench/capture/nani-bench-capture
[ -x "$tool" ] && [ -x "$bench" ] || { echo "build $tool and $bench first" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$bench" --track "$work/track.ogg" 60
seconds=60

# One run: wall seconds, user + system CPU seconds (the tool and ffmpeg), peak RSS in KB.
measure() {
  /usr/bin/time -f "%e %U %S %M" -o "$work/time" "$@" 2>/dev/null
  awk '{printf "%s %.2f %s\n", $1, $2 + $3, $4}' "$work/time"
}

: > "$work/video"; : > "$work/raw"
for _ in $(seq "$runs"); do
  measure "$tool" --music "$work/track.ogg" --seconds $seconds --preset veryfast "$work/out.mp4" >> "$work/video"
  measure "$tool" --music "$work/track.ogg" --seconds $seconds --raw /dev/null >> "$work/raw"
done

median() { sort -n -k"$2" "$1" | awk -v k="$2" '{v[NR]=$k} END {print v[int((NR+1)/2)]}'; }
report() {
  local wall cpu rss
  wall=$(median "$1" 1); cpu=$(median "$1" 2); rss=$(median "$1" 3)
  awk -v name="$2" -v w="$wall" -v c="$cpu" -v r="$rss" -v s=$seconds -v f=$((seconds * 60)) \
    'BEGIN {printf "%-26s wall %6.2f s  cpu %6.2f s  %6.0f fps  %5.2fx real time  peak RSS %d KB\n", name, w, c, f / w, s / w, r}'
}
echo "60 s of show at 60 fps (3600 frames), median of $runs; load before: $(cut -d' ' -f1-3 /proc/loadavg)"
report "$work/video" "H.264 veryfast + AAC"
report "$work/raw" "raw frames to /dev/null"

# Where the encoder's time goes (CPU seconds of the whole pipeline, medians).
frames="$tool --music $work/track.ogg --seconds $seconds --raw /dev/stdout"
input="-hide_banner -nostdin -loglevel error -f rawvideo -pix_fmt bgr0 -video_size 1024x768 -framerate 60 -i -"
: > "$work/read"; : > "$work/convert"; : > "$work/x264"
for _ in $(seq "$runs"); do
  measure bash -c "$frames | ffmpeg $input -f null -" >> "$work/read"
  measure bash -c "$frames | ffmpeg $input -pix_fmt yuv420p -f null -" >> "$work/convert"
  measure bash -c "$frames | ffmpeg $input -pix_fmt yuv420p -c:v libx264 -preset veryfast -crf 18 -f null -" >> "$work/x264"
done
report "$work/read" "pipe + ffmpeg reading"
report "$work/convert" "  + bgr0 -> yuv420p"
report "$work/x264" "  + x264 veryfast"
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
