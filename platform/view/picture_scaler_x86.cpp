#include "picture_scaler_x86.h"

#if NANI_SCALER_X86
#include <immintrin.h>

#include <cstdint>

namespace picture_scaler_x86 {

namespace {

// A pixel pair's taps are bytes read as signed (x - 128) so that one
// multiply-add of unsigned weights (each below 256, two summing to 256)
// takes both: sum = a * wa + b * wb - 32768, which fits 16 signed bits. Then
// h = ((sum + 32768) >> 1) + 64 = (sum >> 1) + 16448, the portable
// arithmetic's value to the bit.
constexpr short pairOffset = 16448;

// Output rows go out by streaming stores where they are aligned for them:
// the output is a window's or a texture's pixels that another process or the
// GPU reads next, not this core, so the stores need not fetch their lines
// into this core's cache first (which, where that reader has just read them,
// costs more than the arithmetic).
__attribute__((target("avx2"))) inline void put(uint32_t* at, __m256i v, bool stream) {
  if (stream)
    _mm256_stream_si256(reinterpret_cast<__m256i*>(at), v);
  else
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(at), v);
}

inline bool streams(const uint32_t* out) { return (reinterpret_cast<uintptr_t>(out) & 31) == 0; }

}  // namespace

bool cpuHas(ScalerKernel kernel) {
  __builtin_cpu_init();
  switch (kernel) {
    case ScalerKernel::portable:
    case ScalerKernel::sse2: return true;
    case ScalerKernel::ssse3: return __builtin_cpu_supports("ssse3");
    case ScalerKernel::avx2: return __builtin_cpu_supports("avx2");
  }
  return false;
}

__attribute__((target("ssse3"))) void averagePairsSsse3(const PictureScaler& s, const uint32_t* row, uint16_t* out,
                                                        int pairs) {
  const int* base = s.pairBase.data();
  const uint8_t* shuffle = s.pairShuffle.data();
  const uint8_t* weights = s.pairWeights.data();
  const __m128i flip = _mm_set1_epi8(static_cast<char>(0x80));
  const __m128i offset = _mm_set1_epi16(pairOffset);
  for (int p = 0; p < pairs; ++p) {
    const __m128i source = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + base[p])), flip);
    const __m128i taps = _mm_shuffle_epi8(source, _mm_loadu_si128(reinterpret_cast<const __m128i*>(shuffle + 16 * p)));
    const __m128i sum = _mm_maddubs_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(weights + 16 * p)), taps);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8 * p), _mm_add_epi16(_mm_srai_epi16(sum, 1), offset));
  }
}

// Block b's two taps met by their weights: the sums of pixels 0-1 and 4-5 in
// `low`, 2-3 and 6-7 in `high` (see averageBlocksAvx2).
__attribute__((target("avx2"))) inline void blendBlockAvx2(const PictureScaler& s, const uint32_t* row, int b,
                                                           __m256i* low, __m256i* high) {
  const __m256i flip = _mm256_set1_epi8(static_cast<char>(0x80));
  const int32_t* taps = s.blockTaps.data() + 16 * b;
  const uint8_t* weights = s.blockWeights.data() + 64 * b;
  const __m256i source =
      _mm256_xor_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + s.blockBase[b])), flip);
  const __m256i a = _mm256_permutevar8x32_epi32(source, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(taps)));
  const __m256i c = _mm256_permutevar8x32_epi32(source, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(taps + 8)));
  *low =
      _mm256_maddubs_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(weights)), _mm256_unpacklo_epi8(a, c));
  *high = _mm256_maddubs_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(weights + 32)),
                               _mm256_unpackhi_epi8(a, c));
}

// Eight output pixels a block, from one load of eight source pixels: two
// permutes gather each pixel's taps a and b, interleaving their bytes pairs
// them by channel, and a multiply-add of the weights (in 1/256) blends them.
// The interleaving works in 128-bit halves, so the first register holds
// pixels 0-1 and 4-5, the second 2-3 and 6-7; the packing of meetRowsAvx2
// puts them back in order. The value kept is (sum >> 1): the portable
// arithmetic's h less 16448.
__attribute__((target("avx2"))) void averageBlocksAvx2(const PictureScaler& s, const uint32_t* row, uint16_t* out,
                                                       int blocks) {
  for (int b = 0; b < blocks; ++b) {
    __m256i low, high;
    blendBlockAvx2(s, row, b, &low, &high);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 32 * b), _mm256_srai_epi16(low, 1));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 32 * b + 16), _mm256_srai_epi16(high, 1));
  }
}

// v = near + ((far - near) * weight >> 16) as the portable code has it, less
// 16448; its rounded 1/128 steps, (v + 64) >> 7, come from one multiply with
// rounding, the signed packing clamps them to -128..127, and the flip of the
// top bit gives 0..255.
__attribute__((target("avx2"))) void meetRowsAvx2(const uint16_t* near, const uint16_t* far, int weight, uint32_t* out,
                                                  int blocks) {
  const __m256i w = _mm256_set1_epi16(static_cast<short>(weight));
  const __m256i level = _mm256_set1_epi16(256);
  const __m256i flip = _mm256_set1_epi8(static_cast<char>(0x80));
  const bool stream = streams(out);
  for (int b = 0; b < blocks; ++b) {
    const __m256i n0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(near + 32 * b));
    const __m256i n1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(near + 32 * b + 16));
    const __m256i f0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(far + 32 * b));
    const __m256i f1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(far + 32 * b + 16));
    const __m256i v0 = _mm256_add_epi16(n0, _mm256_mulhi_epi16(_mm256_sub_epi16(f0, n0), w));
    const __m256i v1 = _mm256_add_epi16(n1, _mm256_mulhi_epi16(_mm256_sub_epi16(f1, n1), w));
    const __m256i bytes = _mm256_packs_epi16(_mm256_mulhrs_epi16(v0, level), _mm256_mulhrs_epi16(v1, level));
    put(out + 8 * b, _mm256_xor_si256(bytes, flip), stream);
  }
  if (stream) _mm_sfence();
}

__attribute__((target("avx2"))) void takeRowAvx2(const uint16_t* near, uint32_t* out, int blocks) {
  const __m256i level = _mm256_set1_epi16(256);
  const __m256i flip = _mm256_set1_epi8(static_cast<char>(0x80));
  const bool stream = streams(out);
  for (int b = 0; b < blocks; ++b) {
    const __m256i n0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(near + 32 * b));
    const __m256i n1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(near + 32 * b + 16));
    const __m256i bytes = _mm256_packs_epi16(_mm256_mulhrs_epi16(n0, level), _mm256_mulhrs_epi16(n1, level));
    put(out + 8 * b, _mm256_xor_si256(bytes, flip), stream);
  }
  if (stream) _mm_sfence();
}

// Where every weight is a whole number of 256ths (the show's full-screen
// sizes), the same blocks round each source row to whole levels at once:
// one byte a channel, kept with its top bit flipped (a signed level), and
// pixels 0-7 in their own order again after the packing. Two such rows
// then meet by one more multiply-add of their interleaved bytes.
__attribute__((target("avx2"))) void averageBlocksToLevelsAvx2(const PictureScaler& s, const uint32_t* row,
                                                               uint8_t* out, int blocks) {
  const __m256i level = _mm256_set1_epi16(128);  // rounds x / 256 to whole levels
  for (int b = 0; b < blocks; ++b) {
    __m256i low, high;
    blendBlockAvx2(s, row, b, &low, &high);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 32 * b),
                        _mm256_packs_epi16(_mm256_mulhrs_epi16(low, level), _mm256_mulhrs_epi16(high, level)));
  }
}

__attribute__((target("avx2"))) void meetLevelsAvx2(const uint8_t* near, const uint8_t* far, int farWeight,
                                                    uint32_t* out, int blocks) {
  const __m256i w = _mm256_set1_epi16(static_cast<short>((256 - farWeight) | farWeight << 8));
  const __m256i flip = _mm256_set1_epi8(static_cast<char>(0x80));
  const __m256i level = _mm256_set1_epi16(128);
  const bool stream = streams(out);
  for (int b = 0; b < blocks; ++b) {
    const __m256i n = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(near + 32 * b));
    const __m256i f = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(far + 32 * b));
    const __m256i low = _mm256_maddubs_epi16(w, _mm256_unpacklo_epi8(n, f));
    const __m256i high = _mm256_maddubs_epi16(w, _mm256_unpackhi_epi8(n, f));
    const __m256i bytes = _mm256_packs_epi16(_mm256_mulhrs_epi16(low, level), _mm256_mulhrs_epi16(high, level));
    put(out + 8 * b, _mm256_xor_si256(bytes, flip), stream);
  }
  if (stream) _mm_sfence();
}

__attribute__((target("avx2"))) void takeLevelsAvx2(const uint8_t* near, uint32_t* out, int blocks) {
  const __m256i flip = _mm256_set1_epi8(static_cast<char>(0x80));
  const bool stream = streams(out);
  for (int b = 0; b < blocks; ++b)
    put(out + 8 * b, _mm256_xor_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(near + 32 * b)), flip),
        stream);
  if (stream) _mm_sfence();
}

// A new source row's blocks rounded to levels, and at once, block by block,
// an output row from it and another: the output's stores, bound by memory,
// then go out while the new row's arithmetic runs.
__attribute__((target("avx2"))) void averageAndMeetLevelsAvx2(const PictureScaler& s, const uint32_t* row,
                                                              uint8_t* fresh, const uint8_t* near, const uint8_t* far,
                                                              int farWeight, uint32_t* out, int blocks) {
  const int* base = s.blockBase.data();
  const int32_t* taps = s.blockTaps.data();
  const uint8_t* weights = s.blockWeights.data();
  const __m256i flip = _mm256_set1_epi8(static_cast<char>(0x80));
  const __m256i level = _mm256_set1_epi16(128);
  const __m256i w = _mm256_set1_epi16(static_cast<short>((256 - farWeight) | farWeight << 8));
  const bool stream = streams(out);
  const bool freshIsNear = near == fresh;
  for (int b = 0; b < blocks; ++b) {
    const __m256i source = _mm256_xor_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + base[b])), flip);
    const __m256i a =
        _mm256_permutevar8x32_epi32(source, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(taps + 16 * b)));
    const __m256i c =
        _mm256_permutevar8x32_epi32(source, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(taps + 16 * b + 8)));
    const __m256i low = _mm256_maddubs_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(weights + 64 * b)),
                                             _mm256_unpacklo_epi8(a, c));
    const __m256i high = _mm256_maddubs_epi16(
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(weights + 64 * b + 32)), _mm256_unpackhi_epi8(a, c));
    const __m256i h = _mm256_packs_epi16(_mm256_mulhrs_epi16(low, level), _mm256_mulhrs_epi16(high, level));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(fresh + 32 * b), h);
    // The new row from its register, not read back from its store.
    const __m256i n = freshIsNear ? h : _mm256_loadu_si256(reinterpret_cast<const __m256i*>(near + 32 * b));
    __m256i bytes = n;
    if (farWeight != 0) {
      const __m256i f = freshIsNear ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(far + 32 * b)) : h;
      bytes = _mm256_packs_epi16(_mm256_mulhrs_epi16(_mm256_maddubs_epi16(w, _mm256_unpacklo_epi8(n, f)), level),
                                 _mm256_mulhrs_epi16(_mm256_maddubs_epi16(w, _mm256_unpackhi_epi8(n, f)), level));
    }
    put(out + 8 * b, _mm256_xor_si256(bytes, flip), stream);
  }
  if (stream) _mm_sfence();
}

// Each source pixel as a 2 x 2 block, both output rows written from the
// registers (streamed where aligned) rather than the second copied from the
// first.
__attribute__((target("avx2"))) int doubleRowAvx2(const uint32_t* in, uint32_t* first, uint32_t* second,
                                                  int sourceWidth) {
  const __m256i low = _mm256_setr_epi32(0, 0, 1, 1, 2, 2, 3, 3);
  const __m256i high = _mm256_setr_epi32(4, 4, 5, 5, 6, 6, 7, 7);
  const bool stream = streams(first) && streams(second);
  int x = 0;
  for (; x + 8 <= sourceWidth; x += 8) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + x));
    const __m256i a = _mm256_permutevar8x32_epi32(v, low), b = _mm256_permutevar8x32_epi32(v, high);
    put(first + 2 * x, a, stream);
    put(first + 2 * x + 8, b, stream);
    put(second + 2 * x, a, stream);
    put(second + 2 * x + 8, b, stream);
  }
  if (stream) _mm_sfence();
  return x;
}

// The picture as it is, streamed where the target is aligned (else nothing
// done here: memcpy does that as well). Returns the words copied.
__attribute__((target("avx2"))) size_t copyAvx2(const uint32_t* in, uint32_t* out, size_t words) {
  if (!streams(out)) return 0;
  size_t x = 0;
  for (; x + 16 <= words; x += 16) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + x));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + x + 8));
    _mm256_stream_si256(reinterpret_cast<__m256i*>(out + x), a);
    _mm256_stream_si256(reinterpret_cast<__m256i*>(out + x + 8), b);
  }
  _mm_sfence();
  return x;
}

}  // namespace picture_scaler_x86

#endif
