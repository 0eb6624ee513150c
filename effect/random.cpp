/*
 * Keeps one generator state for the whole process; each draw advances it once and returns fifteen
 * bits.
 */
#include "random.h"

static uint32_t state = randomStartState;

int randomDraw() {
  state = state * 214013u + 2531011u;  // unsigned: wraps modulo 2^32
  return static_cast<int>((state >> 16) & 0x7FFF);
}

double randomFraction() { return randomDraw() * 0.000030517578125; }

uint32_t randomState() { return state; }
void setRandomState(uint32_t s) { state = s; }
