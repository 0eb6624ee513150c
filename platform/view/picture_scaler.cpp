#include "picture_scaler.h"

#include <algorithm>
#include <cstring>
#include <utility>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define NANI_SCALER_SSE2 1
#else
#define NANI_SCALER_SSE2 0
#endif

#include "picture_scaler_x86.h"

namespace {

constexpr int maxSide = 16384;
// The most source rows one output row may average: a reduction to less
// than a 60th is refused rather than given a table of its own.
constexpr int maxRowTaps = 64;

// Output pixel i covers [i * source, (i + 1) * source) and source pixel j
// covers [j * target, (j + 1) * target), in units of 1 / target source
// pixels; a weight is the overlap's share of the output pixel, rounded, with
// the rounding's remainder on the largest so that they sum to exactly one.
void makeAxis(ScaleAxis& axis, int source, int target) {
  axis.first.assign(target, 0);
  axis.count.assign(target, 0);
  axis.tapStart.assign(target, 0);
  axis.weights.clear();
  axis.maxCount = 0;
  for (int i = 0; i < target; ++i) {
    const int64_t begin = static_cast<int64_t>(i) * source, end = begin + source;
    const int first = static_cast<int>(begin / target);
    const int last = static_cast<int>((end - 1) / target);
    axis.first[i] = first;
    axis.count[i] = last - first + 1;
    axis.tapStart[i] = static_cast<int>(axis.weights.size());
    int sum = 0, largest = 0;
    for (int j = first; j <= last; ++j) {
      const int64_t from = begin > static_cast<int64_t>(j) * target ? begin : static_cast<int64_t>(j) * target;
      const int64_t to = end < static_cast<int64_t>(j + 1) * target ? end : static_cast<int64_t>(j + 1) * target;
      const int w = static_cast<int>(((to - from) * pictureScaleOne + source / 2) / source);
      const int at = static_cast<int>(axis.weights.size());
      axis.weights.push_back(static_cast<uint16_t>(w));
      if (w > axis.weights[axis.tapStart[i] + largest]) largest = at - axis.tapStart[i];
      sum += w;
    }
    axis.weights[axis.tapStart[i] + largest] =
        static_cast<uint16_t>(axis.weights[axis.tapStart[i] + largest] + (pictureScaleOne - sum));
    if (axis.count[i] > axis.maxCount) axis.maxCount = axis.count[i];
  }
}

// Source row y averaged across the output's columns, into three channels.
void averageRow(const PictureScaler& s, const uint32_t* row, uint16_t* out) {
  const ScaleAxis& c = s.columns;
  for (int x = 0; x < s.width; ++x) {
    const uint32_t* p = row + c.first[x];
    const uint16_t* w = &c.weights[c.tapStart[x]];
    uint32_t r = 0, g = 0, b = 0;
    for (int k = 0; k < c.count[x]; ++k) {
      r += w[k] * ((p[k] >> 16) & 0xFF);
      g += w[k] * ((p[k] >> 8) & 0xFF);
      b += w[k] * (p[k] & 0xFF);
    }
    // From 1/4096 to 1/16 steps, rounded: the sums of the rows below stay in 32 bits.
    out[3 * x] = static_cast<uint16_t>((r + 128) >> 8);
    out[3 * x + 1] = static_cast<uint16_t>((g + 128) >> 8);
    out[3 * x + 2] = static_cast<uint16_t>((b + 128) >> 8);
  }
}

// Two taps along each axis (anything larger than half the picture): the
// arithmetic, the same with SIMD or without, so every build shows the same
// pixels. A source row averaged across the output's columns keeps each
// channel as a 16-bit value in 1/128 steps of a level, plus a half level
// (64) for the rounding at the end:
//   h = ((p[f] * w + p[f + 1] * (256 - w)) >> 1) + 64,  w in 1/256,
// products that fit 16 unsigned bits. Two such rows meet in an output row
// by the weight of the nearer one (at most a half) in 1/65536:
//   v = near + ((far - near) * W >> 16),  out = v >> 7.

inline uint16_t columnAverage(uint32_t p0, uint32_t p1, int w, int shift) {
  const uint32_t a = (p0 >> shift) & 0xFF, b = (p1 >> shift) & 0xFF;
  return static_cast<uint16_t>(((a * w + b * (256 - w)) & 0xFFFF) >> 1) + 64;
}

inline uint32_t rowMeet(const uint16_t* near, const uint16_t* far, int weight) {
  uint32_t out = 0;
  for (int c = 0; c < 4; ++c) {
    const int32_t d = static_cast<int32_t>(far[c]) - static_cast<int32_t>(near[c]);
    const int32_t v = static_cast<int32_t>(near[c]) + ((d * weight) >> 16);
    const int32_t level = v >> 7;
    out |= static_cast<uint32_t>(level < 0 ? 0 : level > 255 ? 255 : level) << (8 * c);
  }
  return out;
}

// The row in channel order B, G, R, X (the word's bytes, little-endian),
// from output pixel `from` on.
void averageRowTail(const PictureScaler& s, const uint32_t* row, uint16_t* out, int from) {
  const int* first = s.columnFirst.data();
  const uint16_t* w = s.columnWeights.data();
  for (int x = from; x < s.width; ++x) {
    const uint32_t p0 = row[first[x]], p1 = row[first[x] + 1];
    const int wx = w[8 * x];
    for (int c = 0; c < 4; ++c) out[4 * x + c] = columnAverage(p0, p1, wx, 8 * c);
  }
}

#if NANI_SCALER_X86
// With whole 256ths for weights (PictureScaler::levels), each channel
// rounded to a level at once, its top bit flipped as the SIMD keeps it:
//   h = (p[f] * w + p[f + 1] * (256 - w) + 128) >> 8,
// and two rows meet the same way by the far one's weight W in 1/256:
//   out = (near * (256 - W) + far * W + 128) >> 8.
void averageRowToLevels(const PictureScaler& s, const uint32_t* row, uint8_t* out, int from) {
  for (int x = from; x < s.width; ++x) {
    const uint32_t p0 = row[s.columnFirst[x]], p1 = row[s.columnFirst[x] + 1];
    const uint32_t w = s.columnWeights[8 * static_cast<size_t>(x)];
    for (int c = 0; c < 4; ++c) {
      const uint32_t h = (((p0 >> 8 * c) & 0xFF) * w + ((p1 >> 8 * c) & 0xFF) * (256 - w) + 128) >> 8;
      out[4 * x + c] = static_cast<uint8_t>(h ^ 0x80);
    }
  }
}

void meetLevels(const uint8_t* near, const uint8_t* far, int farWeight, uint32_t* out, int from, int width) {
  for (int x = from; x < width; ++x) {
    uint32_t v = 0;
    for (int c = 0; c < 4; ++c) {
      const uint32_t n = near[4 * x + c] ^ 0x80u, f = far[4 * x + c] ^ 0x80u;
      v |= ((n * (256 - farWeight) + f * farWeight + 128) >> 8) << 8 * c;
    }
    out[x] = v;
  }
}
#endif

void averageRowTwoTaps(const PictureScaler& s, const uint32_t* row, uint16_t* out) {
  switch (s.kernel) {
#if NANI_SCALER_X86
    case ScalerKernel::avx2: {
      const int blocks = static_cast<int>(s.blockBase.size());
      if (s.levels) {
        uint8_t* bytes = reinterpret_cast<uint8_t*>(out);
        picture_scaler_x86::averageBlocksToLevelsAvx2(s, row, bytes, blocks);
        averageRowToLevels(s, row, bytes, 8 * blocks);
        return;
      }
      picture_scaler_x86::averageBlocksAvx2(s, row, out, blocks);
      averageRowTail(s, row, out, 8 * blocks);
      return;
    }
    case ScalerKernel::ssse3: {
      const int pairs = static_cast<int>(s.pairBase.size());
      picture_scaler_x86::averagePairsSsse3(s, row, out, pairs);
      averageRowTail(s, row, out, 2 * pairs);
      return;
    }
#endif
#if NANI_SCALER_SSE2
    case ScalerKernel::sse2: {
      const int* first = s.columnFirst.data();
      const uint16_t* w = s.columnWeights.data();
      const __m128i zero = _mm_setzero_si128();
      int x = 0;
      for (; x + 2 <= s.width; x += 2) {
        const __m128i a = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + first[x])), zero);
        const __m128i b =
            _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + first[x + 1])), zero);
        const __m128i ma = _mm_mullo_epi16(a, _mm_loadu_si128(reinterpret_cast<const __m128i*>(w + 8 * x)));
        const __m128i mb = _mm_mullo_epi16(b, _mm_loadu_si128(reinterpret_cast<const __m128i*>(w + 8 * x + 8)));
        const __m128i sum = _mm_add_epi16(_mm_unpacklo_epi64(ma, mb), _mm_unpackhi_epi64(ma, mb));
        const __m128i h = _mm_add_epi16(_mm_srli_epi16(sum, 1), _mm_set1_epi16(64));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * x), h);
      }
      averageRowTail(s, row, out, x);
      return;
    }
#endif
    default: averageRowTail(s, row, out, 0);
  }
}

// The far row's weight in 1/65536, at most a half.
void meetRows(const PictureScaler& s, const uint16_t* near, const uint16_t* far, int farWeight, uint32_t* out) {
  const int width = s.width;
  // The 16-bit arithmetic's multiplier is signed: a half is just under it.
  const int weight = std::min(farWeight, 32767);
  int x = 0;
#if NANI_SCALER_X86
  if (s.levels) {
    const uint8_t* n = reinterpret_cast<const uint8_t*>(near);
    const uint8_t* f = reinterpret_cast<const uint8_t*>(far);
    const int blocks = static_cast<int>(s.blockBase.size());
    const int w = farWeight >> 8;  // whole 256ths here
    if (w == 0)
      picture_scaler_x86::takeLevelsAvx2(n, out, blocks);
    else
      picture_scaler_x86::meetLevelsAvx2(n, f, w, out, blocks);
    meetLevels(n, f, w, out, 8 * blocks, width);
    return;
  }
  if (s.kernel == ScalerKernel::avx2) {
    const int blocks = static_cast<int>(s.blockBase.size());
    if (weight == 0)
      picture_scaler_x86::takeRowAvx2(near, out, blocks);
    else
      picture_scaler_x86::meetRowsAvx2(near, far, weight, out, blocks);
    x = 8 * blocks;
  }
#endif
#if NANI_SCALER_SSE2
  if (s.kernel == ScalerKernel::sse2 || s.kernel == ScalerKernel::ssse3) {
    const __m128i W = _mm_set1_epi16(static_cast<int16_t>(weight));
    for (; x + 4 <= width; x += 4) {
      const __m128i n0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(near + 4 * x));
      const __m128i n1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(near + 4 * x + 8));
      const __m128i f0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(far + 4 * x));
      const __m128i f1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(far + 4 * x + 8));
      const __m128i v0 = _mm_add_epi16(n0, _mm_mulhi_epi16(_mm_sub_epi16(f0, n0), W));
      const __m128i v1 = _mm_add_epi16(n1, _mm_mulhi_epi16(_mm_sub_epi16(f1, n1), W));
      const __m128i bytes = _mm_packus_epi16(_mm_srai_epi16(v0, 7), _mm_srai_epi16(v1, 7));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), bytes);
    }
  }
#endif
  for (; x < width; ++x) out[x] = rowMeet(near + 4 * x, far + 4 * x, weight);
}

// An output row is written only where one of the source rows it reads is
// marked in `changed` (all of them without it); `written` marks the rows
// written.
void scaleTwoTaps(PictureScaler& s, const uint32_t* source, uint32_t* target, int pitch, const uint8_t* changed,
                  uint8_t* written) {
  uint16_t* rowA = s.tapRows.data();
  uint16_t* rowB = rowA + 4 * static_cast<size_t>(s.width);
  int rowOfA = -1, rowOfB = -1;
  for (int y = 0; y < s.height; ++y) {
    const int first = s.rowFirst[y], second = first + 1;
    if (changed && !changed[first] && !changed[second]) {
      written[y] = 0;
      continue;
    }
    if (written) written[y] = 1;
    if (rowOfA != first) {
      if (rowOfB == first) {
        std::swap(rowA, rowB);
        rowOfA = first;
        rowOfB = -1;
      } else {
        averageRowTwoTaps(s, source + static_cast<size_t>(first) * s.sourceWidth, rowA);
        rowOfA = first;
      }
    }
    // The weight is of row A; the nearer row is the base.
    const int wa = s.rowWeights[y];
    uint32_t* out = target + static_cast<size_t>(y) * pitch;
    if (rowOfB != second) {
      const uint32_t* row = source + static_cast<size_t>(second) * s.sourceWidth;
      rowOfB = second;
#if NANI_SCALER_X86
      if (s.levels) {
        const uint16_t* near = wa >= 32768 ? rowA : rowB;
        const uint16_t* far = wa >= 32768 ? rowB : rowA;
        const int farWeight = (wa >= 32768 ? 65536 - wa : wa) >> 8;
        const int blocks = static_cast<int>(s.blockBase.size());
        uint8_t* fresh = reinterpret_cast<uint8_t*>(rowB);
        picture_scaler_x86::averageAndMeetLevelsAvx2(s, row, fresh, reinterpret_cast<const uint8_t*>(near),
                                                     reinterpret_cast<const uint8_t*>(far), farWeight, out, blocks);
        averageRowToLevels(s, row, fresh, 8 * blocks);
        meetLevels(reinterpret_cast<const uint8_t*>(near), reinterpret_cast<const uint8_t*>(far), farWeight, out,
                   8 * blocks, s.width);
        continue;
      }
#endif
      averageRowTwoTaps(s, row, rowB);
    }
    if (wa >= 32768)
      meetRows(s, rowA, rowB, 65536 - wa, out);
    else
      meetRows(s, rowB, rowA, wa, out);
  }
}

void scaleWholeRow(const uint32_t* in, uint32_t* out, int sourceWidth, int k) {
  int x = 0;
#if NANI_SCALER_SSE2
  if (k == 2) {
    for (; x + 4 <= sourceWidth; x += 4) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + x));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * x), _mm_unpacklo_epi32(v, v));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * x + 4), _mm_unpackhi_epi32(v, v));
    }
  }
#endif
  for (; x < sourceWidth; ++x)
    for (int i = 0; i < k; ++i) out[x * k + i] = in[x];
}

void scaleWhole(const PictureScaler& s, const uint32_t* source, uint32_t* target, int pitch, const uint8_t* changed,
                uint8_t* written) {
  const int k = s.whole;
  if (k == 1 && pitch == s.sourceWidth && !changed) {
    // One copy, not one a row: row copies whose ends share their place in a
    // page run far below a copy's speed on some machines.
    const size_t words = static_cast<size_t>(s.sourceWidth) * s.sourceHeight;
#if NANI_SCALER_X86
    if (s.kernel == ScalerKernel::avx2) {
      const size_t done = picture_scaler_x86::copyAvx2(source, target, words);
      std::memcpy(target + done, source + done, (words - done) * 4);
      return;
    }
#endif
    std::memcpy(target, source, words * 4);
    return;
  }
  for (int y = 0; y < s.sourceHeight; ++y) {
    if (written)
      for (int i = 0; i < k; ++i) written[y * k + i] = !changed || changed[y];
    if (changed && !changed[y]) continue;
    const uint32_t* in = source + static_cast<size_t>(y) * s.sourceWidth;
    uint32_t* first = target + static_cast<size_t>(y) * k * pitch;
    if (k == 1) {
      std::memcpy(first, in, static_cast<size_t>(s.sourceWidth) * 4);
      continue;
    }
#if NANI_SCALER_X86
    if (k == 2 && s.kernel == ScalerKernel::avx2) {
      uint32_t* second = first + pitch;
      const int done = picture_scaler_x86::doubleRowAvx2(in, first, second, s.sourceWidth);
      for (int x = done; x < s.sourceWidth; ++x)
        first[2 * x] = first[2 * x + 1] = second[2 * x] = second[2 * x + 1] = in[x];
      continue;
    }
#endif
    scaleWholeRow(in, first, s.sourceWidth, k);
    for (int i = 1; i < k; ++i)
      std::memcpy(first + static_cast<size_t>(i) * pitch, first, static_cast<size_t>(s.width) * 4);
  }
}

// Output pixel i's first source pixel f of two, and f's weight in 1/one:
// the last source pixel is read as the second of a pair whose first has no
// weight.
int twoTaps(const ScaleAxis& axis, int i, int source, int one, int* weight) {
  int f = axis.first[i];
  int w = axis.count[i] == 1 ? one : (axis.weights[axis.tapStart[i]] * one + pictureScaleOne / 2) / pictureScaleOne;
  if (f == source - 1) {
    f = source - 2;
    w = one - w;
  }
  *weight = w;
  return f;
}

// A pixel's two taps among the loaded source pixels from base, and the
// first one's weight in 1/256: a pixel that reads one source pixel takes it
// twice at half weight, so that no weight reaches 256.
struct Taps {
  int a, b, weight;
};

Taps tapsOf(const PictureScaler& s, int x, int base) {
  const int f = s.columnFirst[x] - base, w = s.columnWeights[8 * static_cast<size_t>(x)];
  return {w == 0 ? f + 1 : f, w == 256 ? f : f + 1, w == 0 || w == 256 ? 128 : w};
}

void pushWeights(std::vector<uint8_t>& weights, const Taps& t) {
  for (int c = 0; c < 4; ++c) {
    weights.push_back(static_cast<uint8_t>(t.weight));
    weights.push_back(static_cast<uint8_t>(256 - t.weight));
  }
}

// SSSE3's tables: per pair of output pixels, a load of four source pixels
// from base (never past the row's end), and for each pixel's four channels
// the byte of each tap and its weight.
void makePairs(PictureScaler& s) {
  if (s.sourceWidth < 4) return;
  for (int p = 0; p < s.width / 2; ++p) {
    const int base = std::min(s.columnFirst[2 * p], s.sourceWidth - 4);
    s.pairBase.push_back(base);
    for (int j = 0; j < 2; ++j) {
      const Taps t = tapsOf(s, 2 * p + j, base);
      for (int c = 0; c < 4; ++c) {
        s.pairShuffle.push_back(static_cast<uint8_t>(4 * t.a + c));
        s.pairShuffle.push_back(static_cast<uint8_t>(4 * t.b + c));
      }
      pushWeights(s.pairWeights, t);
    }
  }
}

// AVX2's tables: per block of eight output pixels, a load of eight source
// pixels from base, the pixels' taps a (eight) and b (eight) among them,
// and the weights in the order of the interleaved taps: pixels 0, 1, 4, 5,
// then 2, 3, 6, 7. False when some block's taps do not fit in its load.
bool makeBlocks(PictureScaler& s) {
  if (s.sourceWidth < 8) return false;
  for (int b = 0; b < s.width / 8; ++b) {
    const int base = std::min(s.columnFirst[8 * b], s.sourceWidth - 8);
    s.blockBase.push_back(base);
    Taps t[8];
    for (int j = 0; j < 8; ++j) {
      t[j] = tapsOf(s, 8 * b + j, base);
      if (t[j].a < 0 || t[j].b > 7) return false;
    }
    for (int j = 0; j < 8; ++j) s.blockTaps.push_back(t[j].a);
    for (int j = 0; j < 8; ++j) s.blockTaps.push_back(t[j].b);
    for (const int j : {0, 1, 4, 5, 2, 3, 6, 7}) pushWeights(s.blockWeights, t[j]);
  }
  return true;
}

// Whether every weight along an axis is a whole number of 256ths: every
// overlap of an output pixel with a source pixel, times 256, a multiple of
// the output pixel's size.
bool axisInWhole256ths(int source, int target) {
  for (int i = 0; i < target; ++i) {
    const int64_t begin = static_cast<int64_t>(i) * source, end = begin + source;
    for (int64_t j = begin / target; j * target < end; ++j) {
      const int64_t overlap = std::min(end, (j + 1) * target) - std::max(begin, j * target);
      if (overlap * 256 % source != 0) return false;
    }
  }
  return true;
}

void makeKernelTables(PictureScaler& s) {
  s.pairBase.clear();
  s.pairShuffle.clear();
  s.pairWeights.clear();
  s.blockBase.clear();
  s.blockTaps.clear();
  s.blockWeights.clear();
  s.levels = false;
  if (!s.twoTaps) return;
  if (s.kernel == ScalerKernel::avx2 && !makeBlocks(s)) {
    s.blockBase.clear();
    s.blockTaps.clear();
    s.blockWeights.clear();
    s.kernel = ScalerKernel::ssse3;
  }
  s.levels = s.kernel == ScalerKernel::avx2 && axisInWhole256ths(s.sourceWidth, s.width) &&
             axisInWhole256ths(s.sourceHeight, s.height);
  if (s.kernel == ScalerKernel::ssse3) makePairs(s);
}

ScalerKernel fastestKernel() {
  for (const ScalerKernel k : {ScalerKernel::avx2, ScalerKernel::ssse3, ScalerKernel::sse2})
    if (pictureScalerRuns(k)) return k;
  return ScalerKernel::portable;
}

}  // namespace

bool pictureScalerRuns(ScalerKernel kernel) {
  switch (kernel) {
    case ScalerKernel::portable: return true;
    case ScalerKernel::sse2: return NANI_SCALER_SSE2 != 0;
    case ScalerKernel::ssse3:
    case ScalerKernel::avx2:
#if NANI_SCALER_X86
      return picture_scaler_x86::cpuHas(kernel);
#else
      return false;
#endif
  }
  return false;
}

bool pictureScalerUseKernel(PictureScaler* s, ScalerKernel kernel) {
  if (!pictureScalerRuns(kernel)) return false;
  s->kernel = kernel;
  makeKernelTables(*s);
  return true;
}

bool pictureScalerSetup(PictureScaler* s, int sourceWidth, int sourceHeight, int width, int height) {
  if (sourceWidth <= 0 || sourceHeight <= 0 || width <= 0 || height <= 0 || sourceWidth > maxSide ||
      sourceHeight > maxSide || width > maxSide || height > maxSide)
    return false;
  s->sourceWidth = sourceWidth;
  s->sourceHeight = sourceHeight;
  s->width = width;
  s->height = height;
  s->whole = width % sourceWidth == 0 && height % sourceHeight == 0 && width / sourceWidth == height / sourceHeight
                 ? width / sourceWidth
                 : 0;
  s->twoTaps = false;
  static const ScalerKernel fastest = fastestKernel();
  if (s->whole) {
    s->columns = ScaleAxis{};
    s->rows = ScaleAxis{};
    s->rowCache.clear();
    s->cachedRow.clear();
    pictureScalerUseKernel(s, fastest);
    return true;
  }
  makeAxis(s->columns, sourceWidth, width);
  makeAxis(s->rows, sourceHeight, height);
  if (s->rows.maxCount > maxRowTaps) return false;
  s->twoTaps = s->columns.maxCount <= 2 && s->rows.maxCount <= 2 && sourceWidth >= 2 && sourceHeight >= 2;
  if (s->twoTaps) {
    // Each output column reads columns f and f + 1, with f's weight in
    // 1/256, eight times over for the SIMD lanes (four of f, four of f + 1);
    // each output row meets rows f and f + 1, with f's weight in 1/65536.
    s->tapRows.assign(static_cast<size_t>(width) * 8, 0);
    s->columnFirst.resize(width);
    s->columnWeights.resize(static_cast<size_t>(width) * 8);
    for (int x = 0; x < width; ++x) {
      int w = 0;
      s->columnFirst[x] = twoTaps(s->columns, x, sourceWidth, 256, &w);
      for (int i = 0; i < 4; ++i) {
        s->columnWeights[8 * static_cast<size_t>(x) + i] = static_cast<uint16_t>(w);
        s->columnWeights[8 * static_cast<size_t>(x) + 4 + i] = static_cast<uint16_t>(256 - w);
      }
    }
    s->rowFirst.resize(height);
    s->rowWeights.resize(height);
    for (int y = 0; y < height; ++y) s->rowFirst[y] = twoTaps(s->rows, y, sourceHeight, 65536, &s->rowWeights[y]);
    s->rowCache.clear();
    s->cachedRow.clear();
    pictureScalerUseKernel(s, fastest);
    return true;
  }
  s->rowCache.assign(static_cast<size_t>(s->rows.maxCount) * width * 3, 0);
  s->cachedRow.assign(s->rows.maxCount, -1);
  return true;
}

void pictureScale(PictureScaler* s, const uint32_t* source, uint32_t* target, int pitch) {
  pictureScaleChanged(s, source, target, pitch, nullptr, nullptr);
}

void pictureScaleChanged(PictureScaler* s, const uint32_t* source, uint32_t* target, int pitch, const uint8_t* changed,
                         uint8_t* written) {
  if (s->whole) {
    scaleWhole(*s, source, target, pitch, changed, written);
    return;
  }
  if (s->twoTaps) {
    scaleTwoTaps(*s, source, target, pitch, changed, written);
    return;
  }
  const int ring = s->rows.maxCount;
  for (int& row : s->cachedRow) row = -1;  // the picture changed since the last call
  for (int y = 0; y < s->height; ++y) {
    const int first = s->rows.first[y], count = s->rows.count[y];
    if (changed) {
      bool any = false;
      for (int k = 0; k < count; ++k) any = any || changed[first + k];
      written[y] = any;
      if (!any) continue;
    } else if (written) {
      written[y] = 1;
    }
    const uint16_t* w = &s->rows.weights[s->rows.tapStart[y]];
    const uint16_t* lines[maxRowTaps];
    for (int k = 0; k < count; ++k) {
      const int row = first + k;
      uint16_t* line = &s->rowCache[static_cast<size_t>(row % ring) * s->width * 3];
      if (s->cachedRow[row % ring] != row) {
        averageRow(*s, source + static_cast<size_t>(row) * s->sourceWidth, line);
        s->cachedRow[row % ring] = row;
      }
      lines[k] = line;
    }
    uint32_t* out = target + static_cast<size_t>(y) * pitch;
    for (int x = 0; x < 3 * s->width; x += 3) {
      uint32_t r = 0, g = 0, b = 0;
      for (int k = 0; k < count; ++k) {
        r += w[k] * lines[k][x];
        g += w[k] * lines[k][x + 1];
        b += w[k] * lines[k][x + 2];
      }
      // From 1/65536 steps to whole levels, rounded.
      out[x / 3] = ((r + 32768) >> 16) << 16 | ((g + 32768) >> 16) << 8 | ((b + 32768) >> 16);
    }
  }
}
