/*
 * Writes the replay tool's outputs to a stream: the frame as little-endian 32-bit words, and the
 * effect's state as text. Neither function reports errors itself; the stream's error flag holds
 * them for the caller.
 */
#include "outputs.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdlib>
#include <cstring>

void writeFrameRaw(FILE* f, const uint32_t* pixels, size_t count) {
  // Memory already holds little-endian bytes here, so the words go out as they are. Otherwise up
  // to 1024 words at a time are split lowest byte first: 0x00112233 becomes 33 22 11 00.
  if constexpr (std::endian::native == std::endian::little) {
    fwrite(pixels, sizeof(uint32_t), count, f);
  } else {
    unsigned char bytes[4096];
    for (size_t done = 0; done < count;) {
      const size_t n = std::min(count - done, sizeof bytes / 4);
      for (size_t i = 0; i < n; ++i)
        for (int b = 0; b < 4; ++b) bytes[4 * i + b] = static_cast<unsigned char>(pixels[done + i] >> (8 * b));
      fwrite(bytes, 4, n, f);
      done += n;
    }
  }
}

void writeState(FILE* f, const LineWeb& web, uint32_t randomState) {
  fprintf(f, "width %d\n", web.width);
  fprintf(f, "height %d\n", web.height);
  fprintf(f, "fadeRows %d\n", web.fadeRows);
  fprintf(f, "fadeRowLength %d\n", web.fadeRowLength);
  fprintf(f, "segmentCount %d\n", web.segmentCount);
  fprintf(f, "shaded %d\n", web.shaded);
  fprintf(f, "jitterBudget %d\n", web.jitterBudget);
  // %a prints the exact binary value, so two states compare to the bit.
  fprintf(f, "intensity %a\n", static_cast<double>(web.intensity));
  fprintf(f, "fadeThreshold %a\n", web.fadeThreshold);
  fprintf(f, "random %u\n", static_cast<unsigned>(randomState));
  // The clamp keeps the loop inside `segments` whatever segmentCount holds.
  const int32_t count = std::clamp(web.segmentCount, 0, maxSegments);
  for (int32_t i = 0; i < count; ++i) {
    const Segment& s = web.segments[i];
    fprintf(f, "segment %d %a %a %a %a\n", i, static_cast<double>(s.x0), static_cast<double>(s.y0),
            static_cast<double>(s.x1), static_cast<double>(s.y1));
  }
}
