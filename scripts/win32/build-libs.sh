#!/usr/bin/env bash
# Builds libogg, libvorbis (with vorbisfile), libopus, opusfile, libFLAC,
# libmpg123, KissFFT and speexdsp for Windows as static
# libraries from Debian's own source packages, for the toolchain file $2
# (default cmake/mingw-i686.cmake): sources in $1/src (default
# build-win32/deps), the installed libraries, headers and pkg-config files
# outside the clone, in a cache keyed by what they are made from
# (scripts/lib-cache.sh), with $1/prefix pointing there. Does nothing when
# they are already there.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
deps=$(realpath -m "${1:-$root/build-win32/deps}")
toolchain=$(realpath "${2:-$root/cmake/mingw-i686.cmake}")
. "$root/scripts/lib-cache.sh"
sources="libogg libvorbis kissfft speexdsp opus opusfile flac mpg123"
compiler=$(sed -n 's/^set(triplet \(.*\))$/\1/p' "$toolchain")-gcc-posix
prefix=$(lib_cache_prefix "win32-$(basename "$toolchain" .cmake)" "$compiler" "$sources" -- \
  "$0" "$toolchain" "$root/cmake/mingw-common.cmake" "$root/scripts/lib-cache.sh" \
  "$root/scripts/patch-audio-sources.sh" "$root/tests/fuzz/upstream")
stamp=$prefix/.complete

# The stamp is written last, so an interrupted build is redone, not trusted;
# it names the toolchain files and this script, so a change to them rebuilds.
want=$(cat "$toolchain" "$root/cmake/mingw-common.cmake" "$0" "$root/scripts/patch-audio-sources.sh" \
  "$root"/tests/fuzz/upstream/*.patch | sha256sum | cut -d' ' -f1)
lib_cache_use "$prefix" "$want" "$deps/prefix" && exit 0

mkdir -p "$deps/src"
cd "$deps/src"
for pkg in $sources; do
  compgen -G "$pkg-[0-9]*/" > /dev/null || bash "$root/scripts/source-package.sh" "$pkg"
done

rm -rf "$prefix" "$deps/work"
# Only the libraries built here may be found, never the host's.
export PKG_CONFIG_LIBDIR=$prefix/lib/pkgconfig
build() {  # name, source dir, cmake args...
  local name=$1 src=$2
  shift 2
  cmake -S "$src" -B "$deps/work/$name" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DCMAKE_INSTALL_INCLUDEDIR=include -DCMAKE_INSTALL_LIBDIR=lib -DCMAKE_INSTALL_BINDIR=bin \
    "$@" > "$deps/work-$name.log" ||
    { echo "build-libs: configuring $name failed, see $deps/work-$name.log" >&2; exit 1; }
  ninja -C "$deps/work/$name" -j2 install >> "$deps/work-$name.log" ||
    { echo "build-libs: building $name failed, see $deps/work-$name.log" >&2; exit 1; }
}
# libogg and libvorbis with the fixes for faults the decoder fuzzer found.
bash "$root/scripts/patch-audio-sources.sh" "$deps/work/src"
build ogg "$deps/work/src/ogg" -DINSTALL_DOCS=OFF
build vorbis "$deps/work/src/vorbis" \
  -DOGG_INCLUDE_DIR="$prefix/include" -DOGG_LIBRARY="$prefix/lib/libogg.a"
build flac "$(ls -d flac-[0-9]*/ | head -1)" -DBUILD_CXXLIBS=OFF -DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF \
  -DBUILD_TESTING=OFF -DBUILD_DOCS=OFF -DINSTALL_MANPAGES=OFF -DWITH_OGG=OFF -DWITH_STACK_PROTECTOR=OFF \
  -DWITH_FORTIFY_SOURCE=OFF -DINSTALL_CMAKE_CONFIG_MODULE=OFF
build mpg123 "$(ls -d mpg123-[0-9]*/ | head -1)ports/cmake" -DBUILD_LIBOUT123=OFF -DBUILD_PROGRAMS=OFF \
  -DNETWORK=OFF -DNO_MESSAGES=ON
# libopus's release and opusfile have only their autotools builds complete.
# Their configure adds _FORTIFY_SOURCE unless it is set: mingw's C library
# has no checked memcpy to link against, so it is set, to 0.
triplet=$(sed -n 's/^set(triplet \(.*\))$/\1/p' "$toolchain")
autotools() {  # name, source dir, configure args...
  local name=$1 src=$2
  shift 2
  mkdir -p "$deps/work/$name"
  (cd "$deps/work/$name" &&
    "$deps/src/$src/configure" --host="$triplet" --prefix="$prefix" --disable-shared --enable-static "$@" \
      CC="$triplet-gcc-posix" CFLAGS="-O2 -msse2 -mfpmath=sse -ffp-contract=off -D_FORTIFY_SOURCE=0" > "$deps/work-$name.log" 2>&1 &&
    make -j2 install >> "$deps/work-$name.log" 2>&1) ||
    { echo "build-libs: building $name failed, see $deps/work-$name.log" >&2; exit 1; }
}
autotools opus "$(ls -d opus-[0-9]*/ | head -1)" --disable-doc --disable-extra-programs --disable-stack-protector
# Without the HTTP part opusfile needs no more than libopus and libogg.
autotools opusfile "$(ls -d opusfile-[0-9]*/ | head -1)" --disable-http --disable-examples --disable-doc
build kissfft "$(ls -d kissfft-[0-9]*/ | head -1)" -DKISSFFT_DATATYPE=float -DKISSFFT_STATIC=ON \
  -DKISSFFT_TEST=OFF -DKISSFFT_TOOLS=OFF -DKISSFFT_PKGCONFIG=ON -DKISSFFT_OPENMP=OFF
# speexdsp has only its autotools build too.
autotools speexdsp "$(ls -d speexdsp-[0-9]*/ | head -1)" --disable-examples --disable-neon

for lib in libogg.a libvorbis.a libvorbisfile.a libopus.a libopusfile.a libFLAC.a libmpg123.a libkissfft-float.a libspeexdsp.a; do
  [ -f "$prefix/lib/$lib" ] || { echo "build-libs: $lib was not installed (see $deps/work-*.log)" >&2; exit 1; }
done
rm -rf "$deps/work"
echo "$want" > "$stamp"
lib_cache_link "$prefix" "$deps/prefix"
