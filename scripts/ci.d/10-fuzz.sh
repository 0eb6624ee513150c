#!/usr/bin/env bash
# Fuzzes the replay trace reader (and the effect behind it) for a short while
# with clang's libFuzzer under AddressSanitizer and UBSan. Built outside the
# CMake tree: libFuzzer needs clang, the main build may use gcc.
# A crash, sanitizer report or failed check makes this script fail.
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${FUZZ_SECONDS:-20}
out=build-fuzz
mkdir -p "$out"
clang++ -std=c++20 -g -O1 -ffp-contract=off -fno-fast-math \
  -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all \
  -I. \
  tests/fuzz/trace_fuzz.cpp formats/trace.cpp effect/line_web.cpp effect/random.cpp \
  -o "$out/trace-fuzz"
# Work on a copy so the checked-in seeds stay as they are.
rm -rf "$out/corpus"
mkdir -p "$out/corpus"
cp tests/fuzz/seeds/* "$out/corpus/"
"$out/trace-fuzz" -max_total_time="$seconds" -max_len=4096 -timeout=10 \
  -dict=tests/fuzz/trace.dict -artifact_prefix="$out/" -print_final_stats=1 "$out/corpus"
