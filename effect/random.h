// The show's one random source: a 32-bit linear congruential generator,
// process-wide, state 1 at start and never reseeded, so every run draws the
// same sequence. Only the line-web effect draws from it.
#pragma once
#include <cstdint>

// Next draw, 0..32767: state = state * 214013 + 2531011 (mod 2^32),
// result (state >> 16) & 0x7FFF.
int randomDraw();

// A draw as a fraction in [0, 1): draw * 2^-15, exact in double precision.
double randomFraction();

// For tools and tests: read the state, or put it back (1 is the start state).
uint32_t randomState();
void setRandomState(uint32_t state);
constexpr uint32_t randomStartState = 1;
