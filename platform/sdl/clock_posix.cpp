// The show's millisecond clock: monotonic, so a change of the wall clock
// during the show moves nothing; it wraps at 2^32 like the system's own.
#include <ctime>

#include "win.h"

DWORD timeGetTime() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  const uint64_t ms = static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
  return static_cast<DWORD>(ms);
}
