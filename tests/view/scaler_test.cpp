#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "picture_scaler.h"

namespace {

using Picture = std::vector<uint32_t>;

int channel(uint32_t p, int c) { return static_cast<int>((p >> (16 - 8 * c)) & 0xFF); }

const ScalerKernel kernels[] = {ScalerKernel::portable, ScalerKernel::sse2, ScalerKernel::ssse3, ScalerKernel::avx2};

// The scaled picture by the given kernel, or the fastest this machine runs.
Picture scaled(const Picture& source, int sw, int sh, int w, int h, const ScalerKernel* kernel = nullptr) {
  PictureScaler s;
  EXPECT_TRUE(pictureScalerSetup(&s, sw, sh, w, h));
  if (kernel) {
    EXPECT_TRUE(pictureScalerUseKernel(&s, *kernel));
  }
  // Rows that start on a 64-byte line where the width allows, as a window's
  // own pixels do, so that the streaming stores are taken (and elsewhere not).
  Picture room(static_cast<size_t>(w) * h + 16, 0xDEADBEEF);
  uint32_t* at = room.data();
  while (reinterpret_cast<uintptr_t>(at) % 64 != 0) ++at;
  pictureScale(&s, source.data(), at, w);
  return Picture(at, at + static_cast<size_t>(w) * h);
}

// The exact area average, in doubles, of one channel at one output pixel.
double areaMean(const Picture& source, int sw, int sh, int w, int h, int x, int y, int c) {
  const double sx = static_cast<double>(sw) / w, sy = static_cast<double>(sh) / h;
  double sum = 0;
  for (int j = static_cast<int>(y * sy); j < sh && j < (y + 1) * sy; ++j)
    for (int i = static_cast<int>(x * sx); i < sw && i < (x + 1) * sx; ++i) {
      const double ox = std::fmin(i + 1, (x + 1) * sx) - std::fmax(i, x * sx);
      const double oy = std::fmin(j + 1, (y + 1) * sy) - std::fmax(j, y * sy);
      sum += ox * oy * channel(source[static_cast<size_t>(j) * sw + i], c);
    }
  return sum / (sx * sy);
}

Picture noise(int w, int h) {
  Picture p(static_cast<size_t>(w) * h);
  uint32_t state = 1;
  for (uint32_t& v : p) {
    state = state * 214013u + 2531011u;
    v = state & 0xFFFFFF;
  }
  return p;
}

struct Sizes {
  int sw, sh, w, h;
};

// Each of these holds for every kernel the machine runs.
TEST(PictureScaler, EveryPixelIsTheAreaAverageToALevel) {
  const Sizes cases[] = {
      {64, 48, 80, 60},         // 1.25, as 1024 x 768 on 1280 x 1024
      {64, 48, 90, 67},         // 1.41, as on 1920 x 1080
      {64, 48, 62, 46},         // a little smaller, as in a window on a 1024 x 768 screen
      {64, 48, 23, 17},         // less than half
      {64, 48, 64, 96},         // unequal axes
      {1024, 768, 1280, 960},   // the show full screen on 1280 x 1024
      {1024, 768, 1440, 1080},  // and on 1920 x 1080
  };
  for (const ScalerKernel& k : kernels)
    for (const Sizes& c : cases) {
      if (!pictureScalerRuns(k)) continue;
      const Picture source = noise(c.sw, c.sh);
      const Picture out = scaled(source, c.sw, c.sh, c.w, c.h, &k);
      int worst = 0;
      for (int y = 0; y < c.h; ++y)
        for (int x = 0; x < c.w; ++x)
          for (int ch = 0; ch < 3; ++ch) {
            const double want = areaMean(source, c.sw, c.sh, c.w, c.h, x, y, ch);
            const int got = channel(out[static_cast<size_t>(y) * c.w + x], ch);
            worst = std::max(worst, static_cast<int>(std::ceil(std::fabs(got - want) - 1e-9)));
          }
      EXPECT_LE(worst, 1) << "kernel " << static_cast<int>(k) << ", " << c.sw << "x" << c.sh << " to " << c.w << "x"
                          << c.h;
      for (uint32_t p : out) ASSERT_EQ(p >> 24, 0u) << "a stray top byte";
    }
}

// Each kernel this machine runs gives the portable code's pixels to the bit
// (except AVX2 where it rounds rows to whole levels, which the test above
// holds to the exact average): the show's full-screen sizes, widths that
// leave pixels past the SIMD blocks, a reduction, an enlargement by less
// than a sixth, and pictures too narrow for a four-pixel load.
TEST(PictureScaler, EveryKernelGivesThePortablePixels) {
  const Sizes cases[] = {
      {1024, 768, 1280, 960}, {1024, 768, 1440, 1080}, {1024, 768, 1920, 1440}, {64, 48, 90, 67},
      {64, 48, 62, 46},       {64, 48, 127, 95},       {64, 48, 70, 52},        {4, 3, 7, 5},
      {3, 3, 5, 4},
  };
  for (const Sizes& c : cases) {
    const Picture source = noise(c.sw, c.sh);
    PictureScaler s;
    ASSERT_TRUE(pictureScalerSetup(&s, c.sw, c.sh, c.w, c.h));
    ASSERT_TRUE(pictureScalerUseKernel(&s, ScalerKernel::portable));
    Picture want(static_cast<size_t>(c.w) * c.h, 0xDEADBEEF);
    pictureScale(&s, source.data(), want.data(), c.w);
    for (const ScalerKernel k : {ScalerKernel::sse2, ScalerKernel::ssse3, ScalerKernel::avx2}) {
      if (!pictureScalerUseKernel(&s, k) || s.levels) continue;
      // A pitch wider than the picture, as in a window's own pixels.
      Picture got(static_cast<size_t>(c.w + 3) * c.h, 0xDEADBEEF);
      pictureScale(&s, source.data(), got.data(), c.w + 3);
      for (int y = 0; y < c.h; ++y)
        for (int x = 0; x < c.w; ++x)
          ASSERT_EQ(got[static_cast<size_t>(y) * (c.w + 3) + x], want[static_cast<size_t>(y) * c.w + x])
              << "kernel " << static_cast<int>(k) << ", " << c.sw << "x" << c.sh << " to " << c.w << "x" << c.h
              << " at " << x << "," << y;
    }
  }
}

// By every kernel, and with widths that leave pixels past the SIMD runs.
TEST(PictureScaler, WholeMultiplesAreEvenBlocks) {
  for (const ScalerKernel& kernel : kernels)
    for (const int w : {16, 13})
      for (const int k : {1, 2, 3}) {
        if (!pictureScalerRuns(kernel)) continue;
        const Picture source = noise(w, 12);
        const Picture out = scaled(source, w, 12, w * k, 12 * k, &kernel);
        for (int y = 0; y < 12 * k; ++y)
          for (int x = 0; x < w * k; ++x)
            ASSERT_EQ(out[static_cast<size_t>(y) * w * k + x], source[static_cast<size_t>(y / k) * w + x / k])
                << "kernel " << static_cast<int>(kernel) << ", " << w << " wide, k=" << k << " at " << x << "," << y;
      }
}

// A blue line one pixel wide, across or down a black picture, comes out
// with the same profile all along it, never drops out, and keeps its light.
TEST(PictureScaler, ALinePixelWideStaysEvenAndVisible) {
  const Sizes cases[] = {{64, 48, 80, 60}, {64, 48, 90, 67}, {64, 48, 62, 46}, {64, 48, 30, 22}, {64, 48, 128, 96}};
  for (const ScalerKernel& k : kernels)
    for (const Sizes& c : cases)
      for (int at = 5; at < 12; ++at)
        for (const bool across : {true, false}) {
          if (!pictureScalerRuns(k)) continue;
          Picture source(static_cast<size_t>(c.sw) * c.sh, 0);
          for (int i = 0; i < (across ? c.sw : c.sh); ++i)
            source[across ? static_cast<size_t>(at) * c.sw + i : static_cast<size_t>(i) * c.sw + at] = 0x0000FF;
          const Picture out = scaled(source, c.sw, c.sh, c.w, c.h, &k);
          // The profile across the line, read at its middle, must repeat all along it.
          const int length = across ? c.w : c.h, width = across ? c.h : c.w;
          const auto at2 = [&](int along, int off) {
            return out[across ? static_cast<size_t>(off) * c.w + along : static_cast<size_t>(along) * c.w + off];
          };
          int peak = 0, light = 0;
          for (int off = 0; off < width; ++off) {
            const uint32_t middle = at2(length / 2, off);
            peak = std::max(peak, channel(middle, 2));
            light += channel(middle, 2);
            for (int along = 0; along < length; ++along)
              ASSERT_EQ(at2(along, off), middle) << c.w << "x" << c.h << (across ? " row " : " column ") << at;
          }
          // Scaled by r across it, the line keeps its light (255 r, to a level
          // in each of the at most three pixels it touches), and one pixel holds
          // at least half of it, or all of 255 once the line is two wide.
          const double r = across ? static_cast<double>(c.h) / c.sh : static_cast<double>(c.w) / c.sw;
          EXPECT_NEAR(light, 255 * r, 3) << c.w << "x" << c.h << " line at " << at;
          EXPECT_GE(peak, static_cast<int>(255 * std::fmin(1.0, r / 2))) << c.w << "x" << c.h << " line at " << at;
        }
}

// Rescaling only what changed: a target that holds the old picture's
// scaling, given the new picture and its changed rows, ends up as the new
// picture's full scaling, with every output row that differs marked written
// and rows far from the changes left alone. Whole multiples, enlargements,
// a reduction and one of more than two taps, by every kernel.
TEST(PictureScaler, OnlyTheRowsThatChangedAreWritten) {
  const Sizes cases[] = {{64, 48, 64, 48},  {64, 48, 128, 96}, {64, 48, 80, 60}, {64, 48, 90, 67},
                         {64, 48, 120, 90}, {64, 48, 62, 46},  {64, 48, 23, 17}};
  for (const ScalerKernel& k : kernels)
    for (const Sizes& c : cases) {
      if (!pictureScalerRuns(k)) continue;
      const Picture before = noise(c.sw, c.sh);
      Picture after = before;
      std::vector<uint8_t> changed(c.sh, 0);
      for (const int row : {0, 7, 8, c.sh - 1}) {
        changed[row] = 1;
        for (int x = 3; x < c.sw; x += 5) after[static_cast<size_t>(row) * c.sw + x] ^= 0x804020;
      }
      PictureScaler s;
      ASSERT_TRUE(pictureScalerSetup(&s, c.sw, c.sh, c.w, c.h));
      ASSERT_TRUE(pictureScalerUseKernel(&s, k));
      Picture target(static_cast<size_t>(c.w) * c.h), want(target.size());
      pictureScale(&s, before.data(), target.data(), c.w);
      const Picture old = target;
      pictureScale(&s, after.data(), want.data(), c.w);
      std::vector<uint8_t> written(c.h, 2);
      pictureScaleChanged(&s, after.data(), target.data(), c.w, changed.data(), written.data());
      const std::string what =
          "kernel " + std::to_string(static_cast<int>(k)) + ", " + std::to_string(c.w) + "x" + std::to_string(c.h);
      ASSERT_EQ(target, want) << what;
      int count = 0;
      for (int y = 0; y < c.h; ++y) {
        ASSERT_LE(written[y], 1) << what << " row " << y;
        count += written[y];
        const bool differs = !std::equal(old.begin() + static_cast<ptrdiff_t>(y) * c.w,
                                         old.begin() + static_cast<ptrdiff_t>(y + 1) * c.w,
                                         want.begin() + static_cast<ptrdiff_t>(y) * c.w);
        if (differs) {
          EXPECT_EQ(written[y], 1) << what << " row " << y;
        }
      }
      EXPECT_LT(count, c.h / 2) << what;
    }
}

TEST(PictureScaler, RefusesSizesItCannotServe) {
  PictureScaler s;
  const Sizes cases[] = {{0, 48, 80, 60}, {64, 48, 0, 60}, {64, -1, 80, 60}, {64, 48, 80, 20000}, {1024, 768, 1024, 2}};
  for (const Sizes& c : cases) EXPECT_FALSE(pictureScalerSetup(&s, c.sw, c.sh, c.w, c.h)) << c.w << "x" << c.h;
}

}  // namespace
