// The show clock on a fake clock: the rate chosen, the frames' due times,
// and a timer-paced show that keeps its ticks through work, oversleep,
// late frames, stalls and jumps of the clock; and the check of timed
// presents.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "frame_pacer.h"
#include "live_console.h"

namespace {

constexpr int64_t ms = 1000000;
constexpr int64_t period60 = 16666667;

// Tick i of a 60 Hz timer started at `origin`, exact to the nanosecond below.
int64_t tick(int64_t origin, int64_t i) { return origin + i * 1000000000 / 60; }

TEST(ShowRate, ParsesANumberOrDisplay) {
  struct Case {
    const char* text;
    bool ok;
    int rate;
  };
  const Case cases[] = {
      {"60", true, 60},
      {"1", true, 1},
      {"1000", true, 1000},
      {"85", true, 85},
      {"display", true, showRateDisplay},
      {"0", false, 0},
      {"1001", false, 0},
      {"", false, 0},
      {"60x", false, 0},
      {"-5", false, 0},
      {"+5", false, 0},
      {" 60", false, 0},
      {"Display", false, 0},
      {"99999999999999999999", false, 0},
  };
  for (const Case& c : cases) {
    int rate = -7;
    EXPECT_EQ(showRateParse(c.text, &rate), c.ok) << c.text;
    EXPECT_EQ(rate, c.ok ? c.rate : -7) << c.text;
  }
  int rate = -7;
  EXPECT_FALSE(showRateParse(nullptr, &rate));
}

TEST(ShowRate, TheChoiceOrTheDisplaysRefreshOrSixty) {
  struct Case {
    int chosen, refreshHz, rate;
  };
  for (const Case c : {Case{60, 144, 60}, Case{60, 0, 60}, Case{85, 60, 85}, Case{showRateDisplay, 144, 144},
                       Case{showRateDisplay, 75, 75}, Case{showRateDisplay, 0, 60}, Case{showRateDisplay, 5000, 1000}})
    EXPECT_EQ(showRateFor(c.chosen, c.refreshHz), c.rate) << c.chosen << " on " << c.refreshHz << " Hz";
}

// Frame j is due j / rate s after frame 0, to the nanosecond below, and the
// frame at a time is the latest one due by then.
TEST(ShowClock, DueTimesAreExactAndFrameAtInvertsThem) {
  for (const int rate : {1, 24, 25, 30, 50, 60, 75, 144, 1000}) {
    SCOPED_TRACE(rate);
    ShowClock clock{};
    showClockStart(&clock, rate, 123 * ms);
    EXPECT_EQ(showClockDueNs(&clock, 0), 123 * ms + 1000000000 / rate);
    EXPECT_EQ(showClockDueNs(&clock, 10 * rate) - showClockDueNs(&clock, 0), 10000000000) << "drift over 10 s";
    EXPECT_EQ(showClockFrameAt(&clock, showClockDueNs(&clock, 0) - 1, 0), -1);
    for (int64_t j = 0; j < 3000; ++j) {
      const int64_t due = showClockDueNs(&clock, j);
      ASSERT_EQ(showClockFrameAt(&clock, due, 0), j) << "frame " << j;
      ASSERT_EQ(showClockFrameAt(&clock, due - 1, 0), j - 1) << "frame " << j;
      ASSERT_EQ(showClockFrameAt(&clock, due - 5 * ms, 5 * ms), j) << "frame " << j << " with slack";
    }
  }
}

// A live show on a fake clock: a timer-paced console whose sleeps oversleep
// by `overshoot`, whose present takes no time, and whose frames take
// `work` to make. Returns the present times.
struct TimerShow {
  LiveConsole console{};
  int64_t now = 5'000 * ms;  // any origin
  int64_t overshoot = 0;
  int waits = 0;  // frames that had to wait
  std::vector<int64_t> presents;

  static int64_t clock(void* self) { return static_cast<TimerShow*>(self)->now; }
  static void sleep(void* self, int64_t until) {
    auto& s = *static_cast<TimerShow*>(self);
    if (until > s.now) s.now = until + s.overshoot;
  }
  static void present(void* self) {
    auto& s = *static_cast<TimerShow*>(self);
    s.presents.push_back(s.now);
  }
  void start(int refreshHz) {
    showRateChoose(showRateDefault);
    liveConsoleStart(&console, LivePacing::timer, refreshHz, now);
  }
  int64_t frame(int64_t work) {
    const size_t before = presents.size();
    const int64_t entered = now;
    liveConsoleUpdate(&console, LiveDisplay{this, clock, sleep, present});
    if (now > entered) ++waits;
    const int64_t shown = presents.size() > before ? presents.back() : -1;
    now += work;
    return shown;
  }
};

TEST(ShowClock, SteadyRateOnAbsoluteTicksDespiteWorkAndOversleep) {
  TimerShow show;
  show.overshoot = 300000;  // every wait wakes 0.3 ms late
  const int64_t opened = show.now;
  show.start(60);
  show.now += 2 * ms;  // set-up after the opening
  std::vector<int64_t> shown;
  for (int i = 0; i < 600; ++i) shown.push_back(show.frame(3 * ms + (i % 7) * ms));
  for (int i = 0; i < 600; ++i) ASSERT_EQ(shown[i], opened + (i + 1) * 1000000000LL / 60 + 300000) << "frame " << i;
  // Ten seconds of frames in ten seconds: the oversleep never adds up.
  EXPECT_EQ(shown.back() - opened, 10000000000 + 300000);
  EXPECT_EQ(show.waits, 600);
}

TEST(ShowClock, ALateFrameIsShownAtOnceAndLaterOnesKeepTheirTicks) {
  for (const int64_t late : {1 * ms, 8 * ms}) {
    SCOPED_TRACE(late);
    TimerShow show;
    const int64_t opened = show.now;
    show.start(0);
    std::vector<int64_t> shown;
    for (int i = 0; i < 20; ++i) shown.push_back(show.frame(i == 9 ? period60 + late : 2 * ms));
    // Frame 10 was due at tick 11 but its making ran past it.
    EXPECT_EQ(shown[10], tick(opened, 11) + late);
    for (int i = 11; i < 20; ++i) EXPECT_EQ(shown[i], tick(opened, i + 1)) << "frame " << i;
    EXPECT_EQ(show.waits, 19);
  }
}

// What a console does next for frame 10 of a 60 Hz show, by the time it
// asks and the display it shows on.
TEST(ShowClock, StepByTimeAndDisplay) {
  struct Case {
    const char* what;
    bool synced;
    int hz;             // the display's refresh (synced) or the timer's
    int64_t refreshAt;  // synced: the last refresh, from frame 10's time
    int64_t now;        // from frame 10's time
    bool presented;
    ShowStep step;
    int64_t at;  // from frame 10's time
  };
  const int64_t p60 = 16666667, p144 = 6944444, p30 = 33333333;
  const Case cases[] = {
      {"timer: early, waits for its tick", false, 60, 0, -5 * ms, false, ShowStep::present, 0},
      {"timer: late, at once", false, 60, 0, 3 * ms, false, ShowStep::present, 3 * ms},
      {"timer: later than the next tick, at once all the same", false, 60, 0, 20 * ms, false, ShowStep::present,
       20 * ms},
      {"timer: shown, done", false, 60, 0, 1 * ms, true, ShowStep::done, 1 * ms},
      // Frame 10 is due between two ticks of 30 Hz: frame 11 takes the next.
      {"timer at 30 Hz: between ticks, made but not shown", false, 30, 0, -5 * ms, false, ShowStep::done, -5 * ms},
      {"timer at 30 Hz: between ticks, not before its time", false, 30, 0, -9 * ms, false, ShowStep::done, -p60 / 2},
      {"timer at 30 Hz: the tick before is an earlier frame's", false, 30, 0, -20 * ms, false, ShowStep::wait, -p60},
      {"60 Hz: the next refresh is its own", true, 60, -p60 + 1 * ms, -10 * ms, false, ShowStep::present, 1 * ms},
      {"60 Hz: late past the next frame's refresh, not shown", true, 60, 1 * ms, 10 * ms, false, ShowStep::done,
       10 * ms},
      {"144 Hz: not due at the next refresh, wait", true, 144, -12 * ms, -10 * ms, false, ShowStep::wait,
       -12 * ms + p144},
      {"144 Hz: due at the next refresh", true, 144, -5 * ms, -4 * ms, false, ShowStep::present, -5 * ms + p144},
      {"144 Hz: shown, stays for the next refresh", true, 144, 2 * ms, 2 * ms, true, ShowStep::present, 2 * ms + p144},
      {"144 Hz: shown, the next refresh is the next frame's", true, 144, 12 * ms, 12 * ms, true, ShowStep::done,
       12 * ms},
      {"30 Hz: the next refresh is the next frame's", true, 30, -p30 + 14 * ms, -3 * ms, false, ShowStep::done,
       -3 * ms},
      {"30 Hz: not yet shown, the next refresh is its own", true, 30, -p30 - 1 * ms, -10 * ms, false, ShowStep::present,
       -1 * ms},
  };
  for (const Case& c : cases) {
    ShowClock clock{};
    showClockStart(&clock, 60, 0);
    clock.frame = 10;
    const int64_t due = showClockDueNs(&clock, 10);
    ShowPace pace{};
    pace.synced = c.synced;
    pace.refreshNs = (1000000000 + c.hz / 2) / c.hz;
    pace.refreshNs = std::max(pace.refreshNs, c.synced ? int64_t(0) : p60);
    pace.lastRefreshNs = due + c.refreshAt;
    pace.timerHz = c.hz;
    pace.timerOriginNs = 0;
    pace.presented = c.presented;
    const ShowStepAt step = showClockStep(&clock, &pace, due + c.now);
    EXPECT_EQ(step.step, c.step) << c.what;
    EXPECT_NEAR(step.atNs - due, c.at, 1) << c.what;
  }
}

TEST(ShowClock, AShortStallCatchesUpAndKeepsTheCount) {
  TimerShow show;
  const int64_t opened = show.now;
  show.start(60);
  for (int i = 0; i < 5; ++i) show.frame(2 * ms);
  show.now += 100 * ms;  // the machine was busy elsewhere
  std::vector<int64_t> shown;
  for (int i = 5; i < 60; ++i) shown.push_back(show.frame(2 * ms));
  // Frames 5..10 were due during the stall; they follow each other at once.
  for (size_t i = 1; i < 6; ++i) EXPECT_EQ(shown[i] - shown[i - 1], 2 * ms) << "frame " << i + 5;
  // Then every frame is back on its own tick: a second of show, 60 frames.
  for (size_t i = 7; i < shown.size(); ++i) EXPECT_EQ(shown[i], tick(opened, int64_t(i + 6))) << i + 5;
  EXPECT_EQ(show.console.clock.frame, 60);
}

TEST(ShowClock, FarBehindStartsAgainFromNowWithoutABurst) {
  for (const int64_t jump : {1100 * ms, 5000 * ms}) {  // a very long stall; a clock that jumps ahead
    SCOPED_TRACE(jump);
    TimerShow show;
    show.start(60);
    for (int i = 0; i < 5; ++i) show.frame(2 * ms);
    show.now += jump;
    const int64_t after = show.now;
    const int waitsBefore = show.waits;
    EXPECT_EQ(show.frame(2 * ms), after) << "shown at once";
    for (int i = 1; i < 10; ++i) EXPECT_EQ(show.frame(2 * ms), tick(after, i)) << "frame " << i;
    EXPECT_EQ(show.waits, waitsBefore + 9) << "frames after the jump hurried to catch up";
  }
}

TEST(ShowClock, AClockThatGoesBackNeverWaitsOutTheJump) {
  TimerShow show;
  show.start(60);
  for (int i = 0; i < 5; ++i) show.frame(2 * ms);
  show.now -= 3000 * ms;
  const int64_t after = show.now;
  EXPECT_EQ(show.frame(2 * ms), after);
  for (int i = 1; i < 10; ++i) EXPECT_EQ(show.frame(2 * ms), tick(after, i)) << "frame " << i;
}

TEST(PresentCheck, TrustsOnlyPresentsThatKeepTheReportedRefresh) {
  struct Case {
    const char* what;
    int reportedHz;
    std::vector<int64_t> intervals;
    bool trusted;
  };
  const std::vector<int64_t> at60(12, period60);
  const std::vector<int64_t> throttle63(12, 15800000);  // a driver's throttle
  const std::vector<int64_t> timer16(12, 16000000);     // a virtual X screen's 16 ms timer
  std::vector<int64_t> jittery60;
  for (int i = 0; i < 12; ++i) jittery60.push_back(period60 + (i % 3 - 1) * 400000);
  std::vector<int64_t> firstQueued = at60;  // a queue of buffers fills before presents block
  firstQueued[0] = firstQueued[1] = 100000;
  std::vector<int64_t> oneMissed = at60;
  oneMissed[5] = 2 * period60;
  const Case cases[] = {
      {"60 Hz presents on a 60 Hz display", 60, at60, true},
      {"a little jitter", 60, jittery60, true},
      {"two queued presents, one missed refresh", 60, oneMissed, true},
      {"buffers queued first", 60, firstQueued, true},
      {"a display that reports no rate", 0, at60, false},
      {"a 63 Hz throttle on a 60 Hz display", 60, throttle63, false},
      {"a 16 ms timer on a 60 Hz display", 60, timer16, false},
      {"59.94 Hz reported as 59", 59, std::vector<int64_t>(12, 16683350), true},
      {"presents that never wait", 60, std::vector<int64_t>(12, 200000), false},
      {"every other refresh", 120, at60, false},
      {"144 Hz", 144, std::vector<int64_t>(12, 6944444), true},
      {"59.94 Hz reported as 60", 60, std::vector<int64_t>(12, 16683350), true},
      {"no presents timed", 60, {}, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(framePresentsKeepRefresh(c.intervals.data(), int(c.intervals.size()), c.reportedHz), c.trusted) << c.what;
}

}  // namespace
