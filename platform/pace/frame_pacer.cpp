#include "frame_pacer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

bool frame_pacing_refused() {
  const char* value = std::getenv("NANI_UNPACED");
  return value && *value && std::strcmp(value, "0") != 0;
}

int frame_pacer_rate(int refreshHz) { return refreshHz > 0 ? refreshHz : framePacerFallbackHz; }

int64_t frame_pacer_period_ns(int refreshHz) {
  const int64_t rate = frame_pacer_rate(refreshHz);
  return (1000000000 + rate / 2) / rate;
}

void frame_pacer_start(FramePacer* p, int refreshHz, int64_t nowNs) {
  p->periodNs = frame_pacer_period_ns(refreshHz);
  p->deadlineNs = nowNs;
}

int64_t frame_pacer_next(FramePacer* p, int64_t nowNs) {
  int64_t next = p->deadlineNs + p->periodNs;
  if (nowNs - next > framePacerCatchUpNs || next - nowNs > p->periodNs) next = nowNs;
  p->deadlineNs = next;
  return next;
}

bool frame_presents_keep_refresh(const int64_t* intervalsNs, int count, int refreshHz) {
  constexpr int most = 64;
  if (refreshHz <= 0 || count <= 0 || count > most) return false;
  int64_t sorted[most];
  std::copy(intervalsNs, intervalsNs + count, sorted);
  std::sort(sorted, sorted + count);
  const int64_t median = sorted[count / 2];
  const int64_t period = frame_pacer_period_ns(refreshHz);
  const int64_t off = median > period ? median - period : period - median;
  return off * 100 <= period * 2;
}
