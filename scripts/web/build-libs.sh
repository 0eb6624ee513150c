#!/usr/bin/env bash
# Builds libogg, libvorbis (vorbisfile, vorbisenc), KissFFT and GoogleTest for
# WebAssembly as static libraries into $1 (default build-web/deps): the first
# three from Debian's own source packages, GoogleTest from Debian's
# /usr/src/googletest, all by scripts/web/libs/CMakeLists.txt. Does nothing
# when they are already there.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
deps=$(realpath -m "${1:-$root/build-web/deps}")
toolchain=$root/cmake/emscripten.cmake
prefix=$deps/prefix
stamp=$prefix/.complete
export NODE_PATH=/usr/share/nodejs

# The stamp is written last, so an interrupted build is redone, not trusted;
# it names the toolchain file, the library build and this script, so a change
# to them rebuilds.
want=$(cat "$toolchain" "$0" "$root/scripts/web/libs/CMakeLists.txt" "$root/scripts/patch-audio-sources.sh" \
  "$root"/tests/fuzz/upstream/*.patch | sha256sum | cut -d' ' -f1)
[ -f "$stamp" ] && [ "$(cat "$stamp")" = "$want" ] && exit 0

mkdir -p "$deps/src"
cd "$deps/src"
for pkg in libogg libvorbis kissfft; do
  if ! compgen -G "$pkg-[0-9]*/" > /dev/null; then
    apt-get source -qq "$pkg" > /dev/null 2>&1 || {
      echo "build-libs: 'apt-get source $pkg' failed; is there a deb-src entry? (scripts/win32/deps.sh adds one)" >&2
      exit 1
    }
  fi
done

rm -rf "$prefix" "$deps/work" "$deps/patched"
# libogg and libvorbis with the fixes for faults the decoder fuzzer found.
bash "$root/scripts/patch-audio-sources.sh" "$deps/patched"
log=$deps/work.log
cmake -S "$root/scripts/web/libs" -B "$deps/work" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
  -DOGG="$deps/patched/ogg" -DVORBIS="$deps/patched/vorbis" \
  -DKISSFFT="$PWD/$(ls -d kissfft-[0-9]*/ | head -1)" -DGTEST=/usr/src/googletest > "$log" 2>&1 ||
  { echo "build-libs: configuring failed, see $log" >&2; exit 1; }
ninja -C "$deps/work" -j2 install >> "$log" 2>&1 || { echo "build-libs: building failed, see $log" >&2; exit 1; }

for lib in libogg.a libvorbis.a libvorbisfile.a libvorbisenc.a libkissfft-float.a libgtest.a libgtest_main.a; do
  [ -f "$prefix/lib/$lib" ] || { echo "build-libs: $lib was not installed (see $log)" >&2; exit 1; }
done
rm -rf "$deps/work" "$deps/patched"
echo "$want" > "$stamp"
