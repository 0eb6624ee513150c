#include "frame_pacer.h"

#include <cstdlib>
#include <cstring>

bool framePacingRefused() {
  const char* value = std::getenv("NANI_UNPACED");
  return value && *value && std::strcmp(value, "0") != 0;
}

bool framePresentsKeepRefresh(const int64_t* intervalsNs, int count, int refreshHz) {
  constexpr int most = 64;
  if (refreshHz <= 0 || count <= 0 || count > most) return false;
  // In order by insertion: a few dozen at most, and std::sort would cost the
  // page's download a kilobyte and a half.
  int64_t sorted[most];
  for (int i = 0; i < count; ++i) {
    int j = i;
    for (; j > 0 && sorted[j - 1] > intervalsNs[i]; --j) sorted[j] = sorted[j - 1];
    sorted[j] = intervalsNs[i];
  }
  const int64_t median = sorted[count / 2];
  const int64_t period = (1000000000 + refreshHz / 2) / refreshHz;
  const int64_t off = median > period ? median - period : period - median;
  return off * 100 <= period * 2;
}
