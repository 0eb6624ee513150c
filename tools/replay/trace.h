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
  size_t line;          // 1-based
  const char* what;     // static text
  const char* field;    // the offending field inside the text, or null
  size_t fieldLength;
};

enum TraceLineKind { traceLineFrame, traceLineEmpty, traceLineBad };

// One line without its newline; any bytes, not NUL-terminated.
TraceLineKind parseTraceLine(const char* line, size_t length, TraceFrame* frame, TraceError* error);

// A whole trace; stops at the first bad line. Lines end at '\n'; a '\r'
// before it counts as blank space.
bool parseTrace(const char* text, size_t length, std::vector<TraceFrame>* frames, TraceError* error);
