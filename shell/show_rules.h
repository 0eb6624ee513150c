// The show's rules that more than the driver must follow alike: how
// visualMode steps, by key and by the music. The driver runs them; the
// recording runs the driver; nani-track-check runs them over a music file
// without a display.
#pragma once
#include <cstdint>

// The automatic advance waits until the show has run this long (strictly
// more) and then steps on every frame whose spectrum value 500 beats the
// level (strictly, as a double).
constexpr int32_t modeAdvanceAfterMs = 77000;
constexpr double modeAdvanceLevel = 0.0001;
constexpr int32_t highestMode = 2;

// visualMode steps by one per key press or frame without bound below; wrap
// like the machine's 32-bit register instead of overflowing.
inline int32_t stepMode(int32_t mode, int32_t step) {
  return static_cast<int32_t>(static_cast<uint32_t>(mode) + static_cast<uint32_t>(step));
}

// The mode after a frame's render: the music's advance, then the bound above
// (none below: I keeps it negative until U or the advance raises it).
inline int32_t modeAfterFrame(int32_t mode, int32_t elapsedMs, float spectrum500) {
  if (elapsedMs > modeAdvanceAfterMs && static_cast<double>(spectrum500) > modeAdvanceLevel) mode = stepMode(mode, 1);
  return mode > highestMode ? 0 : mode;
}
