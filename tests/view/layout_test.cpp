#include <gtest/gtest.h>

#include <cstdlib>

#include "view_layout.h"

namespace {

struct PlaceCase {
  int areaWidth, areaHeight;
  ViewRect expected;
};

TEST(ViewPlace, WholeMultiplesFromTwiceUpElseTheLargestFit) {
  const PlaceCase cases[] = {
      {1024, 768, {0, 0, 1024, 768}},        // as it is
      {1280, 1024, {0, 32, 1280, 960}},      // 1.25: bars above and below
      {1920, 1080, {240, 0, 1440, 1080}},    // 1.41: bars beside
      {1366, 768, {171, 0, 1024, 768}},      // a laptop: the height decides
      {2048, 1536, {0, 0, 2048, 1536}},      // exactly twice
      {2560, 1440, {320, 0, 1920, 1440}},    // twice across but not down: 1.875
      {3840, 2160, {896, 312, 2048, 1536}},  // 2.8: twice, with borders
      {4096, 3072, {0, 0, 4096, 3072}},      // four times
      {1000, 700, {33, 0, 933, 700}},        // a window a little too small
      {1, 1, {0, 0, 1, 0}},                  // tiny: never larger than the area
  };
  for (const PlaceCase& c : cases) {
    const ViewRect r = viewPlace(1024, 768, c.areaWidth, c.areaHeight);
    EXPECT_EQ(r.x, c.expected.x) << c.areaWidth << "x" << c.areaHeight;
    EXPECT_EQ(r.y, c.expected.y) << c.areaWidth << "x" << c.areaHeight;
    EXPECT_EQ(r.w, c.expected.w) << c.areaWidth << "x" << c.areaHeight;
    EXPECT_EQ(r.h, c.expected.h) << c.areaWidth << "x" << c.areaHeight;
    EXPECT_LE(r.x + r.w, c.areaWidth);
    EXPECT_LE(r.y + r.h, c.areaHeight);
  }
}

TEST(ViewPlace, NothingOnAnEmptyArea) {
  for (const int side : {0, -5}) {
    const ViewRect r = viewPlace(1024, 768, side, 768);
    EXPECT_EQ(r.w * r.h, 0);
    const ViewRect s = viewPlace(1024, 768, 1024, side);
    EXPECT_EQ(s.w * s.h, 0);
  }
}

struct FitCase {
  int workWidth, workHeight, frameWidth, frameHeight;
  int width, height;
};

TEST(ViewWindowFit, TheOwnSizeWhereItFitsElseScaledDownWithItsAspect) {
  const FitCase cases[] = {
      {1920, 1050, 8, 30, 1024, 768},                          // room to spare
      {1032, 798, 8, 30, 1024, 768},                           // exactly room
      {1366, 738, 0, 30, 944, 708},                            // a laptop with a panel: the height decides
      {1024, 768, 0, 0, 1024, 768},                            // no frame, no panel
      {1024, 768, 2, 24, 992, 744},                            // a 1024 x 768 screen with a frame
      {800, 600, 0, 20, 773, 580},    {10, 10, 20, 20, 1, 1},  // the frame alone is larger than the screen
  };
  for (const FitCase& c : cases) {
    const ViewRect r = viewWindowFit(1024, 768, c.workWidth, c.workHeight, c.frameWidth, c.frameHeight);
    EXPECT_EQ(r.w, c.width) << c.workWidth << "x" << c.workHeight;
    EXPECT_EQ(r.h, c.height) << c.workWidth << "x" << c.workHeight;
    if (r.w > 1 && r.h > 1) {
      EXPECT_LE(r.w + c.frameWidth, c.workWidth);
      EXPECT_LE(r.h + c.frameHeight, c.workHeight);
      // 4:3 to within the pixel that rounding takes.
      EXPECT_LT(std::abs(r.w * 3 - r.h * 4), 4) << r.w << "x" << r.h;
    }
  }
}

}  // namespace
