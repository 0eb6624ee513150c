// State shared by the pieces of the recording platform.
#pragma once
#include "double.h"

struct RecordState {
  RecordScript script;
  int calls[recordOpCount];
  int clockCalls;
  DWORD lastClock;
  int fetches;
  int locks;
  // True from a console update until the key check that finds nothing left:
  // keys due at the next frame's start arrive only after that.
  bool draining;
  int queue[recordMaxKeys];
  int queueHead;
  int queueTail;
  UINT boxes[3];
  bool dialogEnded;
  INT_PTR dialogResult;
  const void* liveFormat;
};

extern RecordState record;

// Appends one printf-style line to the log.
void recordLine(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Logs a display call; throws ptc::DynamicError when the script says this call fails.
void recordDisplayCall(RecordOp op, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Queues the scripted keys of this frame that arrive at its start or during its update.
void recordArrive(int frame, bool atFrameStart);
