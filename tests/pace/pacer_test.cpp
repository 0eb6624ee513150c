// Frame deadlines against a scripted clock, and the check of timed presents.
#include <gtest/gtest.h>

#include <vector>

#include "frame_pacer.h"

namespace {

constexpr int64_t ms = 1000000;
constexpr int64_t period60 = 16666667;

// A show loop on a fake clock: ask for the deadline, wait for it (a wait
// oversleeps by `overshoot`), present, then spend `work[i]` making the next
// frame. Returns the present times.
struct FakeShow {
  FramePacer pacer{};
  int64_t now = 5'000 * ms;  // any origin
  int64_t overshoot = 0;
  int waits = 0;  // frames that had to wait

  int64_t frame(int64_t work) {
    const int64_t deadline = frame_pacer_next(&pacer, now);
    if (deadline > now) {
      ++waits;
      now = deadline + overshoot;
    }
    const int64_t shown = now;
    now += work;
    return shown;
  }
};

TEST(FramePacer, RateOfTheDisplayAnd60WhenItReportsNone) {
  struct Case {
    int reported, kept;
    int64_t period;
  };
  for (const Case c : {Case{60, 60, period60}, Case{0, 60, period60}, Case{-1, 60, period60},
                       Case{144, 144, 6944444}, Case{75, 75, 13333333}, Case{1, 1, 1000000000}}) {
    EXPECT_EQ(frame_pacer_rate(c.reported), c.kept) << c.reported;
    EXPECT_EQ(frame_pacer_period_ns(c.reported), c.period) << c.reported;
  }
}

TEST(FramePacer, SteadyRateOnAbsoluteTicksDespiteWorkAndOversleep) {
  FakeShow show;
  show.overshoot = 300000;  // every wait wakes 0.3 ms late
  const int64_t opened = show.now;
  frame_pacer_start(&show.pacer, 60, opened);
  show.now += 2 * ms;  // set-up after the opening
  std::vector<int64_t> shown;
  for (int i = 0; i < 600; ++i) shown.push_back(show.frame(3 * ms + (i % 7) * ms));
  for (int i = 0; i < 600; ++i) ASSERT_EQ(shown[i], opened + (i + 1) * period60 + 300000) << "frame " << i;
  // Ten seconds of frames in ten seconds: the oversleep never adds up.
  EXPECT_EQ(shown.back() - opened, 600 * period60 + 300000);
  EXPECT_EQ(show.waits, 600);
}

TEST(FramePacer, ALateFrameIsShownAtOnceAndLaterOnesKeepTheirTicks) {
  for (const int64_t late : {1 * ms, 8 * ms, 14 * ms}) {
    SCOPED_TRACE(late);
    FakeShow show;
    const int64_t opened = show.now;
    frame_pacer_start(&show.pacer, 60, opened);
    std::vector<int64_t> shown;
    for (int i = 0; i < 20; ++i) shown.push_back(show.frame(i == 9 ? period60 + late : 2 * ms));
    // Frame 10 was due at tick 11 but its making ran past it.
    EXPECT_EQ(shown[10], opened + 11 * period60 + late);
    for (int i = 11; i < 20; ++i) EXPECT_EQ(shown[i], opened + (i + 1) * period60) << "frame " << i;
    EXPECT_EQ(show.waits, 19);
  }
}

TEST(FramePacer, AShortStallCatchesUpAndKeepsTheCount) {
  FakeShow show;
  const int64_t opened = show.now;
  frame_pacer_start(&show.pacer, 60, opened);
  for (int i = 0; i < 5; ++i) show.frame(2 * ms);
  show.now += 100 * ms;  // the machine was busy elsewhere
  std::vector<int64_t> shown;
  for (int i = 5; i < 60; ++i) shown.push_back(show.frame(2 * ms));
  // Frames 5..10 were due during the stall; they follow each other at once.
  for (size_t i = 1; i < 6; ++i) EXPECT_EQ(shown[i] - shown[i - 1], 2 * ms) << "frame " << i + 5;
  // Then every frame is back on its own tick: a second of show, 60 frames.
  for (size_t i = 8; i < shown.size(); ++i) EXPECT_EQ(shown[i], opened + int64_t(i + 6) * period60) << i + 5;
}

TEST(FramePacer, FarBehindStartsAgainFromNowWithoutABurst) {
  for (const int64_t jump : {1100 * ms, 5000 * ms}) {  // a very long stall; a clock that jumps ahead
    SCOPED_TRACE(jump);
    FakeShow show;
    frame_pacer_start(&show.pacer, 60, show.now);
    for (int i = 0; i < 5; ++i) show.frame(2 * ms);
    show.now += jump;
    const int64_t after = show.now;
    const int waitsBefore = show.waits;
    EXPECT_EQ(show.frame(2 * ms), after) << "shown at once";
    for (int i = 1; i < 10; ++i) EXPECT_EQ(show.frame(2 * ms), after + i * period60) << "frame " << i;
    EXPECT_EQ(show.waits, waitsBefore + 9) << "frames after the jump hurried to catch up";
  }
}

TEST(FramePacer, AClockThatGoesBackNeverWaitsOutTheJump) {
  FakeShow show;
  frame_pacer_start(&show.pacer, 60, show.now);
  for (int i = 0; i < 5; ++i) show.frame(2 * ms);
  show.now -= 3000 * ms;
  const int64_t after = show.now;
  EXPECT_EQ(show.frame(2 * ms), after);
  for (int i = 1; i < 10; ++i) EXPECT_EQ(show.frame(2 * ms), after + i * period60) << "frame " << i;
}

TEST(FramePacer, ZeroRateWaitsLikeSixtyHertz) {
  FakeShow show;
  const int64_t opened = show.now;
  frame_pacer_start(&show.pacer, 0, opened);
  int64_t last = 0;
  for (int i = 0; i < 60; ++i) last = show.frame(1 * ms);
  EXPECT_EQ(last - opened, 60 * period60);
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
    EXPECT_EQ(frame_presents_keep_refresh(c.intervals.data(), int(c.intervals.size()), c.reportedHz), c.trusted)
        << c.what;
}

}  // namespace
