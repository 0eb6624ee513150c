#!/usr/bin/env bash
# Copies Debian's libogg and libvorbis sources (the libogg-*/ and libvorbis-*/
# folders in the current one) to $1/ogg and $1/vorbis and applies our fixes
# for faults found by the decoder fuzzer (tests/fuzz/upstream/, with a note
# for the libraries' maintainers). Every build of these libraries from source
# (the fuzzer's, Windows, the browser) goes through it. A fresh copy each
# time, so the unpacked sources stay as Debian ships them.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=$(realpath -m "$1")
ogg=$(ls -d libogg-[0-9]*/ | head -1)
vorbis=$(ls -d libvorbis-[0-9]*/ | head -1)
rm -rf "$out/ogg" "$out/vorbis"
mkdir -p "$out"
cp -r "$ogg" "$out/ogg"
cp -r "$vorbis" "$out/vorbis"
shopt -s nullglob
for p in "$root"/tests/fuzz/upstream/libogg-*.patch; do patch -s -d "$out/ogg" -p1 < "$p"; done
for p in "$root"/tests/fuzz/upstream/libvorbis-*.patch; do patch -s -d "$out/vorbis" -p1 < "$p"; done
