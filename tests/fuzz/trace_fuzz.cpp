// libFuzzer target for the replay trace reader, and through it the effect:
// any bytes must either be refused with a line number and a field inside the
// input, or give frames that read back the same and render without fault; the
// streaming reader must agree with the whole-text one.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "effect/line_web.h"
#include "effect/random.h"
#include "formats/trace.h"

namespace {

bool sameFloat(float a, float b) { return std::isnan(a) ? std::isnan(b) : std::memcmp(&a, &b, sizeof a) == 0; }

LineWeb web;
uint32_t pixels[24 * 16];
float spectrum[1024];

}  // namespace

// The streaming reader, fed in chunks of a size taken from the input, must
// come to the same frames, or fail at the same line for the same reason.
void checkStreamed(const char* text, size_t size, bool parsed, const std::vector<TraceFrame>& frames,
                   const TraceError& error) {
  static TraceReader reader;
  traceReaderInit(&reader);
  std::vector<TraceFrame> streamed;
  const size_t chunk = size > 0 ? 1 + static_cast<unsigned char>(text[0]) % 61 : 1;
  bool ok = true;
  for (size_t at = 0; ok && at < size; at += chunk)
    ok = traceReaderFeed(&reader, text + at, size - at < chunk ? size - at : chunk, &streamed);
  if (ok) ok = traceReaderFinish(&reader, &streamed);
  if (ok != parsed) abort();
  if (!ok && (reader.error.line != error.line || reader.error.what != error.what)) abort();
  if (ok && streamed.size() != frames.size()) abort();
  for (size_t i = 0; ok && i < frames.size(); ++i)
    if (std::memcmp(&streamed[i], &frames[i], sizeof frames[i]) != 0) abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* text = reinterpret_cast<const char*>(data);
  std::vector<TraceFrame> frames;
  TraceError error{};
  const bool parsed = parseTrace(text, size, &frames, &error);
  checkStreamed(text, size, parsed, frames, error);
  if (!parsed) {
    if (error.line == 0 || !error.what) abort();
    if (error.field && (error.field < text || error.field + error.fieldLength > text + size)) abort();
    return 0;
  }

  // What was read prints and reads back to the same frame.
  for (const TraceFrame& f : frames) {
    char line[128];
    const int n = snprintf(line, sizeof line, "%d %a %a", f.visualMode, static_cast<double>(f.spectrum12),
                           static_cast<double>(f.spectrum500));
    TraceFrame back{};
    TraceError e{};
    if (parseTraceLine(line, static_cast<size_t>(n), &back, &e) != traceLineFrame) abort();
    if (back.visualMode != f.visualMode || !sameFloat(back.spectrum12, f.spectrum12) ||
        !sameFloat(back.spectrum500, f.spectrum500))
      abort();
  }

  // A few frames on a small web: no value may lead the effect astray.
  setRandomState(randomStartState);
  web.init(24, 16);
  std::memset(pixels, 0, sizeof pixels);
  for (size_t i = 0; i < frames.size() && i < 32; ++i) {
    spectrum[12] = frames[i].spectrum12;
    spectrum[500] = frames[i].spectrum500;
    web.render(pixels, spectrum, static_cast<int32_t>(i * 16), frames[i].visualMode);
  }
  return 0;
}
