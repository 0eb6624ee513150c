/*
 * Tests LineWeb::render through WebFixture, which records every drawLine call and counts the
 * random draws each render takes. Each test fixes the generator state, often with
 * lcg::stateForDraw, and checks one thing: the order and truncated ends of the drawn lines, how
 * many draws each behaviour takes, segment movement against the reference in moved(), the shade
 * colour and jitter that follow from particular draws, and that modes outside 0 to 2 and the
 * elapsed time change nothing beyond what is expected.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>

#include "line_web_fixture.h"

namespace {
constexpr uint32_t someState = 0x12345678u;
const Segment wide = {10.5f, 20.25f, 30.75f, 5.5f};
}  // namespace

TEST(Render, DrawsEachSegmentOnceLastFirstWithTruncatedEnds) {
  WebFixture f(64, 48, {{1.5f, 2.5f, 3.5f, 4.5f}, {-0.5f, -0.99f, 63.99f, 47.5f}, {-1.0f, 0.0f, 5.0f, 5.0f}});
  for (int32_t mode : {0, 1, 2, 3}) {
    // Render moves the segments, so they are reset before each mode to keep the expected calls the
    // same.
    f.web.segments[0] = {1.5f, 2.5f, 3.5f, 4.5f};
    f.web.segments[1] = {-0.5f, -0.99f, 63.99f, 47.5f};
    f.web.segments[2] = {-1.0f, 0.0f, 5.0f, 5.0f};
    f.render(someState, mode);
    // Calls come last segment first, ends truncated toward zero and taken before this frame's
    // movement: -0.99 gives 0 and 63.99 gives 63.
    const std::vector<LineCall> expected = {
        {-1, 0, 5, 5, lineColour}, {0, 0, 63, 47, lineColour}, {1, 2, 3, 4, lineColour}};
    EXPECT_EQ(f.web.calls, expected) << "mode " << mode;
  }
  // Ends in (-1, 0) count as column or row 0: that segment is drawn.
  EXPECT_EQ(f.at(0, 0), lineColour);
  // Reached by segment 1, whose ends truncate to (0, 0) and (63, 47).
  EXPECT_EQ(f.at(63, 47), lineColour);
}

// Draws per call are four drift draws, two more per axis that is respawned, and one fade draw.
// Scatter modes take four. In these cases only mode 0 adds a shade draw when shaded and a jitter
// draw that spends one unit of budget; modes 1, 2 and 100 leave the budget as it was.
TEST(Render, DrawsTakenPerSegmentByBehaviour) {
  // Silence: no fade, so each call ends with exactly one fade-test draw.
  struct Case {
    int32_t mode;
    int32_t shaded, budget;
    Segment seg;
    int draws;
    int budgetAfter;
  };
  // dx = |trunc(10.0 - 10.99)| = |trunc(-0.99)| = 0, so modes 1 and 2 respawn the x ends.
  const Segment narrowX = {10.0f, 5.0f, 10.99f, 30.0f};  // |x0 - x1| < 1
  const Segment narrowXNeg = {10.99f, 5.0f, 10.0f, 30.0f};
  const Segment narrowY = {5.0f, 10.0f, 30.0f, 10.5f};
  // Both differences are -0.5 and truncate to 0, so mode 2 respawns both axes: 4 + 2 + 2 + 1 = 9
  // draws.
  const Segment point = {7.25f, 7.25f, 7.75f, 7.75f};
  const Segment exactlyOne = {10.0f, 5.0f, 11.0f, 30.0f};  // dx 1: no respawn
  const Case cases[] = {
      {0, 0, 0, wide, 5, 0},       {0, 1, 0, wide, 6, 0},    {0, 1, 2, wide, 7, 1},       {0, 0, 1, wide, 6, 0},
      {1, 0, 0, wide, 5, 0},       {1, 0, 0, narrowX, 7, 0}, {1, 0, 0, narrowXNeg, 7, 0}, {1, 0, 0, exactlyOne, 5, 0},
      {1, 0, 0, point, 7, 0},      {2, 0, 0, point, 9, 0},   {2, 0, 0, narrowY, 7, 0},    {2, 0, 0, narrowX, 7, 0},
      {2, 0, 0, wide, 5, 0},       {3, 0, 0, point, 5, 0},   {-1, 0, 0, wide, 5, 0},      {INT_MIN, 0, 0, wide, 5, 0},
      {INT_MAX, 0, 0, wide, 5, 0}, {100, 1, 4, wide, 5, 4},  {1, 1, 5, narrowX, 7, 5},    {2, 1, 5, point, 9, 5},
  };
  for (const Case& c : cases) {
    WebFixture f(64, 48, {c.seg});
    f.web.shaded = c.shaded;
    f.web.jitterBudget = c.budget;
    EXPECT_EQ(f.render(someState, c.mode), c.draws) << "mode " << c.mode << " shaded " << c.shaded;
    EXPECT_EQ(f.web.jitterBudget, c.budgetAfter) << "mode " << c.mode;
    EXPECT_EQ(f.web.shaded, c.shaded);
  }
}

TEST(Render, EmptyWebTakesOnlyTheFadeDraw) {
  for (int32_t mode : {0, 1, 2, 3, -1}) {
    WebFixture f(8, 8);
    f.web.shaded = 1;
    f.web.jitterBudget = 9;
    // With no segments, neither the shade flag nor the budget costs a draw, and a negative count
    // draws nothing.
    EXPECT_EQ(f.render(someState, mode), 1) << mode;
    EXPECT_TRUE(f.web.calls.empty());
    f.web.segmentCount = -5;
    EXPECT_EQ(f.render(someState, mode), 1) << mode;
  }
}

namespace {

// The movement of one segment as a plain reading of the rules, with the draws
// taken from the test's own generator.
Segment moved(Segment s, int32_t mode, int w, int h, uint32_t state) {
  // Gives draw / 32768, a value in [0, 1), advancing the local state the same way randomFraction
  // does.
  auto u = [&state] {
    const int draw = lcg::drawAfter(state);
    state = lcg::next(state);
    return draw / 32768.0;
  };
  // Scatter ignores the old ends: all four are drawn fresh across the width and height.
  if (mode < 0 || mode > 2) {
    const double a = u() * w, b = u() * h, c = u() * w, d = u() * h;
    return {float(a), float(b), float(c), float(d)};
  }
  // The difference is truncated in 64 bits and only the low 32 bits are kept, so a far end such as
  // 3.0e9 gives a wrapped extent and not a saturated one.
  const int32_t dx = std::abs(truncWrapped(double(s.x0) - double(s.x1)));
  const int32_t dy = std::abs(truncWrapped(double(s.y0) - double(s.y1)));
  const double u1 = u(), u2 = u(), u3 = u(), u4 = u();
  // For wide, dx = 20 and dx / 2 = 10 in integer division, so x0 moves by an amount in [-10, 10)
  // and x1 moves by the opposite kind of amount.
  s.x0 = float(s.x0 + (u1 * dx - dx / 2));
  s.y0 = float(s.y0 + (u2 * dy - dy / 2));
  s.x1 = float(s.x1 - (u3 * dx - dx / 2));
  s.y1 = float(s.y1 - (u4 * dy - dy / 2));
  // The four drift draws are still taken before a respawn replaces the x ends.
  if (mode >= 1 && dx < 1) {
    const double a = u(), b = u();
    s.x0 = float(a * w);
    s.x1 = float(b * w);
  }
  if (mode == 2 && dy < 1) {
    const double a = u(), b = u();
    s.y0 = float(a * h);
    s.y1 = float(b * h);
  }
  return s;
}

}  // namespace

TEST(Render, MovesEachSegmentByItsBehaviour) {
  const Segment segs[] = {
      wide,
      {-3.7f, 50.2f, 2.1f, -8.9f},    // ends off the buffer, odd extents
      {1000.3f, 0.1f, 0.7f, 700.9f},  // large extents, both far off
      {5.0f, 5.0f, 5.5f, 5.2f},       // both extents truncate to 0
      {0.1f, 33.3f, 0.1f, 3.0e9f},    // a far end: the y extent wraps in 32 bits
  };
  const uint32_t states[] = {someState, 1u, 0xFFFFFFFFu};
  for (int32_t mode : {0, 1, 2, 3, -7}) {
    for (const Segment& s : segs) {
      for (uint32_t state : states) {
        WebFixture f(101, 77, {s});
        f.render(state, mode);
        // The expected values come from the same start state, so the floats must match exactly.
        const Segment want = moved(s, mode, 101, 77, state);
        const Segment& got = f.web.segments[0];
        EXPECT_EQ(got.x0, want.x0) << "mode " << mode << " from " << s.x0 << "," << s.y0;
        EXPECT_EQ(got.y0, want.y0) << "mode " << mode << " from " << s.x0 << "," << s.y0;
        EXPECT_EQ(got.x1, want.x1) << "mode " << mode << " from " << s.x0 << "," << s.y0;
        EXPECT_EQ(got.y1, want.y1) << "mode " << mode << " from " << s.x0 << "," << s.y0;
      }
    }
  }
}

TEST(Render, AxisWithZeroExtentDoesNotDrift) {
  const Segment s = {12.25f, 3.5f, 12.75f, 40.0f};
  WebFixture f(64, 48, {s});
  // dx truncates to 0, so the x drift is u * 0 - 0 and the x ends stay put; mode 0 takes no
  // respawn draws, which leaves four drift draws and the fade draw.
  EXPECT_EQ(f.render(someState, 0), 5);
  EXPECT_EQ(f.web.segments[0].x0, s.x0);
  EXPECT_EQ(f.web.segments[0].x1, s.x1);
  EXPECT_NE(f.web.segments[0].y0, s.y0);
}

TEST(Render, ShadeColourFollowsItsDraw) {
  struct Case {
    int draw;
    uint32_t colour;
  };
  // d = 1 + floor(255 * draw / 32768); colour = 8925 / d.
  const Case cases[] = {{0, 0x22DD}, {128, 0x22DD}, {129, 0x116E}, {258, 0xB9F}, {32767, 0x23}};
  for (const Case& c : cases) {
    WebFixture f(64, 48, {wide});
    f.web.shaded = 1;
    f.render(lcg::stateForDraw(c.draw), 0);
    ASSERT_EQ(f.web.calls.size(), 1u);
    EXPECT_EQ(f.web.calls[0].colour, c.colour) << c.draw;
    // The segment starts at (10.5, 20.25), so its first pixel is (10, 20).
    EXPECT_EQ(f.at(10, 20), c.colour);
  }
}

TEST(Render, JitterMovesBothEndsOppositeWays) {
  struct Case {
    int32_t budget;
    int draw;
    int32_t t;
  };
  // t = trunc(draw / 32768 * J - J / 2), where J is the budget before the call: budget 15 with
  // draw 32767 gives trunc(14.9995 - 7) = 7, and budget 1 always gives 0.
  const Case cases[] = {{15, 0, -7},   {15, 32767, 7}, {1, 32767, 0}, {1, 0, 0},    {2, 0, -1},
                        {2, 16383, 0}, {2, 16384, 0},  {3, 0, -1},    {3, 32767, 1}};
  const Segment s = {20.5f, 20.5f, 30.5f, 40.5f};
  for (const Case& c : cases) {
    WebFixture f(64, 64, {s});
    f.web.jitterBudget = c.budget;
    f.render(lcg::stateForDraw(c.draw), 0);  // not shaded: the jitter draw comes first
    const LineCall want = {truncSmall(20.5 + c.t), truncSmall(20.5 - c.t), truncSmall(30.5 - c.t),
                           truncSmall(40.5 + c.t), lineColour};
    ASSERT_EQ(f.web.calls.size(), 1u);
    EXPECT_EQ(f.web.calls[0], want) << "budget " << c.budget << " draw " << c.draw;
    EXPECT_EQ(f.web.jitterBudget, c.budget - 1);
  }
}

TEST(Render, JitterBudgetIsSpentOnTheLastSegmentsOfOnePass) {
  // Shaded, budget 3: segments 3, 2, 1 jitter with J = 3, 2, 1; segment 0 not.
  const Segment s = {20.5f, 20.5f, 30.5f, 40.5f};
  WebFixture f(64, 64, {s, s, s, s});
  f.web.shaded = 1;
  f.web.jitterBudget = 3;
  const uint32_t start = someState;
  // Four segments each take one shade draw and four drift draws, three take a jitter draw, and the
  // fade takes one: 20 + 3 + 1.
  EXPECT_EQ(f.render(start, 0), 4 * 5 + 3 + 1);
  EXPECT_EQ(f.web.jitterBudget, 0);

  uint32_t state = start;
  auto draw = [&state] {
    const int d = lcg::drawAfter(state);
    state = lcg::next(state);
    return d;
  };
  ASSERT_EQ(f.web.calls.size(), 4u);
  // The segment index counts down while the call index counts up, the order render draws in; each
  // segment takes a shade draw, then a jitter draw, then four drift draws.
  for (int i = 3, call = 0; i >= 0; --i, ++call) {
    // Shifting right by 15 is the floor of 255 * draw / 32768 from the formula above.
    const uint32_t colour = 8925u / (1u + (255u * static_cast<uint32_t>(draw()) >> 15));
    int32_t t = 0;
    if (i >= 1) {
      const int32_t J = i;
      t = truncSmall(draw() / 32768.0 * J - J / 2);
    }
    for (int k = 0; k < 4; ++k) draw();  // the drift
    const LineCall want = {truncSmall(20.5 + t), truncSmall(20.5 - t), truncSmall(30.5 - t), truncSmall(40.5 + t),
                           colour};
    EXPECT_EQ(f.web.calls[call], want) << "segment " << i;
  }
}

TEST(Render, WholeWebBeforeAndAfterTheFirstShadedFade) {
  WebFixture f(1024, 768);
  // The web is built again from the start state, and the render goes on from the state that init
  // leaves.
  setRandomState(randomStartState);
  f.web.init(1024, 768);
  // Before any fade: line colour everywhere, four draws a segment.
  EXPECT_EQ(f.render(randomState(), 0), 4001);
  EXPECT_EQ(f.web.calls.size(), 1000u);
  for (const LineCall& c : f.web.calls) EXPECT_EQ(c.colour, lineColour);
  // After a fade that left a budget of 3: one shade draw a segment, and three
  // jitter draws for segments 999, 998 and 997.
  f.web.shaded = 1;
  f.web.jitterBudget = 3;
  // 1000 * (4 + 1) + 3 jitter draws + 1 fade draw.
  EXPECT_EQ(f.render(randomState(), 0), 5004);
  EXPECT_EQ(f.web.jitterBudget, 0);
}

TEST(Render, OtherModesAllBehaveAsScatter) {
  auto run = [](int32_t mode, WebFixture& f) {
    f.spectrum[12] = 0.5f;  // loud: every run fades
    // Each frame after the first goes on from the state the last one left, so the three frames
    // form one stream of draws.
    for (int frame = 0; frame < 3; ++frame) f.render(frame == 0 ? someState : randomState(), mode);
  };
  WebFixture reference(64, 48, {wide, {1, 2, 3, 4}, {60, 40, 2, 2}});
  run(3, reference);
  EXPECT_EQ(reference.web.fadeThreshold, 0.5 + 0.01 + 0.01 + 0.01);
  for (int32_t mode : {-1, INT_MIN, INT_MAX, 4, 1000}) {
    WebFixture f(64, 48, {wide, {1, 2, 3, 4}, {60, 40, 2, 2}});
    run(mode, f);
    // The whole buffer is compared, so guard words and pixels must both match.
    EXPECT_EQ(f.memory, reference.memory) << mode;
    EXPECT_EQ(f.web.fadeThreshold, reference.web.fadeThreshold) << mode;
    // memcmp compares bit patterns, so even a -0.0 against 0.0 difference would count.
    EXPECT_EQ(0, std::memcmp(f.web.segments, reference.web.segments, 3 * sizeof(Segment))) << mode;
  }
}

TEST(Render, ElapsedTimeChangesNothing) {
  WebFixture reference(64, 48, {wide, {1, 2, 3, 4}});
  reference.spectrum[500] = 0.3f;
  for (int32_t mode : {0, 1, 2, 3}) reference.render(mode == 0 ? someState : randomState(), mode, 0);
  const uint32_t referenceState = randomState();
  // The extremes INT_MIN and INT_MAX are included, and the generator must end in the same state
  // after all four frames.
  for (int32_t elapsed : {1, -1, 77001, INT_MIN, INT_MAX}) {
    WebFixture f(64, 48, {wide, {1, 2, 3, 4}});
    f.spectrum[500] = 0.3f;
    for (int32_t mode : {0, 1, 2, 3}) f.render(mode == 0 ? someState : randomState(), mode, elapsed);
    EXPECT_EQ(f.memory, reference.memory) << elapsed;
    EXPECT_EQ(f.web.fadeThreshold, reference.web.fadeThreshold);
    EXPECT_EQ(f.web.shaded, reference.web.shaded);
    EXPECT_EQ(f.web.jitterBudget, reference.web.jitterBudget);
    EXPECT_EQ(randomState(), referenceState);
    EXPECT_EQ(0, std::memcmp(f.web.segments, reference.web.segments, 2 * sizeof(Segment)));
  }
}
