#include "show_stats.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

std::atomic<bool> heardSomething{false};
// Sums of the output's estimates, in seconds, and how many.
double delaySum = 0;
uint64_t delayCount = 0;

}  // namespace

bool showStatsWanted() {
  const char* value = std::getenv("NANI_STATS");
  return value && *value && std::strcmp(value, "0") != 0;
}

void showStatsOpen(ShowStats* s, int64_t nowNs, const char* pacing, int refreshHz) {
  s->open = true;
  s->openedNs = nowNs;
  s->lastFrameNs = nowNs;
  s->frames = 0;
  s->presents = 0;
  s->pacing = pacing;
  s->refreshHz = refreshHz;
}

void showStatsFrame(ShowStats* s, int64_t nowNs) {
  if (!s->open) return;
  ++s->frames;
  s->lastFrameNs = nowNs;
}

void showStatsPresent(ShowStats* s) {
  if (s->open) ++s->presents;
}

bool showStatsClose(ShowStats* s, char* out, size_t size) {
  if (!s->open) return false;
  s->open = false;
  const int64_t ns = s->lastFrameNs > s->openedNs ? s->lastFrameNs - s->openedNs : 0;
  showStatsFormat(out, size, s->frames, static_cast<double>(ns) / 1e9, s->presents, s->pacing, s->refreshHz,
                    showStatsSpectrumNonzero(), showStatsOutputDelayMs());
  return true;
}

void showStatsSawSpectrum(const float* values, int count) {
  if (heardSomething.load(std::memory_order_relaxed)) return;
  for (int i = 0; i < count; ++i)
    if (values[i] != 0.0f) {
      heardSomething.store(true, std::memory_order_relaxed);
      return;
    }
}

bool showStatsSpectrumNonzero() { return heardSomething.load(std::memory_order_relaxed); }
void showStatsSawOutputDelay(uint64_t heldFrames, int rate) {
  if (rate <= 0) return;
  delaySum += static_cast<double>(heldFrames) / rate;
  ++delayCount;
}

double showStatsOutputDelayMs() {
  return delayCount ? delaySum / static_cast<double>(delayCount) * 1000.0 : -1.0;
}

void showStatsResetSpectrum() {
  heardSomething.store(false, std::memory_order_relaxed);
  delaySum = 0;
  delayCount = 0;
}

void showStatsFormat(char* out, size_t size, uint64_t frames, double seconds, uint64_t presents,
                       const char* pacing, int refreshHz, bool spectrumNonzero, double outputDelayMs) {
  if (size == 0) return;
  const double fps = seconds > 0 ? static_cast<double>(frames) / seconds : 0.0;
  char delay[32] = "none";
  if (outputDelayMs >= 0) std::snprintf(delay, sizeof delay, "%.1fms", outputDelayMs);
  std::snprintf(out, size,
                "nani: frames=%llu seconds=%.3f fps=%.2f presents=%llu refresh=%dHz pacing=%s spectrum=%s output-delay=%s\n",
                static_cast<unsigned long long>(frames), seconds, fps, static_cast<unsigned long long>(presents),
                refreshHz, pacing ? pacing : "unpaced", spectrumNonzero ? "nonzero" : "zero", delay);
}
