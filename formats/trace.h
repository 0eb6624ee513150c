// Reader of replay traces: plain text, one frame a line, "MODE S12 S500".
// MODE is the frame's visualMode (signed 32-bit decimal); S12 and S500 are the
// spectrum values of bins 12 and 500 in any form strtof reads. Blank lines and
// lines whose first non-blank character is '#' carry no frame.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

struct TraceFrame {
  int32_t visualMode;
  float spectrum12;
  float spectrum500;
};

struct TraceError {
  size_t line;        // 1-based
  const char* what;   // static text
  const char* field;  // the offending field inside the text, or null
  size_t fieldLength;
};

enum TraceLineKind { traceLineFrame, traceLineEmpty, traceLineBad };

// One line without its newline; any bytes, not NUL-terminated.
TraceLineKind parseTraceLine(const char* line, size_t length, TraceFrame* frame, TraceError* error);

// Longest line read, without its newline: a real frame line is under 100
// bytes, and a bound keeps a file with no newline from filling memory.
constexpr size_t maxTraceLine = 1024;

// A whole trace; stops at the first bad line. Lines end at '\n'; a '\r'
// before it counts as blank space.
bool parseTrace(const char* text, size_t length, std::vector<TraceFrame>* frames, TraceError* error);

// The same reading done piece by piece, for a trace of any length in a fixed
// amount of memory: feed it the bytes in chunks of any size, then finish.
// Each call appends the frames of the lines it completed. After a false
// return `error` says why; its field may point into the reader.
struct TraceReader {
  size_t line;  // lines completed so far
  size_t held;  // bytes of an unfinished line kept in `pending`
  char pending[maxTraceLine];
  TraceError error;
};
void traceReaderInit(TraceReader* reader);
bool traceReaderFeed(TraceReader* reader, const char* data, size_t length, std::vector<TraceFrame>* frames);
bool traceReaderFinish(TraceReader* reader, std::vector<TraceFrame>* frames);
