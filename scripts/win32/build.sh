#!/usr/bin/env bash
# Builds nani.exe for 32-bit Windows into build-win32/: the audio libraries
# from Debian's sources first (once), then the program itself, then the zip
# a Windows user unpacks, build-win32/nani-win32.zip: one folder nani/ with
# nani.exe, nani.scr (the same program as a screen saver), the demo track
# under the show's music name, and a README.txt.
# `build.sh x86_64` builds the same for 64-bit Windows into build-win64/
# (nani-win64.zip).
set -euo pipefail
cd "$(dirname "$0")/../.."
arch=${1:-i686}
case $arch in
  i686) dir=$PWD/build-win32 zip=nani-win32.zip ;;
  x86_64) dir=$PWD/build-win64 zip=nani-win64.zip ;;
  *) echo "build.sh: unknown architecture '$arch' (i686 or x86_64)" >&2; exit 2 ;;
esac
toolchain=$PWD/cmake/mingw-$arch.cmake
bash scripts/win32/deps.sh --build-only
bash scripts/build-audio-libs.sh windows "$dir/deps" "$toolchain"
# Compiler flags come from the toolchain file only when the cache is made:
# a changed toolchain file starts the configuration afresh, and so do
# libraries in another place (deps/prefix points into the library cache; the
# build is given the place itself, which their pkg-config files name).
libs=$(realpath "$dir/deps/prefix")
digest=$( (cat "$toolchain" cmake/mingw-common.cmake; echo "$libs") | sha256sum | cut -d' ' -f1)
if [ "$(cat "$dir/.toolchain-digest" 2> /dev/null)" != "$digest" ]; then
  rm -rf "$dir/CMakeCache.txt" "$dir/CMakeFiles"
fi
cmake -S . -B "$dir" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DNANI_WIN32_DEPS="$libs" -DNANI_TESTS=OFF -DNANI_BENCH=OFF > /dev/null
echo "$digest" > "$dir/.toolchain-digest"
ninja -C "$dir" -j"${NANI_JOBS:-$(nproc)}" nani nani-effect-hash nani-spectrum-trace nani-spectrum-trace-waveout
echo "built $dir/nani.exe"

# The zip. The demo track is made by the host's nani-make-track in the
# normal build folder, where installing from that folder makes it too, and
# kept until that tool changes.
bash scripts/deps.sh
[ -f build/build.ninja ] || cmake -S . -B build -G Ninja > /dev/null
ninja -C build -j"${NANI_JOBS:-$(nproc)}" nani-make-track
music=$(cat data/music-name.txt)
track=build/data/$music
if [ ! -f "$track" ] || [ build/tools/make_track/nani-make-track -nt "$track" ]; then
  mkdir -p build/data
  rm -f "$track"
  build/tools/make_track/nani-make-track "$track"
fi
# Everything in one folder, nani/, so that unpacking never strews files
# over the folder it is unpacked in.
stage=$dir/zip
rm -rf "$stage"
mkdir -p "$stage/nani"
cp "$track" "$stage/nani/$music"
# Without its debugging information, which only a developer's build folder
# needs: two thirds of the file.
"$arch-w64-mingw32-strip" -o "$stage/nani/nani.exe" "$dir/nani.exe"
# The same program as a screen saver: Windows knows one by its name.
cp "$stage/nani/nani.exe" "$stage/nani/nani.scr"
# Windows line ends, so that Notepad shows the lines on every Windows.
sed 's/$/\r/' scripts/win32/README.txt > "$stage/nani/README.txt"
rm -f "$dir/$zip.part"
# A fixed time stamp: the zip's bytes depend on its files alone.
(cd "$stage" && cmake -E tar cf "$dir/$zip.part" --format=zip "--mtime=2026-01-01 00:00:00 UTC" \
  nani/nani.exe nani/nani.scr "nani/$music" nani/README.txt)
mv "$dir/$zip.part" "$dir/$zip"
echo "built $dir/$zip"
