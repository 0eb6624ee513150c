#!/usr/bin/env bash
# Builds libogg, libvorbis (with vorbisfile) and opusfile from Debian's source
# packages for the decoder fuzzer, instrumented like it (libFuzzer coverage, ASan,
# UBSan), with the fixes in tests/fuzz/upstream/ applied, into $1: the static
# libraries and include/. Does nothing when they are already there for the
# same fixes and script.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
out=$(realpath -m "$1")
patches=$root/tests/fuzz/upstream
stamp=$out/.complete
shopt -s nullglob
want=$(cat "$0" "$root/scripts/patch-audio-sources.sh" "$patches"/*.patch "$root"/tests/fuzz/fuzz-only/*.patch |
  sha256sum | cut -d' ' -f1)
[ -f "$stamp" ] && [ "$(cat "$stamp")" = "$want" ] && exit 0

mkdir -p "$out/src"
cd "$out/src"
for pkg in libogg libvorbis opusfile; do
  if ! compgen -G "$pkg-[0-9]*/" > /dev/null; then
    apt-get source -qq "$pkg" > /dev/null 2>&1 || {
      echo "build-audio-libs: 'apt-get source $pkg' failed; is there a deb-src entry? (scripts/win32/deps.sh adds one)" >&2
      exit 1
    }
  fi
done
rm -rf "$out/work" "$out/include" "$out"/*.a
bash "$root/scripts/patch-audio-sources.sh" "$out/work"
# opusfile is built from source for the fuzzer alone; the other builds take it
# as they did (tests/fuzz/fuzz-only/README.md).
cp -r "$(ls -d opusfile-[0-9]*/ | head -1)" "$out/work/opusfile"
for p in "$root"/tests/fuzz/fuzz-only/opusfile-*.patch; do patch -s -d "$out/work/opusfile" -p1 < "$p"; done

mkdir -p "$out/include/ogg" "$out/include/vorbis" "$out/include/opus"
sed -e 's/@INCLUDE_INTTYPES_H@/1/; s/@INCLUDE_STDINT_H@/1/; s/@INCLUDE_SYS_TYPES_H@/1/' \
  -e 's/@SIZE16@/int16_t/; s/@USIZE16@/uint16_t/; s/@SIZE32@/int32_t/; s/@USIZE32@/uint32_t/' \
  -e 's/@SIZE64@/int64_t/; s/@USIZE64@/uint64_t/' \
  "$out/work/ogg/include/ogg/config_types.h.in" > "$out/include/ogg/config_types.h"
cp "$out/work/ogg/include/ogg/ogg.h" "$out/work/ogg/include/ogg/os_types.h" "$out/include/ogg/"
cp "$out/work/vorbis/include/vorbis/codec.h" "$out/work/vorbis/include/vorbis/vorbisfile.h" "$out/include/vorbis/"
cp "$out/work/opusfile/include/opusfile.h" "$out/include/opus/"

flags=(-g -O1 -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -I"$out/include"
       $(pkg-config --cflags opus))
compile() {  # library, sources...
  local lib=$1 objs=()
  shift
  for src in "$@"; do
    local obj=$out/work/$lib-$(basename "$src" .c).o
    clang "${flags[@]}" -I"$out/work/vorbis/lib" -c "$src" -o "$obj"
    objs+=("$obj")
  done
  ar rcs "$out/$lib.a" "${objs[@]}"
}
compile libogg "$out/work/ogg/src/framing.c" "$out/work/ogg/src/bitwise.c"
compile libvorbisfile "$out/work/vorbis/lib/vorbisfile.c"
vorbis_sources=()
for src in "$out/work/vorbis/lib/"*.c; do
  case $(basename "$src") in
    vorbisfile.c | vorbisenc.c | barkmel.c | psytune.c | tone.c) ;;
    *) vorbis_sources+=("$src") ;;
  esac
done
compile libvorbis "${vorbis_sources[@]}"
compile libopusfile "$out/work/opusfile/src/"{info,internal,opusfile,stream}.c
rm -rf "$out/work"
echo "$want" > "$stamp"
