#!/usr/bin/env bash
# The browser build: builds build-web/site/ (libraries cached in build-web/),
# runs the effect's and the audio analysis's unit tests under node, checks
# that the effect draws the same frames in WebAssembly as natively and that
# the audio front end hands the show the same spectra for the same files, then runs
# the browser suite in headless chromium against the site on 127.0.0.1.
set -euo pipefail
cd "$(dirname "$0")/../.."
started=$SECONDS
bash scripts/web/deps.sh
bash scripts/web/build.sh
export NODE_PATH=/usr/share/nodejs
ninja -C build-web -j"${NANI_JOBS:-$(nproc)}" web_effect_tests web_audio_tests web_format_tests nani-effect-hash
(cd build-web && ctest --output-on-failure -j"${NANI_JOBS:-$(nproc)}")

echo "== the effect draws the same 600 frames in WebAssembly as here"
[ -f build/build.ninja ] || cmake -S . -B build -G Ninja > /dev/null
ninja -C build -j"${NANI_JOBS:-$(nproc)}" nani-effect-hash
host_hash=$(build/tests/effect_hash/nani-effect-hash 600)
web_hash=$(node --no-experimental-fetch build-web/tests/effect_hash/nani-effect-hash.js 600)
echo "native: $host_hash"
echo "wasm:   $web_hash"
[ "$host_hash" = "$web_hash" ] || { echo "FAIL: the WebAssembly build draws a different picture" >&2; exit 1; }

echo "== the front end hands the show the same spectra in WebAssembly as here"
ninja -C build -j"${NANI_JOBS:-$(nproc)}" nani-spectrum-trace
ninja -C build-web -j"${NANI_JOBS:-$(nproc)}" nani-spectrum-trace
bash tests/spectrum_trace/make_tracks.sh build-web/spectrum_tracks
for track in build-web/spectrum_tracks/*.track; do
  name=$(basename "$track" .track)
  build/tests/spectrum_trace/nani-spectrum-trace --clock 240 "$track" > "build-web/spectrum_tracks/$name.native"
  node --no-experimental-fetch build-web/tests/web/nani-spectrum-trace.js --clock 240 "$track" \
    > "build-web/spectrum_tracks/$name.wasm"
  echo "$name:"
  # The decoders' float code is compiled by another compiler: allowed 1e-5
  # of the window's strongest value (they differ by under 5e-7), far below
  # what a window one show frame off or another rate changes.
  python3 tests/spectrum_trace/compare_traces.py "build-web/spectrum_tracks/$name.wasm" \
    "build-web/spectrum_tracks/$name.native" --tolerance 1e-5 --peak-hz 1250 --min-lines 240
done

# Chromium's sound is the suite's own (tests/support/own_world.sh), whatever
# the machine has: no server, and no ALSA device, so it plays into its own
# silent output as on a machine without sound.
world=$(mktemp -d)
trap 'rm -rf "$world"' EXIT
. tests/support/own_world.sh
NANI_ALSA_CONFIG=$PWD/tests/support/alsa/none.conf own_world "$world"
echo "== the show in headless chromium"
(cd tests/web && npm ci --no-audit --no-fund --loglevel=error)
node tests/web/browser_test.mjs
echo "== listening in headless chromium"
node tests/web/listen_test.mjs
echo "web suite took $((SECONDS - started)) s"
