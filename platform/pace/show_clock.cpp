#include "show_clock.h"

#include "number_text.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int64_t second = 1000000000;
// Far enough for any show (days); keeps every product below in 64 bits.
constexpr int64_t farNs = int64_t(1) << 50;

int chosenRate = showRateDefault;

int64_t clampNs(int64_t ns) { return std::min(std::max(ns, -farNs), farNs); }

}  // namespace

bool showRateParse(const char* text, int* rate) {
  if (!text) return false;
  if (std::strcmp(text, "display") == 0) {
    *rate = showRateDisplay;
    return true;
  }
  return parseWhole(text, 1, showRateMost, rate);
}

int showRateFor(int chosen, int refreshHz) {
  if (chosen > 0) return std::min(chosen, showRateMost);
  return refreshHz > 0 ? std::min(refreshHz, showRateMost) : showRateDefault;
}

void showRateChoose(int chosen) { chosenRate = chosen; }
int showRateChosen() { return chosenRate; }

void showClockStart(ShowClock* c, int rate, int64_t nowNs) {
  c->rate = rate > 0 ? std::min(rate, showRateMost) : showRateDefault;
  c->frame = 0;
  c->originNs = nowNs;
}

int64_t showClockPeriodNs(const ShowClock* c) { return (second + c->rate / 2) / c->rate; }

// Frame j is due (j + 1) / rate s after the origin, to the nanosecond below,
// so that the ticks never drift from a rounded period.
int64_t showClockDueNs(const ShowClock* c, int64_t frame) {
  return c->originNs + (clampNs(frame) + 1) * second / c->rate;
}

int64_t showClockFrameAt(const ShowClock* c, int64_t atNs, int64_t slackNs) {
  const int64_t t = clampNs(atNs + slackNs - c->originNs);
  if (t < 0) return -1;
  // The largest j with (j + 1) * second / rate (truncated) <= t.
  return ((t + 1) * c->rate - 1) / second - 1;
}

void showClockAdvance(ShowClock* c) { ++c->frame; }

bool showClockResync(ShowClock* c, int64_t nowNs, int64_t aheadNs) {
  const int64_t due = showClockDueNs(c, c->frame);
  if (nowNs - due <= showClockCatchUpNs && due - nowNs <= aheadNs) return false;
  c->originNs = nowNs - (clampNs(c->frame) + 1) * second / c->rate;
  return true;
}

int64_t showTickAfterNs(int hz, int64_t originNs, int64_t nowNs) {
  if (hz <= 0) return nowNs;
  if (nowNs < originNs) return originNs;
  int64_t k = clampNs(nowNs - originNs) * hz / second;
  int64_t tick = originNs + k * second / hz;
  while (tick <= nowNs) tick = originNs + ++k * second / hz;
  return tick;
}

int64_t showPaceNextRefreshNs(const ShowPace* p, int64_t nowNs) {
  if (!p->synced) return showTickAfterNs(p->timerHz, p->timerOriginNs, nowNs);
  if (nowNs < p->lastRefreshNs) return p->lastRefreshNs + p->refreshNs;
  const int64_t passed = (nowNs - p->lastRefreshNs) / p->refreshNs + 1;
  return p->lastRefreshNs + passed * p->refreshNs;
}

ShowStepAt showClockStep(const ShowClock* c, const ShowPace* p, int64_t nowNs) {
  if (p->refreshNs <= 0) return {p->presented ? ShowStep::done : ShowStep::present, nowNs};
  const int64_t next = showPaceNextRefreshNs(p, nowNs);
  // A refresh shows the frame due nearest it: within half a refresh, or half
  // a show period where that is shorter.
  const int64_t slack = std::min(p->refreshNs, showClockPeriodNs(c)) / 2;
  // A timer at the show's rate shows a frame that came after its tick at
  // once: nothing waits for a refresh there, and after a stall the frames
  // due meanwhile follow each other until the show is back on its ticks.
  if (!p->synced && p->timerHz >= c->rate && !p->presented && nowNs >= showClockDueNs(c, c->frame))
    return {ShowStep::present, nowNs};
  const int64_t shown = showClockFrameAt(c, next, slack);
  if (shown < c->frame) return {ShowStep::wait, next};
  if (shown == c->frame) return {ShowStep::present, next};
  // The display cannot take this frame; it is made no earlier than its
  // time all the same, so the show keeps its rate.
  const int64_t due = showClockDueNs(c, c->frame) - slack;
  return {ShowStep::done, p->presented ? nowNs : std::max(nowNs, due)};
}

void showPaceWentOut(ShowPace* p, int64_t atNs, int64_t nowNs, bool presented) {
  const bool waited = nowNs >= atNs - p->refreshNs / 2;
  p->lastRefreshNs = presented && p->synced && waited ? nowNs : atNs;
  if (presented) p->presented = true;
}
