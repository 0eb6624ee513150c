// A small web for the frame-update tests: drawLine calls are recorded on the
// way through (render must reach drawLine through the virtual operation), the
// buffer has guard words on both sides, and the random source is steered.
#pragma once
#include <cmath>
#include <cstdint>
#include <vector>

#include "effect/line_web.h"
#include "effect/random.h"
#include "lcg.h"

struct LineCall {
  int32_t x0, y0, x1, y1;
  uint32_t colour;
  bool operator==(const LineCall&) const = default;
};

class RecordingWeb : public LineWeb {
 public:
  std::vector<LineCall> calls;
  void drawLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour, uint32_t* pixels) override {
    calls.push_back({x0, y0, x1, y1, colour});
    LineWeb::drawLine(x0, y0, x1, y1, colour, pixels);
  }
};

constexpr int guardWords = 64;
constexpr uint32_t guardValue = 0xA5A5A5A5u;

struct WebFixture {
  RecordingWeb web;
  std::vector<uint32_t> memory;
  float spectrum[1024] = {};

  // init at w x h, then keep only the given segments (segment i = list[i]).
  WebFixture(int w, int h, std::vector<Segment> segs = {}) {
    setRandomState(randomStartState);
    web.init(w, h);
    web.segmentCount = static_cast<int32_t>(segs.size());
    for (size_t i = 0; i < segs.size(); ++i) web.segments[i] = segs[i];
    memory.assign(static_cast<size_t>(w) * h + 2 * guardWords, 0);
    for (int i = 0; i < guardWords; ++i) memory[i] = memory[memory.size() - 1 - i] = guardValue;
  }
  uint32_t* pixels() { return memory.data() + guardWords; }
  uint32_t& at(int x, int y) { return pixels()[static_cast<size_t>(y) * web.width + x]; }
  bool guardsIntact() const {
    for (int i = 0; i < guardWords; ++i)
      if (memory[i] != guardValue || memory[memory.size() - 1 - i] != guardValue) return false;
    return true;
  }
  // One render from random state `from`; returns the number of draws it took.
  int render(uint32_t from, int32_t mode, int32_t elapsedMs = 0) {
    setRandomState(from);
    web.calls.clear();
    web.render(pixels(), spectrum, elapsedMs, mode);
    return lcg::drawsBetween(from, randomState());
  }
};

inline int32_t truncSmall(double v) { return static_cast<int32_t>(std::trunc(v)); }
// For |v| < 2^63: truncate to 64 bits, keep the low 32.
inline int32_t truncWrapped(double v) {
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(std::trunc(v))));
}
