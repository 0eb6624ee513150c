#!/usr/bin/env bash
# Builds the show for the browser into build-web/site/: index.html, the page's
# scripts, nani.js + nani.wasm and the demo track. The audio libraries are
# built from Debian's sources first (once per machine, kept in the library
# cache that build-web/deps/prefix points to), the demo track by the native
# nani-make-track (once, kept in build-web/).
set -euo pipefail
cd "$(dirname "$0")/../.."
bash scripts/web/deps.sh --build-only
bash scripts/web/build-libs.sh build-web/deps
export NODE_PATH=/usr/share/nodejs
# The build is given the libraries' own place, which their pkg-config files
# name; libraries in another place start the configuration afresh.
libs=$(realpath build-web/deps/prefix)
if [ -f build-web/CMakeCache.txt ] && ! grep -qx "NANI_WEB_DEPS:[A-Z]*=$libs" build-web/CMakeCache.txt; then
  rm -rf build-web/CMakeCache.txt build-web/CMakeFiles
fi
cmake -S . -B build-web -G Ninja -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/emscripten.cmake" \
  -DNANI_WEB_DEPS="$libs" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" -DCMAKE_C_FLAGS_RELEASE="-O2 -DNDEBUG" \
  -DNANI_TESTS=ON -DNANI_BENCH=OFF > /dev/null
ninja -C build-web -j2 nani

music=$(cat data/music-name.txt)
if [ ! -f "build-web/$music" ]; then
  [ -f build/build.ninja ] || cmake -S . -B build -G Ninja > /dev/null
  ninja -C build -j2 nani-make-track
  build/tools/make_track/nani-make-track "build-web/$music.part.ogg"
  mv "build-web/$music.part.ogg" "build-web/$music"
fi

site=build-web/site
rm -rf "$site.part"
mkdir -p "$site.part"
cp platform/web/site/* build-web/platform/web/nani.js build-web/platform/web/nani.wasm "$site.part/"
ln "build-web/$music" "$site.part/$music" 2> /dev/null || cp "build-web/$music" "$site.part/$music"
rm -rf "$site"
mv "$site.part" "$site"
echo "built $site/"
