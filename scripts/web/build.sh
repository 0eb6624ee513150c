#!/usr/bin/env bash
# Builds the show for the browser into build-web/site/: index.html, the page's
# scripts, nani.js + nani.wasm, the demo track, the icons, the web app manifest
# and the service worker that keeps it all for offline visits. The audio
# libraries are built from Debian's sources first (once per machine, kept in
# the library cache that build-web/deps/prefix points to), the demo track by
# the native nani-make-track (once, kept in build-web/).
set -euo pipefail
cd "$(dirname "$0")/../.."
bash scripts/web/deps.sh --build-only
bash scripts/build-audio-libs.sh page build-web/deps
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
ninja -C build-web -j"${NANI_JOBS:-$(nproc)}" nani

music=$(cat data/music-name.txt)
[ -f build/build.ninja ] || cmake -S . -B build -G Ninja > /dev/null
ninja -C build -j"${NANI_JOBS:-$(nproc)}" nani-make-icon
if [ ! -f "build-web/$music" ]; then
  ninja -C build -j"${NANI_JOBS:-$(nproc)}" nani-make-track
  build/tools/make_track/nani-make-track "build-web/$music.part.ogg"
  mv "build-web/$music.part.ogg" "build-web/$music"
fi

site=build-web/site
rm -rf "$site.part"
mkdir -p "$site.part"
cp platform/web/site/* build-web/platform/web/nani.js build-web/platform/web/nani.wasm "$site.part/"
rm "$site.part/sw.js.in"
ln "build-web/$music" "$site.part/$music" 2> /dev/null || cp "build-web/$music" "$site.part/$music"
# The favicon is the program's own icon; the others are drawn at their sizes.
cp shell/resources/nani.ico "$site.part/favicon.ico"
for size in 16 32 192 512; do build/tools/make_icon/nani-make-icon --size "$size" "$site.part/icon-$size.png"; done
# The worker's cache is named after the version and the files' contents, so
# any new build replaces what a visitor keeps.
version=$(sed -nE 's/^project\(nani VERSION ([0-9.]+).*/\1/p' CMakeLists.txt)
digest=$(cd "$site.part" && find . -type f -print0 | LC_ALL=C sort -z | xargs -0 sha256sum | sha256sum | cut -c1-12)
music_json=$(python3 -c 'import json, sys; print(json.dumps(sys.argv[1]))' "$music")
sed -e "s/@NANI_CACHE@/nani-$version-$digest/" -e "s|@NANI_MUSIC_JSON@|$music_json|" platform/web/site/sw.js.in \
  > "$site.part/sw.js"
rm -rf "$site"
mv "$site.part" "$site"
echo "built $site/"
