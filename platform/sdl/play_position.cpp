#include "play_position.h"

uint64_t playPositionEstimate(uint64_t handedOut, int heldFrames, int64_t sinceCallbackNs, int rate) {
  const uint64_t held = heldFrames > 0 ? static_cast<uint64_t>(heldFrames) : 0;
  const uint64_t left = handedOut > held ? handedOut - held : 0;
  if (sinceCallbackNs <= 0 || rate <= 0) return left;
  // No device holds an hour of sound, so past that the answer is the clamp
  // anyway; the cap keeps the product in range.
  constexpr int64_t hour = 3600 * int64_t(1000000000);
  const int64_t ns = sinceCallbackNs < hour ? sinceCallbackNs : hour;
  const int64_t second = 1000000000;
  const uint64_t played = static_cast<uint64_t>(ns / second * rate + ns % second * rate / second);
  return left + played < handedOut ? left + played : handedOut;
}
