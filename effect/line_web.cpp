// The line web's seeding, rasteriser and frame update.
//
// Everything here must give the same picture to the bit on every machine:
// arithmetic on coordinates, fractions and intensity is done in double
// precision and rounded to float only when stored into a float field; every
// float-to-int conversion goes through truncToInt.
#include "line_web.h"

#include "convert.h"
#include "random.h"

namespace {

constexpr int32_t webSize = 1000;
constexpr double spectrum500Weight = 3.0;  // a single-precision constant, widened
constexpr double shadedFadeFactor = 120.0;
constexpr double otherFadeFactor = 100.0;
constexpr double shadedThresholdStep = 0.02;
constexpr double otherThresholdStep = 0.01;
constexpr double shadeScale = -255.0;
constexpr double jitterBudgetScale = 16.0;

enum Behaviour { shadedDrift, horizontalRespawn, fullRespawn, scatter };

Behaviour behaviourOf(int32_t visualMode) {
  switch (visualMode) {
    case 0: return shadedDrift;
    case 1: return horizontalRespawn;
    case 2: return fullRespawn;
    default: return scatter;
  }
}

}  // namespace

int32_t fadeChance(float intensity, int32_t visualMode) {
  const double fadeFactor = behaviourOf(visualMode) == shadedDrift ? shadedFadeFactor : otherFadeFactor;
  return truncToInt(static_cast<double>(intensity) * fadeFactor);
}

namespace {

// |v| for an int that may be INT_MIN: two's complement leaves it INT_MIN.
int32_t absWrap(int32_t v) {
  uint32_t u = static_cast<uint32_t>(v);
  return static_cast<int32_t>(v < 0 ? 0u - u : u);
}

int32_t subWrap(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

// Moves both ends of a segment by up to about half its extent on each axis.
// dx and dy are the truncated extents before the move; respawns test them.
void driftStep(Segment& s, int32_t& dx, int32_t& dy) {
  dx = absWrap(truncToInt(static_cast<double>(s.x0) - s.x1));
  dy = absWrap(truncToInt(static_cast<double>(s.y0) - s.y1));
  const double hx = dx / 2;  // integer halves, rounded toward zero
  const double hy = dy / 2;
  s.x0 = static_cast<float>(s.x0 + (randomFraction() * dx - hx));
  s.y0 = static_cast<float>(s.y0 + (randomFraction() * dy - hy));
  s.x1 = static_cast<float>(s.x1 - (randomFraction() * dx - hx));
  s.y1 = static_cast<float>(s.y1 - (randomFraction() * dy - hy));
}

// Where the toolchain can pick a function's version when the program loads
// (GNU ifunc), the fade also gets a 256-bit version for processors that have
// it; the integer shift gives the same pixels either way.
#if defined(__linux__) && defined(__x86_64__) && defined(__GNUC__)
#define NANI_WIDE_VECTORS __attribute__((target_clones("avx2", "default")))
#else
#define NANI_WIDE_VECTORS
#endif

// Shifts count pixels right by one bit. The fade is a pass over the whole
// 3 MiB picture, so it is written in blocks of sixteen that the compiler turns
// into vector shifts even at -O2.
NANI_WIDE_VECTORS void halvePixels(uint32_t* p, int32_t count) {
  int32_t n = 0;
  for (; count - n >= 16; n += 16) {
    uint32_t* q = p + n;
#pragma GCC unroll 16
    for (int k = 0; k < 16; ++k) q[k] >>= 1;
  }
  for (; n < count; ++n) p[n] >>= 1;
}

}  // namespace

void LineWeb::init(int32_t w, int32_t h) {
  width = w;
  fadeRowLength = w;
  height = h;
  fadeRows = h;
  shaded = 0;
  intensity = 0.0f;
  fadeThreshold = 0.5;
  jitterBudget = 0;
  segmentCount = webSize;

  const double W = w;
  const double H = h;
  for (int i = webSize - 1; i >= 0; --i) {
    Segment& s = segments[i];
    s.x0 = static_cast<float>(randomFraction() * W);
    s.y0 = static_cast<float>(randomFraction() * H);
    s.x1 = static_cast<float>(randomFraction() * W);
    s.y1 = static_cast<float>(randomFraction() * H);
  }
}

void LineWeb::drawLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour, uint32_t* pixels) {
  // No clipping: a line with an end off the buffer is not drawn at all.
  // "x >= width" is "x > width - 1" without the overflow at INT_MIN.
  if (x0 < 0 || x0 >= width || y0 < 0 || y0 >= height) return;
  if (x1 < 0 || x1 >= width || y1 < 0 || y1 >= height) return;

  // With both ends inside, every difference and offset below fits in 32 bits
  // as long as the buffer itself does.
  const int32_t dx = x1 - x0;
  const int32_t dy = y1 - y0;
  const int32_t stepX = dx >= 0 ? 1 : -1;
  const int32_t stepRow = dy >= 0 ? width : -width;
  const int32_t adx = dx >= 0 ? dx : -dx;
  const int32_t ady = dy >= 0 ? dy : -dy;
  const int32_t A = 2 * adx;
  const int32_t B = 2 * ady;
  uint32_t* p = pixels + (y0 * width + x0);

  // The line stops at the first pixel that already holds its colour.
  if (*p == colour) return;
  *p = colour;

  // The major axis advances every step, so the walk from one end to the other
  // is exactly max(|dx|, |dy|) steps. The minor axis is stepped when the error
  // left by the previous step is >= 0. On a slanted line that choice is
  // unpredictable, so it is made by selecting between two precomputed steps
  // (a conditional move) rather than by a branch.
  const int32_t stepBoth = stepX + stepRow;
  if (A > B) {
    int32_t e = B - A / 2;
    for (int32_t n = adx; n > 0; --n) {
      const bool minor = e >= 0;
      p += minor ? stepBoth : stepX;
      e += minor ? B - A : B;
      if (*p == colour) return;
      *p = colour;
    }
  } else {
    int32_t e = A - B / 2;
    for (int32_t n = ady; n > 0; --n) {
      const bool minor = e >= 0;
      p += minor ? stepBoth : stepRow;
      e += minor ? A - B : A;
      if (*p == colour) return;
      *p = colour;
    }
  }
}

void LineWeb::render(uint32_t* pixels, const float* spectrum, int32_t, int32_t visualMode) {
  const Behaviour behaviour = behaviourOf(visualMode);

  intensity = static_cast<float>(spectrum[500] * spectrum500Weight + spectrum[12] * 2.0);

  for (int32_t i = segmentCount - 1; i >= 0; --i) {
    Segment& s = segments[i];
    uint32_t colour = lineColour;

    if (behaviour == shadedDrift) {
      if (shaded != 0) {
        // 1 + floor(255 * draw / 32768): 1..255, so colour runs 8925 down to 35.
        const int32_t d = subWrap(1, truncToInt(randomFraction() * shadeScale));
        colour = static_cast<uint32_t>(static_cast<int32_t>(lineColour) / d);
      }
      if (jitterBudget > 0) {
        const int32_t J = jitterBudget;
        const int32_t t = truncToInt(randomFraction() * J - J / 2);
        s.x0 = static_cast<float>(static_cast<double>(s.x0) + t);
        s.y0 = static_cast<float>(static_cast<double>(s.y0) - t);
        s.x1 = static_cast<float>(static_cast<double>(s.x1) - t);
        s.y1 = static_cast<float>(static_cast<double>(s.y1) + t);
        jitterBudget = J - 1;
      }
    }

    drawLine(truncToInt(s.x0), truncToInt(s.y0), truncToInt(s.x1), truncToInt(s.y1), colour, pixels);

    if (behaviour == scatter) {
      s.x0 = static_cast<float>(randomFraction() * width);
      s.y0 = static_cast<float>(randomFraction() * height);
      s.x1 = static_cast<float>(randomFraction() * width);
      s.y1 = static_cast<float>(randomFraction() * height);
      continue;
    }

    int32_t dx, dy;
    driftStep(s, dx, dy);
    if (behaviour == horizontalRespawn || behaviour == fullRespawn) {
      if (dx < 1) {
        s.x0 = static_cast<float>(randomFraction() * width);
        s.x1 = static_cast<float>(randomFraction() * width);
      }
    }
    if (behaviour == fullRespawn && dy < 1) {
      s.y0 = static_cast<float>(randomFraction() * height);
      s.y1 = static_cast<float>(randomFraction() * height);
    }
  }

  const int32_t k = fadeChance(intensity, visualMode);
  if (!(randomFraction() * k > fadeThreshold)) return;

  // Halve every pixel: a logical shift of the packed word, so each channel's
  // low bit drops into the top of the channel below.
  // Row r covers the fadeRowLength pixels that end just before index r * width;
  // any order of visiting them gives the same picture, so go forward.
  // An empty row length touches nothing, and the row start is then not even
  // formed (it could lie outside the buffer).
  if (fadeRowLength > 0) {
    for (int32_t row = fadeRows; row >= 1; --row) {
      halvePixels(pixels + (static_cast<int64_t>(row) * width - fadeRowLength), fadeRowLength);
    }
  }

  if (behaviour == shadedDrift) {
    fadeThreshold += shadedThresholdStep;
    shaded = 1;
    jitterBudget = truncToInt(randomFraction() * jitterBudgetScale);
  } else {
    fadeThreshold += otherThresholdStep;
  }
}
