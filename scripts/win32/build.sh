#!/usr/bin/env bash
# Builds nani.exe for 32-bit Windows into build-win32/: the audio libraries
# from Debian's sources first (once), then the program itself.
# `build.sh x86_64` builds the same program for 64-bit Windows into build-win64/.
set -euo pipefail
cd "$(dirname "$0")/../.."
arch=${1:-i686}
case $arch in
  i686) dir=$PWD/build-win32 ;;
  x86_64) dir=$PWD/build-win64 ;;
  *) echo "build.sh: unknown architecture '$arch' (i686 or x86_64)" >&2; exit 2 ;;
esac
toolchain=$PWD/cmake/mingw-$arch.cmake
bash scripts/win32/deps.sh --build-only
bash scripts/win32/build-libs.sh "$dir/deps" "$toolchain"
# Compiler flags come from the toolchain file only when the cache is made:
# a changed toolchain file starts the configuration afresh.
digest=$(cat "$toolchain" cmake/mingw-common.cmake | sha256sum | cut -d' ' -f1)
if [ "$(cat "$dir/.toolchain-digest" 2> /dev/null)" != "$digest" ]; then
  rm -rf "$dir/CMakeCache.txt" "$dir/CMakeFiles"
fi
cmake -S . -B "$dir" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DNANI_WIN32_DEPS="$dir/deps/prefix" -DNANI_TESTS=OFF -DNANI_BENCH=OFF > /dev/null
echo "$digest" > "$dir/.toolchain-digest"
ninja -C "$dir" -j2 nani nani-effect-hash
echo "built $dir/nani.exe"
