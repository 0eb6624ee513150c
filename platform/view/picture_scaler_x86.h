// The scaler's kernels that need more than SSE2, built apart from the rest
// with the instruction sets they use and run only where the CPU says it has
// them. On other machines and compilers they are absent and never chosen.
#pragma once
#include <cstddef>
#include <cstdint>

#include "picture_scaler.h"

#if (defined(__GNUC__) || defined(__clang__)) && defined(__x86_64__) && !defined(_WIN32)
#define NANI_SCALER_X86 1
#else
#define NANI_SCALER_X86 0
#endif

namespace picture_scaler_x86 {

bool cpuHas(ScalerKernel kernel);

// One source row across the first `pairs` table pairs (two output pixels
// each): the 16-bit channel averages of the two-tap arithmetic.
void averagePairsSsse3(const PictureScaler& s, const uint32_t* row, uint16_t* out, int pairs);
// The same for the first `blocks` blocks of eight output pixels, each block
// in an order of its own and offset by a constant (picture_scaler_x86.cpp).
void averageBlocksAvx2(const PictureScaler& s, const uint32_t* row, uint16_t* out, int blocks);

// Two such rows of blocks meet into output pixels.
void meetRowsAvx2(const uint16_t* near, const uint16_t* far, int weight, uint32_t* out, int blocks);
// One row alone (its weight in the output row is all of it).
void takeRowAvx2(const uint16_t* near, uint32_t* out, int blocks);

// Where every weight is a whole number of 256ths: rows rounded to levels,
// a byte a channel with its top bit flipped, then two rows meet by the far
// one's weight in 1/256 (taken alone at 0).
void averageBlocksToLevelsAvx2(const PictureScaler& s, const uint32_t* row, uint8_t* out, int blocks);
void meetLevelsAvx2(const uint8_t* near, const uint8_t* far, int farWeight, uint32_t* out, int blocks);
void takeLevelsAvx2(const uint8_t* near, uint32_t* out, int blocks);
// The two at once: a new row into `fresh`, and an output row from near and
// far, one of which is `fresh`.
void averageAndMeetLevelsAvx2(const PictureScaler& s, const uint32_t* row, uint8_t* fresh, const uint8_t* near,
                              const uint8_t* far, int farWeight, uint32_t* out, int blocks);

// Whole 2x blocks: a source row into two output rows, as far as whole
// runs of eight source pixels go; returns how far that is.
int doubleRowAvx2(const uint32_t* in, uint32_t* first, uint32_t* second, int sourceWidth);

// The picture at its own size into an aligned target; returns how many words
// it copied (none where the target is not aligned).
size_t copyAvx2(const uint32_t* in, uint32_t* out, size_t words);

}  // namespace picture_scaler_x86
