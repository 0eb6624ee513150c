#!/usr/bin/env bash
# Builds nani.exe for 32-bit Windows into build-win32/ (or $1): the audio
# libraries from Debian's sources first (once), then the program itself.
set -euo pipefail
cd "$(dirname "$0")/../.."
dir=$(realpath -m "${1:-build-win32}")
bash scripts/win32/build-libs.sh "$dir/deps"
cmake -S . -B "$dir" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-i686.cmake" \
  -DNANI_WIN32_DEPS="$dir/deps/prefix" -DNANI_TESTS=OFF -DNANI_BENCH=OFF > /dev/null
ninja -C "$dir" -j2 nani
echo "built $dir/nani.exe"
