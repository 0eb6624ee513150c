// Scales a 0x00RRGGBB picture to another size by averaging areas: each
// output pixel is the mean of the picture over the part of it that the
// pixel covers. A 1-pixel line therefore keeps a core at its full colour
// wherever the picture is enlarged, with even soft edges, and never drops
// out where it is reduced (it only dims); whole multiples come out as even
// blocks. Integer arithmetic only, so every backend shows the same pixels.
//
// The tables are made once for a pair of sizes (that allocates); a frame
// allocates nothing. Enlargements below twice the size (a full screen of
// 1280 x 1024, 1920 x 1080 or 2560 x 1440) run on the widest SIMD the
// machine has; the output rows are streamed where aligned, as a window's
// pixels are, since the X server or the GPU reads them next, not this core.
#pragma once
#include <cstdint>
#include <vector>

// The code that runs the enlargements below twice the size: plain C++, SSE2,
// SSSE3 (byte shuffles gather a pixel's two source pixels, one
// multiply-add blends them) or AVX2 (the same, eight pixels at a time). They
// give the same pixels, but for AVX2's rounding to whole levels (below).
enum class ScalerKernel { portable, sse2, ssse3, avx2 };

// Per output column (or row): the first source column it reads, how many,
// and their weights (summing to pictureScaleOne) in taps[first tap ...].
struct ScaleAxis {
  std::vector<int> first;
  std::vector<int> count;
  std::vector<int> tapStart;
  std::vector<uint16_t> weights;
  int maxCount = 0;
};

struct PictureScaler {
  int sourceWidth = 0, sourceHeight = 0;
  int width = 0, height = 0;
  int whole = 0;  // the factor when it is a whole multiple (1 a plain copy), else 0
  ScaleAxis columns, rows;
  // The columns' averages of the last source rows read, by row modulo
  // rows.maxCount: three channels in 1/16 steps.
  std::vector<uint16_t> rowCache;
  std::vector<int> cachedRow;
  // Where no output pixel reads more than two source pixels along either
  // axis (anything larger than half the picture): each output column's first
  // source column and its weight in 1/256 (eight lanes: four of the first
  // column, four of the next), each output row's first source row and its
  // weight in 1/65536, and the two source rows last averaged across the
  // columns (four 16-bit channels an output pixel).
  bool twoTaps = false;
  std::vector<int> columnFirst;
  std::vector<uint16_t> columnWeights;
  std::vector<int> rowFirst;
  std::vector<int> rowWeights;
  std::vector<uint16_t> tapRows;
  // SSSE3, per two output pixels: where a load of four source pixels
  // starts, which of its bytes each channel's two taps are, and their
  // weights (two bytes summing to 256). AVX2, per eight output pixels: where
  // a load of eight starts, which of them are each pixel's two taps, and
  // the weights in the order that its interleaving of the taps gives.
  ScalerKernel kernel = ScalerKernel::portable;
  std::vector<int> pairBase;
  std::vector<uint8_t> pairShuffle;
  std::vector<uint8_t> pairWeights;
  // AVX2 where every weight of both axes is a whole number of 256ths (the
  // show's full-screen sizes): each source row rounded to whole levels
  // before two rows meet, within a level of the exact average as the rest
  // (though not always the same level as the other kernels).
  bool levels = false;
  std::vector<int> blockBase;
  std::vector<int32_t> blockTaps;
  std::vector<uint8_t> blockWeights;
};

constexpr int pictureScaleOne = 4096;

// Prepares scaling from sourceWidth x sourceHeight to width x height; false
// when a size is not positive or beyond 16384, or the reduction is beyond a
// 60th (and then nothing may be scaled with it).
bool pictureScalerSetup(PictureScaler* scaler, int sourceWidth, int sourceHeight, int width, int height);

// Whether this machine runs the kernel. pictureScalerSetup picks the fastest
// it runs; pictureScalerUseKernel changes a set-up scaler to another (false,
// and no change, when the machine does not run it). AVX2 needs the taps of
// eight output pixels within eight source pixels (an enlargement by a sixth
// or more); where they are not, it leaves the work to SSSE3.
bool pictureScalerRuns(ScalerKernel kernel);
bool pictureScalerUseKernel(PictureScaler* scaler, ScalerKernel kernel);

// Writes the scaled picture into target, whose rows lie targetPitch words
// apart; the source has a pitch of its width.
void pictureScale(PictureScaler* scaler, const uint32_t* source, uint32_t* target, int targetPitch);

// The same where target already holds the scaled picture but for the source
// rows marked in changed (one byte a source row): only the output rows that
// read one of those are written, and marked in written (one byte an output
// row). The show's picture between two fades changes in a few hundred
// pixels, so most rows stay.
void pictureScaleChanged(PictureScaler* scaler, const uint32_t* source, uint32_t* target, int targetPitch,
                         const uint8_t* changed, uint8_t* written);
