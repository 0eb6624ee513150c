// The conversion of show pictures to the video's yuv420p frames, against the
// BT.709 limited-range formula worked out plainly in double precision, on the
// show's own colours and the corners of the colour cube. Pictures are 16
// pixels and a few more wide, so both the vector path and the plain tail run.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "yuv_frame.h"

namespace {

struct Ycc {
  int y, cb, cr;
};

// Y' = 0.2126 R' + 0.7152 G' + 0.0722 B' on 16..235; Cb, Cr = (B' - Y') /
// 1.8556 and (R' - Y') / 1.5748 on 128 +- 112; rounded to nearest.
Ycc reference(double r, double g, double b) {
  r /= 255, g /= 255, b /= 255;
  const double y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
  return {int(std::lround(16 + 219 * y)), int(std::lround(128 + 224 * (b - y) / 1.8556)),
          int(std::lround(128 + 224 * (r - y) / 1.5748))};
}

Ycc reference(uint32_t p) { return reference(p >> 16 & 0xFF, p >> 8 & 0xFF, p & 0xFF); }

// Black, the show's line colour, its shades (halved by fades, divided by the
// shaded drift), white and the primaries.
const uint32_t colours[] = {0x000000, 0x0022DD, 0x00116E, 0x000837, 0x00041B, 0x00020D, 0x000106,
                            0x000083, 0x000041, 0x000020, 0x000B9E, 0x0004F0, 0x000059, 0x000023,
                            0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0x808080, 0x7F7F7F};
constexpr int colourCount = sizeof colours / sizeof colours[0];

TEST(YuvFrame, KnownColoursAreExact) {
  EXPECT_EQ(reference(0x000000).y, 16);
  EXPECT_EQ(reference(0x000000).cb, 128);
  EXPECT_EQ(reference(0xFFFFFF).y, 235);
  EXPECT_EQ(reference(0x0000FF).cb, 240);
  EXPECT_EQ(reference(0xFF0000).cr, 240);
}

// Scale 2: every pixel gives 2x2 equal luma samples and one chroma sample of
// its own colour.
TEST(YuvFrame, DoubledPictureKeepsEachPixelsColour) {
  const int width = 19, height = 3;
  std::vector<uint32_t> pixels(width * height);
  for (int i = 0; i < width * height; ++i) pixels[i] = colours[(i * 7) % colourCount];
  ASSERT_TRUE(yuvFrameFits(width, height, 2));
  const size_t w = 2 * width, h = 2 * height;
  ASSERT_EQ(yuvFrameBytes(width, height, 2), w * h * 3 / 2);
  std::vector<uint8_t> out(w * h * 3 / 2 + 64, 0xAA);
  yuvFrameConvert(pixels.data(), width, height, 2, out.data());
  const uint8_t* cb = out.data() + w * h;
  const uint8_t* cr = cb + width * height;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const uint32_t p = pixels[y * width + x];
      SCOPED_TRACE(testing::Message() << "pixel " << x << "," << y << " colour " << std::hex << p);
      const Ycc want = reference(p);
      for (int dy = 0; dy < 2; ++dy)
        for (int dx = 0; dx < 2; ++dx) EXPECT_EQ(out[(2 * y + dy) * w + 2 * x + dx], want.y);
      EXPECT_EQ(cb[y * width + x], want.cb);
      EXPECT_EQ(cr[y * width + x], want.cr);
    }
  for (size_t i = w * h * 3 / 2; i < out.size(); ++i) ASSERT_EQ(out[i], 0xAA) << "wrote past the frame";
}

// Scale 1: luma per pixel, chroma of the mean colour of each 2x2 block.
TEST(YuvFrame, ShowSizedPictureAveragesChromaOverBlocks) {
  const int width = 20, height = 4;
  std::vector<uint32_t> pixels(width * height);
  for (int i = 0; i < width * height; ++i) pixels[i] = colours[(i * 3 + i / width) % colourCount];
  // Two blocks of one colour each: their chroma is exactly that colour's.
  for (int i : {0, 1, width, width + 1}) pixels[i] = 0x0022DD;
  for (int i : {18, 19, width + 18, width + 19}) pixels[i] = 0x0000FF;
  ASSERT_TRUE(yuvFrameFits(width, height, 1));
  EXPECT_FALSE(yuvFrameFits(width + 1, height, 1));
  EXPECT_FALSE(yuvFrameFits(width, height + 1, 1));
  EXPECT_FALSE(yuvFrameFits(width, height, 3));
  ASSERT_EQ(yuvFrameBytes(width, height, 1), size_t(width * height * 3 / 2));
  std::vector<uint8_t> out(width * height * 3 / 2);
  yuvFrameConvert(pixels.data(), width, height, 1, out.data());
  const uint8_t* cb = out.data() + width * height;
  const uint8_t* cr = cb + width * height / 4;
  for (int i = 0; i < width * height; ++i) EXPECT_EQ(out[i], reference(pixels[i]).y) << i;
  for (int by = 0; by < height / 2; ++by)
    for (int bx = 0; bx < width / 2; ++bx) {
      double sum[3] = {0, 0, 0};
      for (int dy = 0; dy < 2; ++dy)
        for (int dx = 0; dx < 2; ++dx) {
          const uint32_t p = pixels[(2 * by + dy) * width + 2 * bx + dx];
          sum[0] += p >> 16 & 0xFF, sum[1] += p >> 8 & 0xFF, sum[2] += p & 0xFF;
        }
      const Ycc want = reference(sum[0] / 4, sum[1] / 4, sum[2] / 4);
      EXPECT_EQ(cb[by * width / 2 + bx], want.cb) << bx << "," << by;
      EXPECT_EQ(cr[by * width / 2 + bx], want.cr) << bx << "," << by;
    }
  EXPECT_EQ(cb[0], reference(0x0022DD).cb);
  EXPECT_EQ(cr[width / 2 - 1], reference(0x0000FF).cr);
}

// Every colour the line can take (its word divided by 1..255, and halved by
// fades down to black) converts within one step of the formula, and nearly
// all exactly: single precision rounds differently only next to a tie.
TEST(YuvFrame, AllLineShadesWithinOneStep) {
  std::vector<uint32_t> shades;
  for (uint32_t p = 0; p <= 0x22DD; ++p) shades.push_back(p);
  const int width = int(shades.size());
  std::vector<uint8_t> out(yuvFrameBytes(width, 1, 2));
  yuvFrameConvert(shades.data(), width, 1, 2, out.data());
  const uint8_t* cb = out.data() + 4 * shades.size();
  const uint8_t* cr = cb + shades.size();
  int off = 0;
  for (int x = 0; x < width; ++x) {
    const Ycc want = reference(shades[x]);
    const int got[3] = {out[2 * x], cb[x], cr[x]};
    const int wanted[3] = {want.y, want.cb, want.cr};
    for (int c = 0; c < 3; ++c) {
      ASSERT_LE(std::abs(got[c] - wanted[c]), 1) << std::hex << shades[x];
      off += got[c] != wanted[c];
    }
  }
  EXPECT_LT(off, 3 * width / 1000);
}

}  // namespace
