#!/usr/bin/env bash
# The browser build: builds build-web/site/ (libraries cached in build-web/),
# runs the effect's and the audio analysis's unit tests under node, checks
# that the effect draws the same frames in WebAssembly as natively, then runs
# the browser suite in headless chromium against the site on 127.0.0.1.
set -euo pipefail
cd "$(dirname "$0")/../.."
started=$SECONDS
bash scripts/web/deps.sh
bash scripts/web/build.sh
export NODE_PATH=/usr/share/nodejs
ninja -C build-web -j2 web_effect_tests web_audio_tests web_format_tests nani-effect-hash
(cd build-web && ctest --output-on-failure -j2)

echo "== the effect draws the same 600 frames in WebAssembly as here"
[ -f build/build.ninja ] || cmake -S . -B build -G Ninja > /dev/null
ninja -C build -j2 nani-effect-hash
host_hash=$(build/tests/effect_hash/nani-effect-hash 600)
web_hash=$(node --no-experimental-fetch build-web/tests/effect_hash/nani-effect-hash.js 600)
echo "native: $host_hash"
echo "wasm:   $web_hash"
[ "$host_hash" = "$web_hash" ] || { echo "FAIL: the WebAssembly build draws a different picture" >&2; exit 1; }

echo "== the show in headless chromium"
(cd tests/web && npm ci --no-audit --no-fund --loglevel=error)
node tests/web/browser_test.mjs
echo "== listening in headless chromium"
node tests/web/listen_test.mjs
echo "web suite took $((SECONDS - started)) s"
