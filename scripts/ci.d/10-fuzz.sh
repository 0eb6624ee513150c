#!/usr/bin/env bash
# Fuzzes, each for a short while, with clang's libFuzzer under AddressSanitizer
# and UBSan: the replay trace reader (and the effect behind it), the music
# decoder every backend shares and the conversion to the show's rate behind it (with libogg, libvorbis and opusfile built from
# Debian's sources under the same sanitizers, our fixes applied, so faults
# inside them count too). Built outside the CMake tree: libFuzzer needs clang,
# the main build may use gcc. A crash, sanitizer report, timeout or failed check makes
# this script fail. FUZZ_SECONDS sets each target's time (default 20).
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${FUZZ_SECONDS:-20}
out=build-fuzz
mkdir -p "$out"
sanitize=(-g -O1 -ffp-contract=off -fno-fast-math -fno-sanitize-recover=all)

echo "-- trace reader"
clang++ -std=c++20 "${sanitize[@]}" -fsanitize=fuzzer,address,undefined \
  -I. \
  tests/fuzz/trace_fuzz.cpp formats/trace.cpp effect/line_web.cpp effect/random.cpp \
  -o "$out/trace-fuzz"
# Work on a copy so the checked-in seeds stay as they are.
rm -rf "$out/corpus"
mkdir -p "$out/corpus"
cp tests/fuzz/seeds/* "$out/corpus/"
"$out/trace-fuzz" -max_total_time="$seconds" -max_len=4096 -timeout=10 \
  -dict=tests/fuzz/trace.dict -artifact_prefix="$out/" -print_final_stats=1 "$out/corpus"

# Every name this script defines (-D...), should it ever define one, must be
# one the code tests, or the fuzzed build is not the one that ships (a
# misspelt name only leaves a path out, silently).
for name in $(grep -o -- '-D[A-Za-z_][A-Za-z0-9_]*' "$0" | cut -c3- | sort -u); do
  if ! grep -rqE "^[[:space:]]*#[[:space:]]*(ifn?def[[:space:]]+$name\b|(el)?if.*defined[[:space:]]*\(?[[:space:]]*$name\b)" \
      platform formats effect tests/fuzz; then
    echo "10-fuzz.sh: -D$name is a name no source file tests" >&2
    exit 1
  fi
done

echo "-- music decoder, and the music at the show's rate (decoder and converter)"
bash scripts/build-audio-libs.sh fuzz "$out/audio-libs"
libs=$out/audio-libs/prefix
audio=(-Iplatform/audio -Itests/fuzz -I"$libs/include" -I"$libs/include/opus"
  $(pkg-config --cflags sdl2 opus flac libmpg123 speexdsp)
  platform/audio/audio_formats.cpp platform/audio/audio_vorbis.cpp platform/audio/audio_opus.cpp
  platform/audio/audio_flac.cpp platform/audio/audio_mp3.cpp platform/audio/audio_wav.cpp
  platform/audio/audio_resampler.cpp platform/audio/audio_problem.cpp
  "$libs/lib/libvorbisfile.a" "$libs/lib/libvorbis.a" "$libs/lib/libopusfile.a"
  $(pkg-config --libs opus flac libmpg123 speexdsp | sed 's/-logg//')
  "$libs/lib/libogg.a" $(pkg-config --libs sdl2) -lm)
clang++ -std=c++20 "${sanitize[@]}" -fsanitize=fuzzer,address,undefined \
  tests/fuzz/decoder_fuzz.cpp "${audio[@]}" -o "$out/decoder-fuzz"
clang++ -std=c++20 "${sanitize[@]}" -fsanitize=fuzzer,address,undefined \
  tests/fuzz/source_fuzz.cpp platform/audio/audio_source.cpp "${audio[@]}" -o "$out/source-fuzz"
# Seeds are real encodes made now by the project's own writer, and by ffmpeg
# from those for the other formats.
clang++ -std=c++20 -O1 -Itools/make_track tests/fuzz/make_decoder_seeds.cpp tools/make_track/vorbis_writer.cpp \
  $(pkg-config --cflags --libs vorbisenc vorbis ogg) -o "$out/make-decoder-seeds"
rm -rf "$out/decoder-corpus"
mkdir -p "$out/decoder-corpus"
"$out/make-decoder-seeds" "$out/decoder-corpus"
bash tests/fuzz/make_format_seeds.sh "$out/decoder-corpus"
# The library's own seek on the file that showed its fault (see
# tests/fuzz/upstream/README.md) stays clean with the fixes applied.
clang -g -O1 -fsanitize=address,undefined -fno-sanitize-recover=all -I"$libs/include" \
  tests/fuzz/upstream/seek_repro.c "$libs/lib/libvorbisfile.a" "$libs/lib/libvorbis.a" "$libs/lib/libogg.a" -lm \
  -o "$out/seek-repro"
"$out/seek-repro" tests/fuzz/decoder-regressions/broken-chained.ogg 34368
# Files that once crashed it are replayed first, then fuzzed from.
for f in tests/fuzz/decoder-regressions/*; do
  "$out/decoder-fuzz" -timeout=10 -rss_limit_mb=2048 "$f"
  cp "$f" "$out/decoder-corpus/"
done
"$out/decoder-fuzz" -max_total_time="$seconds" -max_len=65536 -timeout=10 -rss_limit_mb=2048 \
  -artifact_prefix="$out/" -print_final_stats=1 "$out/decoder-corpus"
# The source target's first byte picks the show's rate; the seeds ask for
# 44100 Hz (a conversion for most of them) and, once each, the file's own.
rm -rf "$out/source-corpus"
mkdir -p "$out/source-corpus"
for f in "$out/decoder-corpus"/*; do
  { printf '\000'; cat "$f"; } > "$out/source-corpus/$(basename "$f")"
  { printf '\002'; cat "$f"; } > "$out/source-corpus/own-$(basename "$f")"
done
for f in tests/fuzz/decoder-regressions/*; do
  { printf '\000'; cat "$f"; } > "$out/source-regression"
  "$out/source-fuzz" -timeout=10 -rss_limit_mb=2048 "$out/source-regression"
done
"$out/source-fuzz" -max_total_time="$seconds" -max_len=65536 -timeout=10 -rss_limit_mb=2048 \
  -artifact_prefix="$out/source-" -print_final_stats=1 "$out/source-corpus"
