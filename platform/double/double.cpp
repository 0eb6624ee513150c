// The log, the script and the run state of the recording platform.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "ptc.h"
#include "double_internal.h"

// The single run state shared by every part of the recording platform; recordStart replaces it
// whole, so nothing from an earlier run survives.
RecordState record;

namespace {

// Static so that recording never touches the heap; a long run that overflows
// it is reported, not truncated silently.
char logText[1 << 20];
size_t logUsed;
// Once set, this stays true until the next recordStart, even if later lines fit again.
bool logOverflow;

// Indexed by RecordOp, so the order here must follow the enum; it names the call in the message a
// scripted failure throws.
const char* opNames[recordOpCount] = {
    "none",         "console.create", "console.option", "console.open",  "console.update",
    "console.key",  "console.read",   "console.close",  "format.create", "surface.create",
    "surface.lock", "surface.unlock", "surface.copy",
};

// Writes the formatted text, then the suffix and newline, right after the used part. Both must fit
// with room left for the terminating zero, or nothing is kept. For example, with 10 bytes free, 6
// of text and 3 of " x\n" make 9 and fit; 7 and 3 would not.
void appendLine(const char* format, va_list args, const char* suffix) {
  const size_t room = sizeof logText - logUsed;
  int n = vsnprintf(logText + logUsed, room, format, args);
  if (n >= 0 && static_cast<size_t>(n) < room) {
    int m = snprintf(logText + logUsed + n, room - n, "%s\n", suffix);
    if (m >= 0 && static_cast<size_t>(n + m) < room) {
      logUsed += n + m;
      return;
    }
  }
  logOverflow = true;
  // Cuts off any partial write, so the log still ends at its last whole line.
  logText[logUsed] = 0;
}

}  // namespace

void recordLine(const char* format, ...) {
  va_list args;
  va_start(args, format);
  appendLine(format, args, "");
  va_end(args);
}

void recordDisplayCall(RecordOp op, const char* format, ...) {
  // Checked before the count goes up, so throwAt 0 fails the first call of throwOp.
  const bool fails = record.script.throwOp == op && record.calls[op] == record.script.throwAt;
  ++record.calls[op];
  va_list args;
  va_start(args, format);
  // The failing call is still logged, marked " throws", before it throws.
  appendLine(format, args, fails ? " throws" : "");
  va_end(args);
  if (fails) {
    char message[64];
    snprintf(message, sizeof message, "%s failed", opNames[op]);
    throw ptc::DynamicError(message);
  }
}

void recordArrive(int frame, bool atFrameStart) {
  for (int i = 0; i < record.script.keyCount; ++i) {
    const RecordKey& k = record.script.keys[i];
    if (k.frame != frame || k.atFrameStart != atFrameStart) continue;
    // Keys past the queue's fixed room are dropped; the tail only grows within a run.
    if (record.queueTail < recordMaxKeys) record.queue[record.queueTail++] = k.code;
  }
}

void recordStart(const RecordScript& script) {
  record = RecordState{};
  record.script = script;
  record.boxes[0] = record.boxes[1] = record.boxes[2] = BST_UNCHECKED;
  logUsed = 0;
  logText[0] = 0;
  logOverflow = false;
  // Keys waiting before the first frame are there from the start.
  recordArrive(0, true);
}

const char* recordLog() { return logText; }
bool recordLogOverflowed() { return logOverflow; }
// Each drawn frame locks the surface once, so locks count frames.
int recordFrames() { return record.locks; }
