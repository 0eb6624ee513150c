/*
 * Converts pictures of 32-bit words holding red, green and blue into planar limited-range BT.709
 * YUV 4:2:0 for the encoder: a full luma plane, then Cb and Cr planes of a quarter of its size. At
 * scale 2 each pixel becomes a 2x2 luma block with its own chroma sample; at scale 1 each 2x2
 * block of pixels shares the chroma of its summed colour. Both row functions take 16 pixels at a
 * time with SSE2 where available and finish with a scalar loop using the same weights in the same
 * order of operations. yuvFrameFits and yuvFrameBytes check the size and give the buffer that
 * yuvFrameConvert fills.
 */
#include "yuv_frame.h"

#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The tags the video is given: BT.709 colours, limited ("tv") range and chroma sited in the centre
// of each 2x2 block, the matrix and range that the weights below use.
const YuvFrameTags yuv_frame_tags = {"bt709", "bt709", "bt709", "tv", "center"};

namespace {

// BT.709: Y' = 0.2126 R' + 0.7152 G' + 0.0722 B', then Cb and Cr are the
// scaled differences B' - Y' and R' - Y'. Limited range puts Y' on 16..235
// (219 steps) and the differences on 128 +- 112.
constexpr double kr = 0.2126, kb = 0.0722, kg = 1.0 - kr - kb;
// Full-range 0..255 maps onto 219 luma steps and 224 chroma steps.
constexpr double yScale = 219.0 / 255.0, cScale = 224.0 / 255.0;

struct Weights {
  float r, g, b, offset;
};

// Worked: white (255, 255, 255) gives luma 255 * 219/255 * 1 + 16 = 235, and each chroma row's
// weights sum to zero, so Cb and Cr are 128; black gives 16, 128, 128.
constexpr Weights lumaWeights = {float(yScale * kr), float(yScale* kg), float(yScale* kb), 16.0f};
constexpr Weights cbWeights = {float(-cScale * kr / (2 * (1 - kb))), float(-cScale* kg / (2 * (1 - kb))),
                               float(cScale / 2), 128.0f};
constexpr Weights crWeights = {float(cScale / 2), float(-cScale* kg / (2 * (1 - kr))),
                               float(-cScale* kb / (2 * (1 - kr))), 128.0f};

// For sums of four pixels: a quarter of each weight, which is exact in binary.
constexpr Weights quarter(Weights w) { return {w.r * 0.25f, w.g * 0.25f, w.b * 0.25f, w.offset}; }
// A 2x2 sum runs 0..1020; a quarter of each weight gives the average's chroma without a division,
// and the offset is not quartered because it is added once.
constexpr Weights cbBlockWeights = quarter(cbWeights);
constexpr Weights crBlockWeights = quarter(crWeights);

// The one formula, in this order of operations, in both paths.
uint8_t weigh(float r, float g, float b, const Weights& w) {
  float v = r * w.r + g * w.g;
  v = v + b * w.b;
  v = v + w.offset;
  // Rounds by the current mode, to nearest with ties to even by default, then clamps to 0..255.
  const float rounded = std::nearbyint(v);
  return static_cast<uint8_t>(rounded < 0.0f ? 0.0f : rounded > 255.0f ? 255.0f : rounded);
}

// Red in bits 16-23, green in 8-15, blue in 0-7; the top byte is not read.
float red(uint32_t p) { return static_cast<float>(p >> 16 & 0xFF); }
float green(uint32_t p) { return static_cast<float>(p >> 8 & 0xFF); }
float blue(uint32_t p) { return static_cast<float>(p & 0xFF); }

#if defined(__SSE2__)

struct Channels {
  __m128 r, g, b;
};

inline Channels split(const uint32_t* pixels) {
  const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels));
  const __m128i byte = _mm_set1_epi32(0xFF);
  return {_mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(p, 16), byte)),
          _mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(p, 8), byte)), _mm_cvtepi32_ps(_mm_and_si128(p, byte))};
}

// cvtps2dq rounds by the current mode, to nearest with ties to even, like
// nearbyint in weigh.
inline __m128i weigh4(const Channels& c, const Weights& w) {
  __m128 v = _mm_add_ps(_mm_mul_ps(c.r, _mm_set1_ps(w.r)), _mm_mul_ps(c.g, _mm_set1_ps(w.g)));
  v = _mm_add_ps(v, _mm_mul_ps(c.b, _mm_set1_ps(w.b)));
  v = _mm_add_ps(v, _mm_set1_ps(w.offset));
  // No clamp here; the saturating packs in bytes16 bring values into 0..255.
  return _mm_cvtps_epi32(v);
}

inline __m128i bytes16(__m128i a, __m128i b, __m128i c, __m128i d) {
  // packs_epi32 saturates to 16 bits and packus_epi16 to 0..255, keeping a, b, c, d in order: 16
  // pixels become 16 bytes in pixel order.
  return _mm_packus_epi16(_mm_packs_epi32(a, b), _mm_packs_epi32(c, d));
}

inline void store(uint8_t* out, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(out), v); }

// Sums of 2x2 blocks: rows a and b of pixels x..x+7 in two vectors each,
// giving the four blocks' sums.
inline __m128 blockSums(__m128 a0, __m128 a1, __m128 b0, __m128 b1) {
  const __m128 v0 = _mm_add_ps(a0, b0), v1 = _mm_add_ps(a1, b1);
  // v0 holds the vertical pairs of columns x..x+3, v1 those of x+4..x+7; adding the even lanes to
  // the odd ones gives (a[x] + b[x]) + (a[x+1] + b[x+1]) for the blocks at x, x+2, x+4 and x+6,
  // the same order of additions as the scalar loop.
  return _mm_add_ps(_mm_shuffle_ps(v0, v1, _MM_SHUFFLE(2, 0, 2, 0)), _mm_shuffle_ps(v0, v1, _MM_SHUFFLE(3, 1, 3, 1)));
}

#endif

// Scale 2: one row of pixels makes two rows of luma and one of chroma.
void doubledRow(const uint32_t* src, int width, uint8_t* y0, uint8_t* y1, uint8_t* cb, uint8_t* cr) {
  int x = 0;
#if defined(__SSE2__)
  for (; x + 16 <= width; x += 16) {
    __m128i ys[4], cbs[4], crs[4];
    for (int k = 0; k < 4; ++k) {
      const Channels c = split(src + x + 4 * k);
      ys[k] = weigh4(c, lumaWeights);
      cbs[k] = weigh4(c, cbWeights);
      crs[k] = weigh4(c, crWeights);
    }
    const __m128i luma = bytes16(ys[0], ys[1], ys[2], ys[3]);
    // Unpacking a vector with itself repeats each byte, so 16 luma values become 32 bytes; storing
    // them in both rows doubles the picture vertically too.
    const __m128i left = _mm_unpacklo_epi8(luma, luma), right = _mm_unpackhi_epi8(luma, luma);
    store(y0 + 2 * x, left);
    store(y0 + 2 * x + 16, right);
    store(y1 + 2 * x, left);
    store(y1 + 2 * x + 16, right);
    // At scale 2 the chroma planes are as wide as the source, one sample per pixel.
    store(cb + x, bytes16(cbs[0], cbs[1], cbs[2], cbs[3]));
    store(cr + x, bytes16(crs[0], crs[1], crs[2], crs[3]));
  }
#endif
  // Scalar tail for widths that are not a multiple of 16.
  for (; x < width; ++x) {
    const float r = red(src[x]), g = green(src[x]), b = blue(src[x]);
    const uint8_t luma = weigh(r, g, b, lumaWeights);
    y0[2 * x] = y0[2 * x + 1] = y1[2 * x] = y1[2 * x + 1] = luma;
    cb[x] = weigh(r, g, b, cbWeights);
    cr[x] = weigh(r, g, b, crWeights);
  }
}

// Scale 1: two rows of pixels make two rows of luma and one of chroma.
void blockRow(const uint32_t* a, const uint32_t* b, int width, uint8_t* ya, uint8_t* yb, uint8_t* cb, uint8_t* cr) {
  int x = 0;
#if defined(__SSE2__)
  for (; x + 16 <= width; x += 16) {
    Channels ca[4], cc[4];
    __m128i ys[4];
    for (int k = 0; k < 4; ++k) {
      ca[k] = split(a + x + 4 * k);
      ys[k] = weigh4(ca[k], lumaWeights);
    }
    store(ya + x, bytes16(ys[0], ys[1], ys[2], ys[3]));
    for (int k = 0; k < 4; ++k) {
      cc[k] = split(b + x + 4 * k);
      ys[k] = weigh4(cc[k], lumaWeights);
    }
    store(yb + x, bytes16(ys[0], ys[1], ys[2], ys[3]));
    __m128i cbs[2], crs[2];
    for (int k = 0; k < 2; ++k) {
      const int i = 2 * k, j = 2 * k + 1;
      const Channels sums = {blockSums(ca[i].r, ca[j].r, cc[i].r, cc[j].r),
                             blockSums(ca[i].g, ca[j].g, cc[i].g, cc[j].g),
                             blockSums(ca[i].b, ca[j].b, cc[i].b, cc[j].b)};
      cbs[k] = weigh4(sums, cbBlockWeights);
      crs[k] = weigh4(sums, crBlockWeights);
    }
    // The two vectors of four blocks pack into 8 bytes; only the low 8 are stored, the 8 chroma
    // samples of 16 pixels, at x / 2.
    _mm_storel_epi64(reinterpret_cast<__m128i*>(cb + x / 2),
                     _mm_packus_epi16(_mm_packs_epi32(cbs[0], cbs[1]), _mm_setzero_si128()));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(cr + x / 2),
                     _mm_packus_epi16(_mm_packs_epi32(crs[0], crs[1]), _mm_setzero_si128()));
  }
#endif
  // Steps by two pixels; yuvFrameFits allows scale 1 only for even widths, so x + 1 stays inside
  // the row.
  for (; x < width; x += 2) {
    const uint32_t p[4] = {a[x], a[x + 1], b[x], b[x + 1]};
    for (int i = 0; i < 2; ++i) {
      ya[x + i] = weigh(red(p[i]), green(p[i]), blue(p[i]), lumaWeights);
      yb[x + i] = weigh(red(p[2 + i]), green(p[2 + i]), blue(p[2 + i]), lumaWeights);
    }
    const float r = (red(p[0]) + red(p[2])) + (red(p[1]) + red(p[3]));
    const float g = (green(p[0]) + green(p[2])) + (green(p[1]) + green(p[3]));
    const float bl = (blue(p[0]) + blue(p[2])) + (blue(p[1]) + blue(p[3]));
    cb[x / 2] = weigh(r, g, bl, cbBlockWeights);
    cr[x / 2] = weigh(r, g, bl, crBlockWeights);
  }
}

}  // namespace

bool yuvFrameFits(int width, int height, int scale) {
  if (width < 1 || height < 1) return false;
  // Scale 2 fits any size because every output dimension is then even; scale 1 needs an even width
  // and height, and any other scale does not fit.
  if (scale == 2) return true;
  return scale == 1 && width % 2 == 0 && height % 2 == 0;
}

size_t yuvFrameBytes(int width, int height, int scale) {
  // Worked: 320x200 at scale 2 gives a 640 * 400 = 256000-byte luma plane and two 320 * 200 =
  // 64000-byte chroma planes, 384000 bytes in all.
  const size_t luma = static_cast<size_t>(width) * scale * static_cast<size_t>(height) * scale;
  return luma + luma / 2;
}

void yuvFrameConvert(const uint32_t* pixels, int width, int height, int scale, uint8_t* out) {
  const size_t w = static_cast<size_t>(width) * scale, h = static_cast<size_t>(height) * scale;
  uint8_t* luma = out;
  uint8_t* cb = luma + w * h;
  // Y, Cb and Cr follow each other in one buffer, as yuv420p lays them out.
  uint8_t* cr = cb + (w / 2) * (h / 2);
  const size_t chromaWidth = w / 2;
  if (scale == 2) {
    // At scale 2 each source row writes two luma rows and one row of each chroma plane.
    for (size_t y = 0; y < static_cast<size_t>(height); ++y)
      doubledRow(pixels + y * width, width, luma + 2 * y * w, luma + (2 * y + 1) * w, cb + y * chromaWidth,
                 cr + y * chromaWidth);
    return;
  }
  // At scale 1 h / 2 is half the height: one pair of source rows per chroma row.
  for (size_t y = 0; y < h / 2; ++y) {
    const uint32_t* a = pixels + 2 * y * width;
    blockRow(a, a + width, width, luma + 2 * y * w, luma + (2 * y + 1) * w, cb + y * chromaWidth, cr + y * chromaWidth);
  }
}
