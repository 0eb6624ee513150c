/*
 * Checks LineWeb::init on a web whose fields hold junk: it must set the size, the fade region, the
 * counters and the threshold, and seed its 1000 segments from the random stream. Seeding takes
 * four draws per segment, from segment 999 downward, each scaled as draw * side / 32768 by the
 * side its end lies on, so every end lands in [0, side).
 */
#include <gtest/gtest.h>

#include <cstring>

#include "effect/line_web.h"
#include "effect/random.h"
#include "lcg.h"

namespace {

// A web whose fields hold junk before init, so init must set every one.
LineWeb& junkWeb() {
  static LineWeb web;
  // Each scalar field gets a value that init must overwrite.
  web.width = web.height = web.shaded = web.fadeRows = web.fadeRowLength = -7;
  web.segmentCount = -7;
  web.intensity = 99.0f;
  web.fadeThreshold = -3.0;
  web.jitterBudget = 12345;
  return web;
}

}  // namespace

TEST(Init, SetsEveryFieldAndTakesExactly4000Draws) {
  LineWeb& web = junkWeb();
  // Starting from the run's start state makes segment 999's ends the run's first four draws.
  setRandomState(randomStartState);
  web.init(1024, 768);
  EXPECT_EQ(web.width, 1024);
  EXPECT_EQ(web.fadeRowLength, 1024);
  EXPECT_EQ(web.height, 768);
  EXPECT_EQ(web.fadeRows, 768);
  EXPECT_EQ(web.segmentCount, 1000);
  EXPECT_EQ(web.shaded, 0);
  EXPECT_EQ(web.jitterBudget, 0);
  EXPECT_EQ(web.intensity, 0.0f);
  EXPECT_EQ(web.fadeThreshold, 0.5);
  // 4000 is four ends times 1000 segments.
  EXPECT_EQ(lcg::drawsBetween(randomStartState, randomState()), 4000);
}

TEST(Init, SeedsFromTheLastSegmentWithTheRunsFirstDraws) {
  static LineWeb web;
  setRandomState(randomStartState);
  web.init(1024, 768);
  struct Expect {
    int index;
    float x0, y0, x1, y1;
  };
  const Expect expected[] = {
      {999, 1.28125f, 432.8203125f, 197.9375f, 621.09375f},
      {998, 599.03125f, 368.53125f, 358.6875f, 688.078125f},
      {0, 799.5f, 252.890625f, 675.53125f, 683.953125f},
  };
  for (const Expect& e : expected) {
    const Segment& s = web.segments[e.index];
    EXPECT_EQ(s.x0, e.x0) << e.index;
    EXPECT_EQ(s.y0, e.y0) << e.index;
    EXPECT_EQ(s.x1, e.x1) << e.index;
    EXPECT_EQ(s.y1, e.y1) << e.index;
  }
}

TEST(Init, ExtremeDrawsStayInsideTheBuffer) {
  // Draw 0 seeds 0; draw 32767 seeds 32767/32768 of the side, never the side.
  struct Case {
    int draw;
    int position;  // 0..3: x0, y0, x1, y1 of segment 999
    float seeded;
  };
  const Case cases[] = {
      {0, 0, 0.0f},
      {0, 1, 0.0f},
      {32767, 0, 1023.96875f},
      {32767, 1, 767.9765625f},
      {32767, 2, 1023.96875f},
      {32767, 3, 767.9765625f},
  };
  static LineWeb web;
  for (const Case& c : cases) {
    // Places c.draw at position c.position of the stream, so it lands on that end of segment 999.
    setRandomState(lcg::stateForDraw(c.draw, c.position));
    web.init(1024, 768);
    const Segment& s = web.segments[999];
    const float ends[] = {s.x0, s.y0, s.x1, s.y1};
    EXPECT_EQ(ends[c.position], c.seeded) << c.draw << " at " << c.position;
  }
}

TEST(Init, OddSizeSeedsInsideItsOwnBounds) {
  static LineWeb web;
  setRandomState(randomStartState);
  web.init(5, 3);
  EXPECT_EQ(web.fadeRows, 3);
  EXPECT_EQ(web.fadeRowLength, 5);
  // Same order of draws as at full size: segment 999 takes draws 41, 18467, ...
  EXPECT_EQ(web.segments[999].x0, static_cast<float>(41 * 5 / 32768.0));
  EXPECT_EQ(web.segments[999].y0, static_cast<float>(18467 * 3 / 32768.0));
  // Every end of every segment stays inside [0, 5) by [0, 3).
  for (const Segment& s : web.segments) {
    EXPECT_TRUE(s.x0 >= 0 && s.x0 < 5 && s.x1 >= 0 && s.x1 < 5);
    EXPECT_TRUE(s.y0 >= 0 && s.y0 < 3 && s.y1 >= 0 && s.y1 < 3);
  }
}
