#include <gtest/gtest.h>

#include "effect/random.h"
#include "lcg.h"

TEST(Random, FirstDrawsOfARun) {
  setRandomState(randomStartState);
  const int expected[] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358};
  for (int want : expected) EXPECT_EQ(randomDraw(), want);
}

TEST(Random, Draws3997To4000) {
  setRandomState(randomStartState);
  for (int i = 0; i < 3996; ++i) randomDraw();
  const int expected[] = {25584, 10790, 21617, 29182};
  for (int want : expected) EXPECT_EQ(randomDraw(), want);
}

TEST(Random, StateWrapsAndFractionIsDrawOver32768) {
  // States near the top of the range overflow 32 bits on every step.
  const uint32_t states[] = {0u, 1u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu, 0xDEADBEEFu};
  for (uint32_t s : states) {
    setRandomState(s);
    const int draw = randomDraw();
    EXPECT_EQ(randomState(), lcg::next(s)) << s;
    EXPECT_EQ(draw, static_cast<int>(lcg::next(s) >> 16 & 0x7FFF)) << s;
    setRandomState(s);
    EXPECT_EQ(randomFraction(), draw / 32768.0) << s;
  }
}

TEST(Random, PreparedStatesGiveTheWantedDraws) {
  // The tests below steer the generator this way; make sure the steering works.
  for (int value : {0, 1, 16384, 32767}) {
    for (int ahead : {0, 3}) {
      setRandomState(lcg::stateForDraw(value, ahead));
      for (int i = 0; i < ahead; ++i) randomDraw();
      EXPECT_EQ(randomDraw(), value) << ahead;
    }
  }
}
