#!/usr/bin/env bash
# Sets everything up and starts the show in the repository's folder, making
# the demo track there first when no music file is present.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
bash scripts/build.sh build -DNANI_TESTS=OFF -DNANI_BENCH=OFF
music="Lumereth - mixed tracks (1+2).ogg"
if [ -x build/tools/make_track/nani-make-track ] && [ ! -e "$music" ]; then
  build/tools/make_track/nani-make-track "$music"
fi
exec build/shell/nani
