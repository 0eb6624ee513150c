// The replay tool's output formats, written to any stream; where they go
// (and how a failed run leaves the user's files alone) is pending_file.h's.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

#include "effect/line_web.h"

// width x height words, row after row, each as 4 little-endian bytes.
void writeFrameRaw(FILE* f, const uint32_t* pixels, size_t count);
// The effect's fields, one item a line, floating point as exact hex ("%a").
void writeState(FILE* f, const LineWeb& web, uint32_t randomState);
