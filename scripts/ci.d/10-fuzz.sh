#!/usr/bin/env bash
# Fuzzes, each for a short while, with clang's libFuzzer under AddressSanitizer
# and UBSan: the replay trace reader (and the effect behind it), and the music
# decoder every backend shares (with libogg, libvorbis and opusfile built from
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

echo "-- music decoder"
bash scripts/build-audio-libs.sh fuzz "$out/audio-libs"
libs=$out/audio-libs/prefix
clang++ -std=c++20 "${sanitize[@]}" -fsanitize=fuzzer,address,undefined \
  -Iplatform/audio -I"$libs/include" -I"$libs/include/opus" $(pkg-config --cflags sdl2) \
  $(pkg-config --cflags opus flac libmpg123) \
  tests/fuzz/decoder_fuzz.cpp platform/audio/audio_formats.cpp platform/audio/audio_vorbis.cpp \
  platform/audio/audio_opus.cpp platform/audio/audio_flac.cpp platform/audio/audio_mp3.cpp \
  platform/audio/audio_wav.cpp \
  "$libs/lib/libvorbisfile.a" "$libs/lib/libvorbis.a" "$libs/lib/libopusfile.a" \
  $(pkg-config --libs opus flac libmpg123 | sed 's/-logg//') \
  "$libs/lib/libogg.a" $(pkg-config --libs sdl2) -lm \
  -o "$out/decoder-fuzz"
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
