#!/usr/bin/env bash
# Sets everything up and starts the show in the repository's folder, making
# the demo track there first when no music file is present (an existing file
# is never overwritten). Arguments go to the show (`bash scripts/run.sh
# song.mp3`, `--help`); music named relative to the folder it was run from
# is found there.
set -euo pipefail
here=$PWD
args=()
for arg in "$@"; do
  if [[ $arg != -* && $arg != /* && -e $here/$arg ]]; then arg=$here/$arg; fi
  args+=("$arg")
done
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake -S . -B build -G Ninja > /dev/null
ninja -C build nani nani-make-track
music=$(cat data/music-name.txt)
[ -e "$music" ] || build/tools/make_track/nani-make-track "$music"
exec build/shell/nani "${args[@]}"
