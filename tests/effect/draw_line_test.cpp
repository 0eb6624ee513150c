#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <utility>
#include <vector>

#include "effect/line_web.h"

namespace {

constexpr uint32_t colour = 0x22DD;
using Points = std::vector<std::pair<int, int>>;  // (column, row)

// A small web and buffer; drawLine reads only width and height.
struct Canvas {
  LineWeb web;
  std::vector<uint32_t> pixels;
  Canvas(int w, int h) : pixels(static_cast<size_t>(w) * h, 0) {
    web.width = w;
    web.height = h;
  }
  uint32_t& at(int x, int y) { return pixels[static_cast<size_t>(y) * web.width + x]; }
  void draw(int x0, int y0, int x1, int y1, uint32_t c = colour) { web.drawLine(x0, y0, x1, y1, c, pixels.data()); }
  Points holding(uint32_t value) {
    Points found;
    for (int y = 0; y < web.height; ++y)
      for (int x = 0; x < web.width; ++x)
        if (at(x, y) == value) found.push_back({x, y});
    return found;
  }
};

Points sorted(Points p) {
  std::sort(p.begin(), p.end(),
            [](auto a, auto b) { return a.second != b.second ? a.second < b.second : a.first < b.first; });
  return p;
}

struct Line {
  int x0, y0, x1, y1;
  Points written;  // in drawing order
};

const Line lines[] = {
    {0, 0, 4, 2, {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 2}}},
    {4, 2, 0, 0, {{4, 2}, {3, 1}, {2, 1}, {1, 0}, {0, 0}}},
    {0, 0, 2, 4, {{0, 0}, {1, 1}, {1, 2}, {2, 3}, {2, 4}}},
    {0, 0, 3, 3, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
    {5, 5, 5, 5, {{5, 5}}},
    {1, 2, 5, 2, {{1, 2}, {2, 2}, {3, 2}, {4, 2}, {5, 2}}},
    {5, 2, 1, 2, {{5, 2}, {4, 2}, {3, 2}, {2, 2}, {1, 2}}},
    {3, 6, 3, 2, {{3, 6}, {3, 5}, {3, 4}, {3, 3}, {3, 2}}},
    {7, 0, 4, 3, {{7, 0}, {6, 1}, {5, 2}, {4, 3}}},
    {0, 5, 7, 1, {{0, 5}, {1, 4}, {2, 4}, {3, 3}, {4, 3}, {5, 2}, {6, 2}, {7, 1}}},
};

}  // namespace

TEST(DrawLine, WritesTheMidpointPixels) {
  for (const Line& l : lines) {
    Canvas c(8, 7);
    c.draw(l.x0, l.y0, l.x1, l.y1);
    EXPECT_EQ(c.holding(colour), sorted(l.written)) << l.x0 << "," << l.y0 << " to " << l.x1 << "," << l.y1;
    EXPECT_EQ(c.holding(0).size(), 8u * 7 - l.written.size());
  }
}

TEST(DrawLine, StopsAtItsOwnColourInDrawingOrder) {
  // A pixel of the line's colour at step k leaves steps 0..k-1 written and
  // everything from k on untouched; this also pins the order of the steps.
  for (const Line& l : lines) {
    for (size_t k = 0; k < l.written.size(); ++k) {
      Canvas c(8, 7);
      c.at(l.written[k].first, l.written[k].second) = colour;
      c.draw(l.x0, l.y0, l.x1, l.y1);
      Points expected(l.written.begin(), l.written.begin() + static_cast<long>(k) + 1);
      EXPECT_EQ(c.holding(colour), sorted(expected)) << "line from " << l.x0 << "," << l.y0 << " blocked at step " << k;
    }
  }
}

TEST(DrawLine, RejectsTheWholeLineWhenAnEndIsOff) {
  struct Ends {
    int x0, y0, x1, y1;
    bool drawn;
  };
  const Ends cases[] = {
      {0, 0, 7, 6, true},        {7, 6, 0, 0, true},
      {7, 0, 0, 6, true},        {-1, 0, 7, 6, false},
      {0, -1, 7, 6, false},      {0, 0, 8, 6, false},
      {0, 0, 7, 7, false},       {8, 0, 0, 0, false},
      {0, 7, 0, 0, false},       {0, 0, -1, 0, false},
      {0, 0, 0, -1, false},      {INT_MIN, 0, 0, 0, false},
      {0, 0, INT_MAX, 0, false}, {0, INT_MAX, 0, 0, false},
      {0, 0, 0, INT_MIN, false}, {INT_MAX, INT_MAX, INT_MIN, INT_MIN, false},
  };
  for (const Ends& e : cases) {
    Canvas c(8, 7);
    c.draw(e.x0, e.y0, e.x1, e.y1);
    EXPECT_EQ(c.holding(0).size() < 56u, e.drawn) << e.x0 << "," << e.y0 << " to " << e.x1 << "," << e.y1;
  }
}

TEST(DrawLine, CornerToCornerOfTheShowBuffer) {
  static Canvas c(1024, 768);
  c.draw(0, 0, 1023, 767);
  EXPECT_EQ(c.holding(colour).size(), 1024u);
  EXPECT_EQ(c.at(0, 0), colour);
  EXPECT_EQ(c.at(1023, 767), colour);
  c.draw(0, 0, 1024, 767, 7);
  c.draw(0, 768, 5, 5, 7);
  EXPECT_TRUE(c.holding(7).empty());
}

TEST(DrawLine, SecondDrawOfTheSameLineDrawsNothing) {
  Canvas c(8, 7);
  c.draw(0, 0, 7, 3);
  c.at(4, 2) = 1;  // a gap the second call would fill if it ran at all
  c.draw(0, 0, 7, 3);
  EXPECT_EQ(c.at(4, 2), 1u);
}

TEST(DrawLine, CrossingStopsOnlyOnTheExactColour) {
  struct Case {
    uint32_t crossed;  // colour of the vertical line at column 3
    int lastWritten;   // last column of row 4 that the horizontal line writes
  };
  const Case cases[] = {
      {colour, 2},                // its own colour: stops before the crossing
      {0x4455, 8},                // another colour: overwritten, goes on
      {colour >> 1, 8},           // a faded copy is another value
      {colour | 0xFF000000u, 8},  // all 32 bits are compared
  };
  for (const Case& k : cases) {
    Canvas c(9, 9);
    c.draw(3, 0, 3, 8, k.crossed);
    c.draw(0, 4, 8, 4);
    for (int x = 0; x <= 8; ++x) {
      const uint32_t want = x <= k.lastWritten ? colour : (x == 3 ? k.crossed : 0u);
      EXPECT_EQ(c.at(x, 4), want) << "crossed " << std::hex << k.crossed << " column " << std::dec << x;
    }
  }
}
