#!/usr/bin/env bash
# Builds the audio libraries from Debian's own source packages, with our
# fixes applied (scripts/patch-audio-sources.sh), as static libraries by one
# project, scripts/audio-libs/CMakeLists.txt, for one of:
#
#   page  DEPS  WebAssembly for the browser, built for size: libogg,
#               libvorbis (vorbisfile, vorbisenc), libopus, opusfile, libFLAC,
#               libmpg123 (by its own CMake build), KissFFT, speexdsp and
#               GoogleTest (from Debian's /usr/src/googletest), with pkg-config
#               files (default DEPS build-web/deps)
#   windows DEPS TOOLCHAIN
#               the same but vorbisenc and GoogleTest, for the mingw toolchain
#               file TOOLCHAIN (default cmake/mingw-i686.cmake; default DEPS
#               build-win32/deps)
#   fuzz  DEPS  libogg, libvorbis (vorbisfile) and opusfile instrumented like
#               the decoder fuzzer (clang, libFuzzer coverage, ASan, UBSan),
#               opusfile with the fuzzer's own fix too (tests/fuzz/fuzz-only/)
#
# They are installed outside the clone, in a cache keyed by what they are
# made from (scripts/lib-cache.sh), and DEPS/prefix points there; sources and
# logs stay in DEPS. Does nothing when they are already there.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
case ${1:-} in
  page | fuzz | windows) ;;
  *) echo "usage: build-audio-libs.sh page|windows|fuzz [DEPS [TOOLCHAIN]]" >&2; exit 2 ;;
esac
for_=$1
. "$root/scripts/lib-cache.sh"
recipe=("$0" "$root/scripts/audio-libs" "$root/scripts/lib-cache.sh" "$root/scripts/patch-audio-sources.sh"
  "$root/tests/fuzz/upstream")
if [ "$for_" = page ]; then
  deps=$(realpath -m "${2:-$root/build-web/deps}")
  toolchain=$root/cmake/emscripten.cmake
  sources="libogg libvorbis kissfft speexdsp opus opusfile flac mpg123"
  compiler=emcc
  recipe+=("$toolchain")
  # Built for size: every byte is downloaded by every visitor, and the
  # decoders at -Os still run far inside real time (README, "Browser").
  flags=(-DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release "-DCMAKE_C_FLAGS_RELEASE=-Os -DNDEBUG"
    "-DCMAKE_CXX_FLAGS_RELEASE=-Os -DNDEBUG")
  export NODE_PATH=/usr/share/nodejs
elif [ "$for_" = windows ]; then
  deps=$(realpath -m "${2:-$root/build-win32/deps}")
  toolchain=$(realpath "${3:-$root/cmake/mingw-i686.cmake}")
  sources="libogg libvorbis kissfft speexdsp opus opusfile flac mpg123"
  compiler=$(sed -n 's/^set(triplet \(.*\))$/\1/p' "$toolchain")-gcc-posix
  recipe+=("$toolchain" "$root/cmake/mingw-common.cmake")
  # The libraries' own optimisation; the toolchain adds SSE2 doubles.
  flags=(-DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release "-DCMAKE_C_FLAGS_RELEASE=-O2 -DNDEBUG"
    "-DCMAKE_CXX_FLAGS_RELEASE=-O2 -DNDEBUG" -DNANI_LIBS_FOR=windows)
else
  deps=$(realpath -m "${2:-$root/build-fuzz/audio-libs}")
  sources="libogg libvorbis opusfile"
  compiler=clang
  recipe+=("$root/tests/fuzz/fuzz-only")
  fuzz_flags="-g -O1 -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all"
  flags=(-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=None
    "-DCMAKE_C_FLAGS=$fuzz_flags" "-DCMAKE_CXX_FLAGS=$fuzz_flags" -DNANI_LIBS_FOR=fuzz
    -DOPUS_INCLUDE="$(pkg-config --variable=includedir opus)/opus")
fi
# The sources come from Debian's source packages, and their versions name the
# cache entry: both need a deb-src entry.
bash "$root/scripts/install-packages.sh" --deb-src dpkg-dev
name=$for_
[ "$for_" = windows ] && name=win32-$(basename "$toolchain" .cmake)
prefix=$(lib_cache_prefix "$name" "$compiler" "$sources" -- "${recipe[@]}")
stamp=$prefix/.complete
# Only the libraries built here may be found, never the host's.
[ "$for_" = windows ] && export PKG_CONFIG_LIBDIR=$prefix/lib/pkgconfig

# The stamp is written last, so an interrupted build is redone, not trusted;
# it names everything the libraries are made with, so a change to it
# rebuilds.
want=$(find "${recipe[@]}" -type f -print0 | sort -z | xargs -0 cat | sha256sum | cut -d' ' -f1)
lib_cache_use "$prefix" "$want" "$deps/prefix" && exit 0

mkdir -p "$deps/src"
cd "$deps/src"
for pkg in $sources; do
  compgen -G "$pkg-[0-9]*/" > /dev/null || bash "$root/scripts/source-package.sh" "$pkg"
done

rm -rf "$prefix" "$deps/work" "$deps/work-mpg123" "$deps/patched"
# libogg and libvorbis with the fixes for faults the decoder fuzzer found.
bash "$root/scripts/patch-audio-sources.sh" "$deps/patched"
opusfile=$PWD/$(ls -d opusfile-[0-9]*/ | head -1)
if [ "$for_" = fuzz ]; then
  # The fuzzer's opusfile carries a fix the other builds do without
  # (tests/fuzz/fuzz-only/README.md).
  cp -r "$opusfile" "$deps/patched/opusfile"
  for p in "$root"/tests/fuzz/fuzz-only/opusfile-*.patch; do patch -s -d "$deps/patched/opusfile" -p1 < "$p"; done
  opusfile=$deps/patched/opusfile
  set -- -DOPUSFILE="$opusfile"
else
  set -- -DOPUSFILE="$opusfile" -DOPUS="$PWD/$(ls -d opus-[0-9]*/ | head -1)" \
    -DFLAC="$PWD/$(ls -d flac-[0-9]*/ | head -1)" \
    -DKISSFFT="$PWD/$(ls -d kissfft-[0-9]*/ | head -1)" -DSPEEXDSP="$PWD/$(ls -d speexdsp-[0-9]*/ | head -1)" \
    -DGTEST=/usr/src/googletest
fi
log=$deps/work.log
cmake -S "$root/scripts/audio-libs" -B "$deps/work" -G Ninja "${flags[@]}" -DCMAKE_INSTALL_PREFIX="$prefix" \
  -DOGG="$deps/patched/ogg" -DVORBIS="$deps/patched/vorbis" "$@" > "$log" 2>&1 ||
  { echo "build-audio-libs: configuring failed, see $log" >&2; exit 1; }
ninja -C "$deps/work" -j2 install >> "$log" 2>&1 || { echo "build-audio-libs: building failed, see $log" >&2; exit 1; }
libs="libogg.a libvorbis.a libvorbisfile.a libopusfile.a"
if [ "$for_" != fuzz ]; then
  # libmpg123's configuration is too large to restate: its own CMake build.
  # For the page, the portable C decoder (wasm32 is no machine it has
  # assembly for), with float output only (the decoder asks for nothing
  # else), no resampling, equaliser, stream metadata or feeding API of its
  # own: the browser downloads none of it.
  mpg123=(-DBUILD_LIBOUT123=OFF -DBUILD_PROGRAMS=OFF -DNETWORK=OFF -DNO_MESSAGES=ON)
  [ "$for_" = page ] && mpg123+=(-DNO_16BIT=ON -DNO_8BIT=ON -DNO_32BIT=ON -DNO_NTOM=ON -DNO_DOWNSAMPLE=ON
    -DNO_EQUALIZER=ON -DNO_ICY=ON -DNO_MOREINFO=ON -DNO_FEEDER=ON
    -DCMAKE_PROJECT_INCLUDE="$root/scripts/audio-libs/mpg123-checks.cmake")
  cmake -S "$PWD/$(ls -d mpg123-[0-9]*/ | head -1)ports/cmake" -B "$deps/work-mpg123" -G Ninja \
    "${flags[@]}" -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_INSTALL_INCLUDEDIR=include \
    -DCMAKE_INSTALL_LIBDIR=lib -DCMAKE_INSTALL_BINDIR=bin -DBUILD_SHARED_LIBS=OFF "${mpg123[@]}" \
    >> "$log" 2>&1 || { echo "build-audio-libs: configuring libmpg123 failed, see $log" >&2; exit 1; }
  ninja -C "$deps/work-mpg123" -j2 install >> "$log" 2>&1 ||
    { echo "build-audio-libs: building libmpg123 failed, see $log" >&2; exit 1; }
  libs+=" libopus.a libFLAC.a libmpg123.a libkissfft-float.a libspeexdsp.a"
  [ "$for_" = page ] && libs+=" libvorbisenc.a libgtest.a libgtest_main.a"
fi

for lib in $libs; do
  [ -f "$prefix/lib/$lib" ] || { echo "build-audio-libs: $lib was not installed (see $log)" >&2; exit 1; }
done
rm -rf "$deps/work" "$deps/work-mpg123" "$deps/patched"
echo "$want" > "$stamp"
lib_cache_link "$prefix" "$deps/prefix"
