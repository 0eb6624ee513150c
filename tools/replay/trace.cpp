/*
 * Turns replay trace text into frames, one line at a time. parseTraceLine splits a line into
 * blank-separated fields, expects exactly three and converts them. On failure it reports the
 * offending field as a pointer into the caller's text. parseTrace splits the text at '\n', counts
 * lines from 1 and stops at the first bad one.
 */
#include "trace.h"

#include <cerrno>
#include <cstdlib>
#include <string>

namespace {

// '\n' is absent here because lines are split before parsing.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

struct Field {
  const char* start;
  size_t length;
};

// error->field points into the caller's line, so it stays valid only as long as that text does.
TraceLineKind fail(TraceError* error, const char* what, const Field* field) {
  error->what = what;
  error->field = field ? field->start : nullptr;
  error->fieldLength = field ? field->length : 0;
  return traceLineBad;
}

// strtol and strtof need a terminated string; a field may also hold a NUL
// byte, which then shows up as trailing junk.
bool readInt32(const Field& f, int32_t* out, bool* outOfRange) {
  const std::string text(f.start, f.length);
  char* end = nullptr;
  errno = 0;
  const long long v = std::strtoll(text.c_str(), &end, 10);
  // Rejects both an empty parse and trailing junk: "12x" stops at 'x', short of the string's end.
  if (end == text.c_str() || end != text.c_str() + text.size()) return false;
  *outOfRange = errno == ERANGE || v < INT32_MIN || v > INT32_MAX;
  *out = static_cast<int32_t>(*outOfRange ? 0 : v);
  return true;
}

// Overflow and underflow are not errors: strtof's infinity, subnormal or zero
// is the value the frame gets.
bool readFloat(const Field& f, float* out) {
  const std::string text(f.start, f.length);
  char* end = nullptr;
  *out = std::strtof(text.c_str(), &end);
  return end != text.c_str() && end == text.c_str() + text.size();
}

}  // namespace

TraceLineKind parseTraceLine(const char* line, size_t length, TraceFrame* frame, TraceError* error) {
  Field fields[3];
  size_t count = 0;
  size_t i = 0;
  while (true) {
    while (i < length && isBlank(line[i])) ++i;
    if (i == length) break;
    // '#' starts a comment only before the first field. "0 1 2 # c" has five fields and is
    // rejected.
    if (count == 0 && line[i] == '#') return traceLineEmpty;
    const size_t start = i;
    while (i < length && !isBlank(line[i])) ++i;
    // The error comes only when a fourth field begins, so blanks after the third field are
    // accepted.
    if (count == 3) return fail(error, "too many fields (expected MODE S12 S500)", nullptr);
    fields[count++] = {line + start, i - start};
  }
  // A line of nothing but blanks yields no frame.
  if (count == 0) return traceLineEmpty;
  if (count < 3) return fail(error, "too few fields (expected MODE S12 S500)", nullptr);

  bool outOfRange = false;
  if (!readInt32(fields[0], &frame->visualMode, &outOfRange))
    return fail(error, "MODE is not a decimal integer", &fields[0]);
  if (outOfRange) return fail(error, "MODE is outside the signed 32-bit range", &fields[0]);
  if (!readFloat(fields[1], &frame->spectrum12)) return fail(error, "S12 is not a number", &fields[1]);
  if (!readFloat(fields[2], &frame->spectrum500)) return fail(error, "S500 is not a number", &fields[2]);
  return traceLineFrame;
}

bool parseTrace(const char* text, size_t length, std::vector<TraceFrame>* frames, TraceError* error) {
  size_t lineNumber = 0;
  size_t start = 0;
  // A last line without '\n' is still parsed. Text ending in '\n' adds no empty line, because
  // start then equals length.
  while (start < length) {
    ++lineNumber;
    size_t end = start;
    while (end < length && text[end] != '\n') ++end;
    TraceFrame frame;
    switch (parseTraceLine(text + start, end - start, &frame, error)) {
      case traceLineFrame: frames->push_back(frame); break;
      case traceLineEmpty: break;
      case traceLineBad: error->line = lineNumber; return false;
    }
    // Steps past the '\n'.
    start = end + 1;
  }
  return true;
}
