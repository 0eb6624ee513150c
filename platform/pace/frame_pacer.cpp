#include "frame_pacer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

bool framePacingRefused() {
  const char* value = std::getenv("NANI_UNPACED");
  return value && *value && std::strcmp(value, "0") != 0;
}

bool framePresentsKeepRefresh(const int64_t* intervalsNs, int count, int refreshHz) {
  constexpr int most = 64;
  if (refreshHz <= 0 || count <= 0 || count > most) return false;
  int64_t sorted[most];
  std::copy(intervalsNs, intervalsNs + count, sorted);
  std::sort(sorted, sorted + count);
  const int64_t median = sorted[count / 2];
  const int64_t period = (1000000000 + refreshHz / 2) / refreshHz;
  const int64_t off = median > period ? median - period : period - median;
  return off * 100 <= period * 2;
}
