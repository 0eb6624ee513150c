/*
 * Counts a live show's frames and presents between showStatsOpen and showStatsClose, and closing
 * turns them into one stats line through showStatsFormat. Whether a nonzero spectrum value was
 * ever seen, and the mean output delay, are kept in state shared by every ShowStats.
 * showStatsSawSpectrum and showStatsSawOutputDelay feed that state, and only
 * showStatsResetSpectrum clears it.
 */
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

void showStatsOpen(ShowStats* s, int64_t nowNs, const char* pacing, int refreshHz, int rate) {
  s->open = true;
  s->openedNs = nowNs;
  s->lastFrameNs = nowNs;
  s->frames = 0;
  s->presents = 0;
  s->pacing = pacing;
  s->refreshHz = refreshHz;
  s->rate = rate;
}

uint64_t showStatsAsked(const ShowStats* s) {
  // Unpaced (rate 0), the frames made are the frames asked.
  if (s->rate <= 0) return s->frames;
  // A last frame no later than the opening counts as zero time, not a negative one.
  const int64_t ns = s->lastFrameNs > s->openedNs ? s->lastFrameNs - s->openedNs : 0;
  // For 2.5 s at 60 a second: 2 * 60 + (500000000 * 60 + 500000000) / 1000000000 = 120 + 30 = 150,
  // rounded to the nearest frame.
  const int64_t rate = s->rate;
  // Nanoseconds times frames a second, in two parts so that days fit.
  return static_cast<uint64_t>(ns / 1000000000 * rate + (ns % 1000000000 * rate + 500000000) / 1000000000);
}

void showStatsFrame(ShowStats* s, int64_t nowNs) {
  // Frames after a close are not counted.
  if (!s->open) return;
  ++s->frames;
  s->lastFrameNs = nowNs;
}

void showStatsPresent(ShowStats* s) {
  if (s->open) ++s->presents;
}

bool showStatsClose(ShowStats* s, char* out, size_t size) {
  if (!s->open) return false;
  // A second close returns false and writes no line.
  s->open = false;
  const int64_t ns = s->lastFrameNs > s->openedNs ? s->lastFrameNs - s->openedNs : 0;
  ShowStatsFigures f{s->frames, showStatsAsked(s), static_cast<double>(ns) / 1e9, s->presents,
                     s->pacing, s->refreshHz,      showStatsSpectrumNonzero(),    false,
                     0.0};
  f.outputDelayKnown = showStatsOutputDelayMs(&f.outputDelayMs);
  showStatsFormat(out, size, f);
  return true;
}

void showStatsSawSpectrum(const float* values, int count) {
  // Once set, the flag is never cleared here, so later spectra are not scanned.
  if (heardSomething.load(std::memory_order_relaxed)) return;
  for (int i = 0; i < count; ++i)
    if (values[i] != 0.0f) {
      heardSomething.store(true, std::memory_order_relaxed);
      return;
    }
}

bool showStatsSpectrumNonzero() { return heardSomething.load(std::memory_order_relaxed); }
void showStatsSawOutputDelay(int64_t waitFrames, int rate) {
  if (rate <= 0) return;
  // Frames waiting in the output become seconds: 2205 frames at 44100 a second add 0.05 s.
  delaySum += static_cast<double>(waitFrames) / rate;
  ++delayCount;
}

bool showStatsOutputDelayMs(double* ms) {
  if (!delayCount) return false;
  *ms = delaySum / static_cast<double>(delayCount) * 1000.0;
  return true;
}

void showStatsResetSpectrum() {
  heardSomething.store(false, std::memory_order_relaxed);
  delaySum = 0;
  delayCount = 0;
}

void showStatsFormat(char* out, size_t size, const ShowStatsFigures& f) {
  // With no room, nothing is written, not even a terminator.
  if (size == 0) return;
  // No time passed gives 0 fps instead of a division by zero.
  const double fps = f.seconds > 0 ? static_cast<double>(f.frames) / f.seconds : 0.0;
  char delay[32] = "none";
  if (f.outputDelayKnown) std::snprintf(delay, sizeof delay, "%.1fms", f.outputDelayMs);
  std::snprintf(out, size,
                "nani: frames=%llu asked=%llu seconds=%.3f fps=%.2f presents=%llu refresh=%dHz pacing=%s spectrum=%s "
                "output-delay=%s\n",
                static_cast<unsigned long long>(f.frames), static_cast<unsigned long long>(f.asked), f.seconds, fps,
                static_cast<unsigned long long>(f.presents), f.refreshHz, f.pacing ? f.pacing : "unpaced",
                f.spectrumNonzero ? "nonzero" : "zero", delay);
}
