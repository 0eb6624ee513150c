/*
 * Exercises the fade step of LineWeb's render through WebFixture, which sets spectrum bins, the
 * random state and the mode, and returns how many random draws the frame took. The intensity is
 * three times bin 500 plus twice bin 12, summed in double, and k truncates it times 120 in mode 0
 * or 100 otherwise to the low 32 bits. With the frame's draw as u = draw / 32768, the frame fades
 * when u * k exceeds fadeThreshold, which then rises by 0.02 in mode 0 or 0.01 otherwise. A fade
 * halves each pixel's word in the fade region, and in mode 0 it also sets shaded and spends a
 * second draw on jitterBudget.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>

#include "line_web_fixture.h"

namespace {
const float qnan = std::numeric_limits<float>::quiet_NaN();
const float inf = std::numeric_limits<float>::infinity();
}  // namespace

TEST(Fade, DecisionIsDrawTimesTruncatedIntensityAboveThreshold) {
  struct Case {
    const char* what;
    int32_t mode;
    float s12, s500;
    int draw;
    double threshold;
    bool fades;
  };
  // u = draw / 32768; k = trunc(intensity * (mode 0 ? 120 : 100)).
  const Case cases[] = {
      {"silence never fades", 0, 0, 0, 32767, 0.5, false},
      {"silence never fades", 1, 0, 0, 32767, 0.5, false},
      {"silence never fades", 3, 0, 0, 32767, 0.5, false},
      {"u*k equal to threshold", 1, 0.0125f, 0, 16384, 1.0, false},  // k = 2
      {"u*k just above", 1, 0.0125f, 0, 16384, 0.9999999, true},
      {"u*k equal, shaded factor", 0, 0.0125f, 0, 16384, 1.5, false},  // k = 3
      {"u*k just above, shaded factor", 0, 0.0125f, 0, 16384, 1.4999999, true},
      {"factor 120 passes", 0, 0.025f, 0, 29491, 4.8, true},  // k = 6
      {"factor 100 fails", 1, 0.025f, 0, 29491, 4.8, false},  // k = 5
      {"factor 100 fails", 2, 0.025f, 0, 29491, 4.8, false},
      {"factor 100 fails", 3, 0.025f, 0, 29491, 4.8, false},
      {"factor 100 fails", -1, 0.025f, 0, 29491, 4.8, false},
      {"factor 100 fails", INT_MIN, 0.025f, 0, 29491, 4.8, false},
      {"factor 100 fails", INT_MAX, 0.025f, 0, 29491, 4.8, false},
      {"weight 3 on bin 500", 1, 0, 0.25f, 16384, 37.4999, true},  // k = 75
      {"weight 3 on bin 500", 1, 0, 0.25f, 16384, 37.5, false},
      {"zero draw", 1, 1.0f, 0, 0, 0.5, false},
      {"negative energy", 1, -1.0f, 0, 32767, 0.5, false},
      {"NaN energy makes k 0", 1, qnan, 0, 32767, 0.5, false},
      {"NaN energy makes k 0", 1, 0, qnan, 32767, -0.001, true},
      {"infinite energy makes k 0", 0, inf, 0, 32767, 0.5, false},
      {"infinite energy makes k 0", 1, -inf, 0, 32767, -0.001, true},
      {"k wraps to positive", 1, 2.2e7f, 0, 16384, 5.0e7, true},           // k = 105032704
      {"k wraps to negative", 1, 2.0e7f, 0, 32767, 0.5, false},            // k = -294967296
      {"huge bins, finite sum", 1, -1.5e38f, 2.0e38f, 32767, 0.5, false},  // k has no 64-bit value: 0
  };
  // Each case starts from a fresh 5 x 3 fixture with one pixel at the line colour, so that pixel
  // alone shows whether the pass ran.
  for (const Case& c : cases) {
    WebFixture f(5, 3);
    f.spectrum[12] = c.s12;
    f.spectrum[500] = c.s500;
    f.web.fadeThreshold = c.threshold;
    f.at(4, 2) = 0x22DD;
    // stateForDraw picks the start state whose first draw is c.draw, so u is exact: 16384 gives
    // 0.5, and with k = 2 the product 1.0 equals the threshold and does not fade.
    const int draws = f.render(lcg::stateForDraw(c.draw), c.mode);
    const double step = c.mode == 0 ? 0.02 : 0.01;
    EXPECT_EQ(f.at(4, 2), c.fades ? 0x116Eu : 0x22DDu) << c.what << " mode " << c.mode;
    EXPECT_EQ(f.web.fadeThreshold, c.fades ? c.threshold + step : c.threshold) << c.what;
    // Only a mode-0 fade takes the second draw, the one for jitterBudget.
    EXPECT_EQ(draws, c.fades && c.mode == 0 ? 2 : 1) << c.what;
  }
}

TEST(Fade, IntensityIsSummedInDoublePrecision) {
  struct Case {
    float s500, s12;
    float intensity;
  };
  // The second case is 3 * 1 + 2 * 1; in the overflow case 3e38 * 3 is 9e38, which is finite in
  // double but past the largest float.
  const Case cases[] = {
      {0, 0, 0},
      {1, 1, 5},
      {inf, 0, inf},
      {0, -inf, -inf},
      {3e38f, 0, inf},  // rounds to infinity only when stored
      // 6e38 and -3e38 would overflow a float on the way; in double the sum fits.
      {2e38f, -1.5e38f, static_cast<float>(2e38f * 3.0 - 1.5e38f * 2.0)},
      {std::numeric_limits<float>::denorm_min(), 0, 3 * std::numeric_limits<float>::denorm_min()},
  };
  for (const Case& c : cases) {
    WebFixture f(5, 3);
    f.spectrum[500] = c.s500;
    f.spectrum[12] = c.s12;
    f.render(1u, 1);
    EXPECT_EQ(f.web.intensity, c.intensity) << c.s500 << " " << c.s12;
  }
  WebFixture f(5, 3);
  f.spectrum[500] = qnan;
  f.render(1u, 1);
  // A NaN in either bin carries through to the stored intensity, which the equality check in the
  // loop could not show.
  EXPECT_TRUE(std::isnan(f.web.intensity));
}

TEST(Fade, HalvesThePackedWordOfEveryPixelOnce) {
  struct Case {
    uint32_t before, after;
  };
  // The whole 32-bit word is shifted, not each channel: 0x010101 becomes 0x008080 as each byte's
  // low bit drops into the byte below, and the top bit of 0xFFFFFFFF clears.
  const Case cases[] = {{0x0022DD, 0x00116E},
                        {0x00116E, 0x0008B7},
                        {0x00FFFFFF, 0x007FFFFF},
                        {0xFFFFFFFF, 0x7FFFFFFF},
                        {0x00010101, 0x00008080},
                        {1, 0},
                        {0, 0}};
  WebFixture f(5, 3);
  for (int i = 0; i < 15; ++i) f.pixels()[i] = cases[i % 7].before;
  f.web.fadeThreshold = -1.0;  // silence still passes: 0 > -1
  f.render(0x12345678u, 2);
  for (int i = 0; i < 15; ++i) EXPECT_EQ(f.pixels()[i], cases[i % 7].after) << "pixel " << i;
  EXPECT_TRUE(f.guardsIntact());
}

TEST(Fade, CoversFadeRowsTimesRowLengthEndingAtEachRowStart) {
  // Row r of the pass covers the fadeRowLength pixels just before index
  // r * width; the pitch is width whatever the row length.
  struct Case {
    int32_t rows, rowLength;
    std::vector<int> halved;  // pixel indices of a 5 x 3 buffer
  };
  // For 2 rows of 3, row 1 covers indices 2 to 4, ending before 5, and row 2 covers 7 to 9, ending
  // before 10; rows count from 1, and a zero or negative count or length halves nothing.
  const Case cases[] = {
      {3, 5, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}},
      {2, 3, {2, 3, 4, 7, 8, 9}},
      {1, 1, {4}},
      {0, 5, {}},
      {3, 0, {}},
      {-1, 5, {}},
      {3, -4, {}},
      {INT_MIN, INT_MIN, {}},
  };
  for (const Case& c : cases) {
    for (int32_t mode : {0, 1}) {
      WebFixture f(5, 3);
      for (int i = 0; i < 15; ++i) f.pixels()[i] = 0x100u + i;
      f.web.fadeRows = c.rows;
      f.web.fadeRowLength = c.rowLength;
      f.web.fadeThreshold = -1.0;
      const uint32_t start = lcg::stateForDraw(2048, 1);  // budget draw: 2048 -> 1
      const int draws = f.render(start, mode);
      for (int i = 0; i < 15; ++i) {
        const bool halved = std::find(c.halved.begin(), c.halved.end(), i) != c.halved.end();
        EXPECT_EQ(f.pixels()[i], halved ? (0x100u + i) >> 1 : 0x100u + i)
            << c.rows << " rows of " << c.rowLength << ", pixel " << i;
      }
      EXPECT_TRUE(f.guardsIntact());
      // A passed test counts even when it touched nothing.
      EXPECT_EQ(f.web.fadeThreshold, mode == 0 ? -1.0 + 0.02 : -1.0 + 0.01);
      // Mode 0 sets shaded and takes the budget from the draw after the fade test; mode 1 leaves
      // both at 0.
      EXPECT_EQ(f.web.shaded, mode == 0 ? 1 : 0);
      EXPECT_EQ(f.web.jitterBudget, mode == 0 ? 1 : 0);
      EXPECT_EQ(draws, mode == 0 ? 2 : 1);
    }
  }
}

TEST(Fade, ShadedFadeSetsBudgetFromItsOwnDraw) {
  // jitterBudget = trunc(u * 16), i.e. draw / 2048.
  struct Case {
    int draw;
    int32_t budget;
  };
  // 30719 / 2048 is about 14.9995 and truncates to 14, and 32767 gives 15, so the budget stays
  // within 0 to 15.
  const Case cases[] = {{0, 0}, {2047, 0}, {2048, 1}, {30719, 14}, {30720, 15}, {32767, 15}};
  for (const Case& c : cases) {
    WebFixture f(5, 3);
    f.web.jitterBudget = 9;  // overwritten, not counted down
    f.web.fadeThreshold = -1.0;
    f.render(lcg::stateForDraw(c.draw, 1), 0);
    EXPECT_EQ(f.web.jitterBudget, c.budget) << c.draw;
    EXPECT_EQ(f.web.shaded, 1);
  }
}

// A threshold of -1 lets every frame pass the fade test, yet modes other than 0 still leave shaded
// and jitterBudget as they were, whichever value shaded held.
TEST(Fade, OtherBehavioursLeaveShadeAndBudget) {
  for (int32_t mode : {1, 2, 3, -1}) {
    for (int32_t shaded : {0, 1}) {
      WebFixture f(5, 3);
      f.web.shaded = shaded;
      f.web.jitterBudget = 7;
      f.web.fadeThreshold = -1.0;
      f.render(0x12345678u, mode);
      EXPECT_EQ(f.web.shaded, shaded) << mode;
      EXPECT_EQ(f.web.jitterBudget, 7) << mode;
    }
  }
}

TEST(Fade, LinesOfTheFadeFrameAreHalvedToo) {
  // One segment runs along row 1 from column 1 to 12; its 0x22DD pixels read 0x116E afterwards, so
  // the line is drawn before the halving within the same frame.
  WebFixture f(16, 8, {{1.0f, 1.0f, 12.0f, 1.0f}});
  f.web.fadeThreshold = -1.0;
  f.render(0x12345678u, 1);
  for (int x = 1; x <= 12; ++x) EXPECT_EQ(f.at(x, 1), 0x116Eu) << x;
}
