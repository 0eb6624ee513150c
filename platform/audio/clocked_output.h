// The sound output of a program that plays nothing aloud (a recording, a
// trace): only a clock. When the program's clock reads tick n, frame
// n * rate / perSecond is being heard, exactly, so the front end analyses the
// 2048 frames a listener would just have heard then, as the live show
// analyses what its device is playing.
//
// A program links this in place of a device's output (audio_output.h) and
// defines `clockedOutputClock`.
#pragma once
#include <cstdint>

#include "audio_problem.h"

struct ClockReading {
  uint64_t tick;
  uint64_t perSecond;
};

struct ClockedOutput {
  // The clock's reading now.
  ClockReading (*now)();
  // Where a music problem is told (the front end keeps it either way);
  // nullptr: nowhere.
  void (*musicFailed)(const char* path, AudioProblem problem, const char* reason);
};

extern const ClockedOutput clockedOutputClock;
