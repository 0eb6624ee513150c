// The show's millisecond clock: monotonic, so a change of the wall clock
// during the show moves nothing; it wraps at 2^32 like the system's own.
// The console paces its presents by the same clock, in nanoseconds.
#include <cerrno>
#include <ctime>

#include "sdl_internal.h"
#include "win.h"

namespace nani_sdl {

int64_t nowNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

void sleepUntilNs(int64_t deadlineNs) {
  // An absolute wake-up time: a signal that cuts the sleep short resumes
  // it without moving the deadline.
  const timespec until{static_cast<time_t>(deadlineNs / 1000000000), static_cast<long>(deadlineNs % 1000000000)};
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
  }
}

}  // namespace nani_sdl

DWORD timeGetTime() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  const uint64_t ms = static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
  return static_cast<DWORD>(ms);
}
