// The bodies of liveConsoleUpdate and liveConsoleProbeSync over a display
// whose calls are the type's own, made directly: `display.now()`,
// `display.sleepUntil(ns)` and `display.present()`, as in LiveDisplay. The
// display front end paces its screen through these, so that in the page,
// where a wait unwinds the stack and is followed only through direct calls,
// every call that may wait is one. live_console.cpp makes the LiveDisplay
// versions from them.
#pragma once
#include "live_console.h"

template <class Display>
void liveConsoleUpdateOn(LiveConsole* c, Display& d) {
  ShowPace& pace = c->pace;
  int64_t now = d.now();
  pace.presented = false;
  // A timer's ticks start again with the show's frames; a display's
  // refreshes stay where they are.
  if (pace.refreshNs > 0 && showClockResync(&c->clock, now, showClockPeriodNs(&c->clock) + pace.refreshNs))
    pace.timerOriginNs = showClockDueNs(&c->clock, c->clock.frame);
  for (;;) {
    const ShowStepAt step = showClockStep(&c->clock, &pace, now);
    if (step.step == ShowStep::done) {
      if (step.atNs > now) d.sleepUntil(step.atNs);
      break;
    }
    if (step.step == ShowStep::present) {
      if (!pace.synced && pace.refreshNs > 0) d.sleepUntil(step.atNs);
      d.present();
      showStatsPresent(&c->stats);
      now = d.now();
      // A present that came back long before its refresh did not wait for
      // it (a hidden window, say): wait here instead of spinning.
      if (pace.synced && now < step.atNs - pace.refreshNs / 2) {
        d.sleepUntil(step.atNs);
        now = d.now();
      }
      showPaceWentOut(&pace, step.atNs, now, true);
    } else {
      d.sleepUntil(step.atNs);
      now = d.now();
      showPaceWentOut(&pace, step.atNs, now, false);
    }
  }
  showStatsFrame(&c->stats, d.now());
  showClockAdvance(&c->clock);
}

template <class Display>
bool liveConsoleProbeSyncOn(Display& d, int refreshHz) {
  if (refreshHz <= 0) return false;
  // The first few presents may return at once while the driver's queue of
  // buffers fills.
  constexpr int untimed = 3, timed = 8;
  int64_t intervals[timed];
  int64_t last = 0;
  for (int i = 0; i <= untimed + timed; ++i) {
    d.present();
    const int64_t now = d.now();
    if (i > untimed) intervals[i - untimed - 1] = now - last;
    last = now;
  }
  return framePresentsKeepRefresh(intervals, timed, refreshHz);
}
