#include "live_console.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "live_console_run.h"

namespace {

int64_t periodOfHz(int hz) { return (1000000000 + hz / 2) / hz; }

const LiveConsole* openConsole = nullptr;

// A LiveDisplay's hooks as the calls live_console_run.h makes.
struct LiveThrough {
  const LiveDisplay& d;
  int64_t now() { return d.now(d.context); }
  void sleepUntil(int64_t deadlineNs) { d.sleepUntil(d.context, deadlineNs); }
  void present() { d.present(d.context); }
};

}  // namespace

const char* livePacingName(LivePacing pacing) {
  switch (pacing) {
    case LivePacing::vsync: return "vsync";
    case LivePacing::timer: return "timer";
    case LivePacing::unpaced: break;
  }
  return "unpaced";
}

void liveConsoleStart(LiveConsole* c, LivePacing pacing, int refreshHz, int64_t nowNs) {
  c->pacing = pacing;
  c->refreshHz = refreshHz > 0 ? refreshHz : 0;
  showClockStart(&c->clock, showRateFor(showRateChosen(), c->refreshHz), nowNs);
  const int64_t showPeriod = showClockPeriodNs(&c->clock);
  c->pace = ShowPace{};
  c->pace.lastRefreshNs = nowNs;
  c->pace.timerOriginNs = nowNs;
  c->pace.synced = pacing == LivePacing::vsync && c->refreshHz > 0;
  if (c->pace.synced) {
    c->pace.refreshNs = periodOfHz(c->refreshHz);
  } else if (pacing == LivePacing::timer) {
    // Ticks at the show's rate, or at the display's where that is slower:
    // presents it could not take would only cost time.
    const int rate = c->clock.rate;
    c->pace.timerHz = c->refreshHz > 0 ? std::min(rate, c->refreshHz) : rate;
    c->pace.refreshNs = std::max(showPeriod, periodOfHz(c->pace.timerHz));
  }
  // Unpaced, the show asks for every frame it can make.
  showStatsOpen(&c->stats, nowNs, livePacingName(pacing), c->refreshHz,
                pacing == LivePacing::unpaced ? 0 : c->clock.rate);
  openConsole = c;
}

const LiveConsole* liveConsoleOpen() { return openConsole; }

void liveConsoleUpdate(LiveConsole* c, const LiveDisplay& d) {
  LiveThrough through{d};
  liveConsoleUpdateOn(c, through);
}

void liveConsoleFinish(LiveConsole* c) {
  if (openConsole == c) openConsole = nullptr;
  // A rate asked for by name that the display or the computer could not
  // keep, over a show long enough to tell: said, since the lines then move
  // slower than asked (the music and the show's clock keep real time).
  const uint64_t asked = showStatsAsked(&c->stats);
  if (c->stats.open && showRateChosen() > 0 && c->pacing != LivePacing::unpaced && asked >= 2u * c->clock.rate &&
      c->stats.frames * 10 < asked * 9) {
    const double seconds = static_cast<double>(c->stats.lastFrameNs - c->stats.openedNs) / 1e9;
    std::fprintf(stderr, "nani: --rate %d asked for %d frames a second; %.0f a second were made\n", c->clock.rate,
                 c->clock.rate, static_cast<double>(c->stats.frames) / seconds);
  }
  char line[240];
  if (showStatsClose(&c->stats, line, sizeof line) && showStatsWanted()) {
    std::fputs(line, stderr);
    std::fflush(stderr);
  }
}

bool liveConsoleProbeSync(const LiveDisplay& d, int refreshHz) {
  LiveThrough through{d};
  return liveConsoleProbeSyncOn(through, refreshHz);
}

int liveFakeRefreshHz() {
  const char* value = std::getenv("NANI_FAKE_REFRESH");
  int hz = 0;
  if (!value || !*value) return -1;
  if (!showRateParse(value, &hz)) return 0;  // "display" or nonsense: a display that reports none
  return hz;
}

int64_t liveFakeRefreshTickNs(int refreshHz, int64_t originNs, int64_t nowNs) {
  return showTickAfterNs(refreshHz, originNs, nowNs);
}
