/*
 * Splits trace text into lines and each line into blank-separated fields, then reads MODE as a
 * 32-bit integer and S12, S500 as floats. parseTrace takes text held whole, while the TraceReader
 * functions take the same text in chunks, keeping an unfinished line in pending until its newline
 * arrives. Both go through takeLine, which enforces the length limit, numbers the line and appends
 * its frame, stopping at the first bad line. A reader is initialised, fed any number of times,
 * then finished once.
 */
#include "formats/trace.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// '\n' is absent because lines are already split at it before fields are looked for.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

struct Field {
  const char* start;
  size_t length;
};

// Returns traceLineBad so a caller can fail and return in one statement; field is null when no
// single field is at fault.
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
  // Parsed as long long so a value just past the int32 range is reported as out of range rather
  // than as not a number: "2147483648" sets outOfRange and stores 0.
  const long long v = std::strtoll(text.c_str(), &end, 10);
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
    // '#' comments out the line only when it starts the first field; later it is an ordinary byte
    // of a field.
    if (count == 0 && line[i] == '#') return traceLineEmpty;
    const size_t start = i;
    while (i < length && !isBlank(line[i])) ++i;
    // A fourth field is refused as soon as it is found, without scanning the rest of the line.
    if (count == 3) return fail(error, "too many fields (expected MODE S12 S500)", nullptr);
    fields[count++] = {line + start, i - start};
  }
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

namespace {

const char* tooLong = "line is too long (at most 1024 bytes)";
static_assert(maxTraceLine == 1024, "the message names the limit");

// One complete line, number `lineNumber`.
bool takeLine(const char* line, size_t length, size_t lineNumber, std::vector<TraceFrame>* frames, TraceError* error) {
  error->line = lineNumber;
  if (length > maxTraceLine) {
    fail(error, tooLong, nullptr);
    return false;
  }
  TraceFrame frame;
  switch (parseTraceLine(line, length, &frame, error)) {
    case traceLineFrame: frames->push_back(frame); return true;
    case traceLineEmpty: return true;
    case traceLineBad: return false;
  }
  // Reached only for a value outside the enum.
  return false;
}

}  // namespace

bool parseTrace(const char* text, size_t length, std::vector<TraceFrame>* frames, TraceError* error) {
  size_t lineNumber = 0;
  size_t start = 0;
  // A last line without '\n' is still taken, while text ending in '\n' gives no extra empty line,
  // since start then equals length.
  while (start < length) {
    ++lineNumber;
    size_t end = start;
    while (end < length && text[end] != '\n') ++end;
    if (!takeLine(text + start, end - start, lineNumber, frames, error)) return false;
    start = end + 1;
  }
  return true;
}

void traceReaderInit(TraceReader* reader) {
  reader->line = 0;
  reader->held = 0;
  reader->error = TraceError{};
}

bool traceReaderFeed(TraceReader* reader, const char* data, size_t length, std::vector<TraceFrame>* frames) {
  size_t start = 0;
  while (start < length) {
    const void* newline = std::memchr(data + start, '\n', length - start);
    const size_t end = newline ? static_cast<size_t>(static_cast<const char*>(newline) - data) : length;
    const size_t part = end - start;
    // Held bytes plus this piece are measured, so a line split across chunks is limited whole, and
    // pending is checked before any copy into it. The line is not yet counted, hence line + 1.
    if (reader->held + part > maxTraceLine) {
      reader->error.line = reader->line + 1;
      fail(&reader->error, tooLong, nullptr);
      return false;
    }
    if (!newline) {
      // The rest of this line comes with the next chunk.
      std::memcpy(reader->pending + reader->held, data + start, part);
      reader->held += part;
      return true;
    }
    ++reader->line;
    bool ok;
    // A line begun in an earlier chunk is joined in pending; otherwise it is parsed in place, so
    // error.field may then point into the caller's chunk.
    if (reader->held > 0) {
      std::memcpy(reader->pending + reader->held, data + start, part);
      ok = takeLine(reader->pending, reader->held + part, reader->line, frames, &reader->error);
      reader->held = 0;
    } else {
      ok = takeLine(data + start, part, reader->line, frames, &reader->error);
    }
    if (!ok) return false;
    start = end + 1;
  }
  return true;
}

bool traceReaderFinish(TraceReader* reader, std::vector<TraceFrame>* frames) {
  // Nothing held means the text was empty or ended in a newline.
  if (reader->held == 0) return true;
  ++reader->line;
  const size_t held = reader->held;
  // Cleared before parsing, so a second finish takes nothing.
  reader->held = 0;
  return takeLine(reader->pending, held, reader->line, frames, &reader->error);
}
