// State of one capture run, shared by the pieces of the backend.
#pragma once
#include <cstdint>

#include "capture.h"

struct CaptureRun {
  CaptureConfig config;
  int64_t presented;    // console updates so far: the index of the show frame being made
  int64_t videoFrames;  // video frames written so far
  bool completed;
  char failure[1024];
};

extern CaptureRun captureRun;

// Records why the run failed; the first failure is the one kept, since later
// ones are usually its consequences.
void captureFail(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Leaves the show through the driver's display-failure way out.
[[noreturn]] void captureThrowFailure();
bool captureStopRequested();
