// The line web: 1000 straight segments drawn into a persistent frame buffer,
// moved every frame by one of four behaviours, and halved all at once when
// the music's energy beats a rising threshold.
#pragma once
#include <cstdint>

#include "spectrum_frame.h"

struct Segment {
  float x0, y0;  // start point: column, row
  float x1, y1;  // end point: column, row
};

// Line colour of the web, and the capacity of its segment array.
constexpr uint32_t lineColour = 0x22DD;
constexpr int maxSegments = 1000;

// The frame's fade chance k: the stored intensity times the fade factor of
// the behaviour visualMode selects, truncated. render fades when a random
// fraction of k beats the threshold; 0 (silence) never fades.
int32_t fadeChance(float intensity, int32_t visualMode);

// The three operations are virtual so that a subclass can watch or stand in
// for one step of the frame: render reaches drawLine through the object, as
// every segment is drawn, and the effect's tests record each line that way
// (tests/effect/line_web_fixture.h). The show itself uses LineWeb as it is.
class LineWeb {
 public:
  // Sizes the effect and seeds the web: exactly 4000 draws of the random
  // source, last segment first.
  virtual void init(int32_t width, int32_t height);

  // One frame: intensity, draw and move every segment (last first) by the
  // behaviour visualMode selects, then one random fade test. pixels is
  // width x height words with pitch width; spectrum is 1024 floats.
  virtual void render(uint32_t* pixels, const float* spectrum, int32_t elapsedMs, int32_t visualMode);

  // Bresenham line that is rejected whole when an end is off the buffer and
  // stops at the first pixel that already holds its colour. Row offsets are
  // 32-bit, so the buffer must hold fewer than 2^31 pixels and a side be at
  // most 2^30 (twice a difference must fit too).
  virtual void drawLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour, uint32_t* pixels);

  // Fields in their declared order. Construction sets none; init sets all.
  int32_t width;
  int32_t height;
  int32_t shaded;
  int32_t fadeRows;
  int32_t fadeRowLength;
  int32_t segmentCount;
  Segment segments[maxSegments];
  float intensity;
  double fadeThreshold;
  int32_t jitterBudget;
};
