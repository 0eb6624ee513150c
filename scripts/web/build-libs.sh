#!/usr/bin/env bash
# Builds libogg, libvorbis (vorbisfile, vorbisenc), libopus, opusfile, libFLAC,
# libmpg123 (by its own CMake build), KissFFT, speexdsp and GoogleTest for
# WebAssembly as static libraries: all but GoogleTest from Debian's own source
# packages, GoogleTest from Debian's /usr/src/googletest, all by
# scripts/web/libs/CMakeLists.txt. They are installed outside the clone, in a
# cache keyed by what they are made from (scripts/lib-cache.sh), and $1/prefix
# (default build-web/deps/prefix) points there; sources and logs stay in $1.
# Does nothing when they are already there.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
deps=$(realpath -m "${1:-$root/build-web/deps}")
toolchain=$root/cmake/emscripten.cmake
. "$root/scripts/lib-cache.sh"
sources="libogg libvorbis kissfft speexdsp opus opusfile flac mpg123"
prefix=$(lib_cache_prefix web emcc "$sources" -- "$0" "$toolchain" "$root/scripts/web/libs" "$root/scripts/lib-cache.sh" \
  "$root/scripts/patch-audio-sources.sh" "$root/tests/fuzz/upstream")
stamp=$prefix/.complete
export NODE_PATH=/usr/share/nodejs

# The stamp is written last, so an interrupted build is redone, not trusted;
# it names the toolchain file, the library build and this script, so a change
# to them rebuilds.
want=$(cat "$toolchain" "$0" "$root/scripts/web/libs/CMakeLists.txt" "$root/scripts/patch-audio-sources.sh" \
  "$root"/tests/fuzz/upstream/*.patch | sha256sum | cut -d' ' -f1)
lib_cache_use "$prefix" "$want" "$deps/prefix" && exit 0

mkdir -p "$deps/src"
cd "$deps/src"
for pkg in $sources; do
  compgen -G "$pkg-[0-9]*/" > /dev/null || bash "$root/scripts/source-package.sh" "$pkg"
done

rm -rf "$prefix" "$deps/work" "$deps/work-mpg123" "$deps/patched"
# libogg and libvorbis with the fixes for faults the decoder fuzzer found.
bash "$root/scripts/patch-audio-sources.sh" "$deps/patched"
log=$deps/work.log
# Built for size: every byte is downloaded by every visitor, and the
# decoders at -Os still run far inside real time (README, "Browser").
size_flags=(-DCMAKE_BUILD_TYPE=Release "-DCMAKE_C_FLAGS_RELEASE=-Os -DNDEBUG" "-DCMAKE_CXX_FLAGS_RELEASE=-Os -DNDEBUG")
cmake -S "$root/scripts/web/libs" -B "$deps/work" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  "${size_flags[@]}" -DCMAKE_INSTALL_PREFIX="$prefix" \
  -DOGG="$deps/patched/ogg" -DVORBIS="$deps/patched/vorbis" \
  -DOPUS="$PWD/$(ls -d opus-[0-9]*/ | head -1)" -DOPUSFILE="$PWD/$(ls -d opusfile-[0-9]*/ | head -1)" \
  -DFLAC="$PWD/$(ls -d flac-[0-9]*/ | head -1)" \
  -DKISSFFT="$PWD/$(ls -d kissfft-[0-9]*/ | head -1)" -DSPEEXDSP="$PWD/$(ls -d speexdsp-[0-9]*/ | head -1)" \
  -DGTEST=/usr/src/googletest > "$log" 2>&1 ||
  { echo "build-libs: configuring failed, see $log" >&2; exit 1; }
ninja -C "$deps/work" -j2 install >> "$log" 2>&1 || { echo "build-libs: building failed, see $log" >&2; exit 1; }
# libmpg123's configuration is too large to restate: its own CMake build, the
# portable C decoder (wasm32 is no machine it has assembly for), with float
# output only (the decoder asks for nothing else), no resampling, equaliser,
# stream metadata or feeding API of its own: the browser downloads none of it.
cmake -S "$PWD/$(ls -d mpg123-[0-9]*/ | head -1)ports/cmake" -B "$deps/work-mpg123" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$toolchain" "${size_flags[@]}" -DCMAKE_INSTALL_PREFIX="$prefix" \
  -DCMAKE_INSTALL_LIBDIR=lib -DBUILD_SHARED_LIBS=OFF -DBUILD_LIBOUT123=OFF -DBUILD_PROGRAMS=OFF \
  -DNETWORK=OFF -DNO_MESSAGES=ON -DNO_16BIT=ON -DNO_8BIT=ON -DNO_32BIT=ON -DNO_NTOM=ON -DNO_DOWNSAMPLE=ON \
  -DNO_EQUALIZER=ON -DNO_ICY=ON -DNO_MOREINFO=ON -DNO_FEEDER=ON -DCMAKE_PROJECT_INCLUDE="$root/scripts/web/libs/mpg123-checks.cmake" \
  >> "$log" 2>&1 || { echo "build-libs: configuring libmpg123 failed, see $log" >&2; exit 1; }
ninja -C "$deps/work-mpg123" -j2 install >> "$log" 2>&1 ||
  { echo "build-libs: building libmpg123 failed, see $log" >&2; exit 1; }

for lib in libogg.a libvorbis.a libvorbisfile.a libvorbisenc.a libopus.a libopusfile.a libFLAC.a libmpg123.a \
  libkissfft-float.a libspeexdsp.a libgtest.a libgtest_main.a; do
  [ -f "$prefix/lib/$lib" ] || { echo "build-libs: $lib was not installed (see $log)" >&2; exit 1; }
done
rm -rf "$deps/work" "$deps/work-mpg123" "$deps/patched"
echo "$want" > "$stamp"
lib_cache_link "$prefix" "$deps/prefix"
