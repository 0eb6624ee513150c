#!/usr/bin/env bash
# One rule for the spectrum: for each track of make_tracks.sh, what the front
# end hands the show over a clocked output (a recording's) and over the SDL
# output playing in real time is, at every frame it reports, exactly the
# spectrum of the file read straight through the converter at 44100 frames a
# second; and the strongest bin is the 1250 Hz tone's at that rate.
#   spectrum_trace_test.sh TRACE_PROGRAM SDL_TRACE_PROGRAM WORK_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
trace=$1 sdl_trace=$2 work=$3
bash "$here/make_tracks.sh" "$work/tracks"
failed=0
for track in "$work"/tracks/*.track; do
  name=$(basename "$track" .track)
  # 240 show frames: 4 s, so the 3 s track loops once.
  "$trace" --clock 240 "$track" > "$work/$name.clock"
  "$trace" --direct "$track" < "$work/$name.clock" > "$work/$name.direct"
  echo "== $name: a recording's clock"
  python3 "$here/compare_traces.py" "$work/$name.clock" "$work/$name.direct" --peak-hz 1250 --min-lines 240 ||
    failed=1
  echo "== $name: SDL's output, in real time"
  SDL_AUDIODRIVER=dummy "$sdl_trace" --sdl 2 "$track" > "$work/$name.sdl"
  "$trace" --direct "$track" < "$work/$name.sdl" > "$work/$name.sdl-direct"
  python3 "$here/compare_traces.py" "$work/$name.sdl" "$work/$name.sdl-direct" --peak-hz 1250 --min-lines 20 ||
    failed=1
done
exit $failed
