// A second, deliberately plain copy of the show's random generator for the
// tests: to predict draws, count how many a call took, and prepare a state
// whose coming draws are known.
#pragma once
#include <cstdint>

namespace lcg {

constexpr uint32_t multiplier = 214013;
constexpr uint32_t increment = 2531011;

inline uint32_t next(uint32_t s) {
  return static_cast<uint32_t>((uint64_t{s} * multiplier + increment) % (uint64_t{1} << 32));
}

inline int drawAfter(uint32_t s) { return static_cast<int>((next(s) >> 16) & 0x7FFF); }

// Number of draws that lead from one state to another, or -1 if more than limit.
inline int drawsBetween(uint32_t from, uint32_t to, int limit = 100000) {
  for (int n = 0; n <= limit; ++n) {
    if (from == to) return n;
    from = next(from);
  }
  return -1;
}

inline uint32_t previous(uint32_t s) {
  // The multiplier is odd, so it has an inverse modulo 2^32 (Newton's
  // iteration doubles the correct low bits each round).
  uint32_t inverse = multiplier;
  for (int i = 0; i < 5; ++i) inverse *= 2u - multiplier * inverse;
  return (s - increment) * inverse;
}

// A state from which the draw number `ahead` (0 = the very next one) is value.
inline uint32_t stateForDraw(int value, int ahead = 0) {
  uint32_t s = static_cast<uint32_t>(value) << 16;
  for (int i = 0; i <= ahead; ++i) s = previous(s);
  return s;
}

// The next `count` draws from state s.
template <int N>
void drawsFrom(uint32_t s, int (&out)[N]) {
  for (int i = 0; i < N; ++i) {
    out[i] = drawAfter(s);
    s = next(s);
  }
}

}  // namespace lcg
