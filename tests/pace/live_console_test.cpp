// The live console's pace against a faked display on a fake clock: a
// synchronised present that waits for the next refresh of a display of any
// rate, or a timer where the display reports none. Ten seconds of show make
// 600 frames at every rate, no display gets more presents than it has
// refreshes, each refresh shows the frame due then, and the effect, fed the
// same spectra, ends in the same state.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "effect/line_web.h"
#include "effect/random.h"
#include "live_console.h"

namespace {

constexpr int64_t ms = 1000000;
constexpr int64_t second = 1000000000;

struct FakeDisplay {
  int refreshHz = 0;  // 0: presents do not wait (a timer paces them)
  int64_t now = 7'000 * ms;
  int64_t origin = 0;            // the display's first refresh
  int64_t presentCost = 300000;  // the copy to the display
  int64_t shownFrame = -1;       // the frame the picture holds
  std::vector<int64_t> presentAt, presentFrame;

  static int64_t clock(void* self) { return static_cast<FakeDisplay*>(self)->now; }
  static void sleep(void* self, int64_t until) {
    auto& d = *static_cast<FakeDisplay*>(self);
    if (until > d.now) d.now = until + 50000;  // a wake-up 50 us late
  }
  static void present(void* self) {
    auto& d = *static_cast<FakeDisplay*>(self);
    d.now += d.presentCost;
    // A synchronised present comes back at the refresh that shows it.
    if (d.refreshHz > 0) d.now = liveFakeRefreshTickNs(d.refreshHz, d.origin, d.now);
    d.presentAt.push_back(d.now);
    d.presentFrame.push_back(d.shownFrame);
  }
  LiveDisplay hooks() { return LiveDisplay{this, clock, sleep, present}; }
};

// The spectrum of frame `frame`: a low and a high band that swell and fade,
// so that the effect's fades depend on every frame's place in the run.
void spectrumOf(int64_t frame, float* spectrum) {
  std::memset(spectrum, 0, 1024 * sizeof(float));
  spectrum[12] = static_cast<float>((frame * 7919 % 1000) / 1000.0 * 0.2);
  spectrum[500] = static_cast<float>((frame % 90) / 90.0 * 0.001);
}

struct ShowRun {
  int64_t frames = 0;    // made within the ten seconds
  int64_t presents = 0;  // gone out within them
  uint64_t stateHash = 0;
  LiveConsole console{};
};

// Ten seconds of show on `display`, each frame taking `work` plus 0 to 2 ms
// to make.
// The effect draws every frame due within them, with the spectrum of the
// music at that frame's time; the hash is of its state once they are done.
ShowRun runShow(FakeDisplay& display, LivePacing pacing, int reportedHz, int64_t work = 1 * ms) {
  constexpr int width = 256, height = 192;
  static uint32_t pixels[width * height];
  static LineWeb web;
  static float spectrum[1024];
  std::memset(pixels, 0, sizeof pixels);
  setRandomState(randomStartState);
  web.init(width, height);

  ShowRun run;
  showRateChoose(showRateDefault);
  display.origin = display.now;
  liveConsoleStart(&run.console, pacing, reportedHz, display.now);
  const int64_t opened = display.now, end = opened + 10 * second;
  while (display.now < end + 100 * ms) {
    const int64_t frame = run.console.clock.frame;
    if (showClockDueNs(&run.console.clock, frame) <= end) {
      spectrumOf(frame, spectrum);
      web.render(pixels, spectrum, static_cast<int32_t>(frame * 1000 / 60), 0);
    }
    display.now += work + frame % 5 * ms / 2;
    display.shownFrame = frame;
    liveConsoleUpdate(&run.console, display.hooks());
    if (display.now <= end) ++run.frames;
  }
  for (const int64_t at : display.presentAt) run.presents += at <= end;
  uint64_t hash = 1469598103934665603ull;
  const auto mix = [&hash](const void* data, size_t size) {
    for (size_t i = 0; i < size; ++i) hash = (hash ^ static_cast<const unsigned char*>(data)[i]) * 1099511628211ull;
  };
  mix(pixels, sizeof pixels);
  mix(web.segments, sizeof web.segments);
  mix(&web.fadeThreshold, sizeof web.fadeThreshold);
  run.stateHash = hash;
  return run;
}

TEST(LiveConsole, SixtyShowFramesASecondAtEveryRefresh) {
  struct Case {
    int refreshHz;
    LivePacing pacing;
  };
  const Case cases[] = {
      {0, LivePacing::timer},   {30, LivePacing::vsync},  {50, LivePacing::vsync},  {60, LivePacing::vsync},
      {75, LivePacing::vsync},  {120, LivePacing::vsync}, {144, LivePacing::vsync}, {165, LivePacing::vsync},
      {240, LivePacing::vsync}, {30, LivePacing::timer},  {144, LivePacing::timer},
  };
  uint64_t firstHash = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.refreshHz << " Hz " << livePacingName(c.pacing));
    FakeDisplay display;
    display.refreshHz = c.pacing == LivePacing::vsync ? c.refreshHz : 0;
    const ShowRun run = runShow(display, c.pacing, c.refreshHz);
    // 60 show frames a second of wall time, within 0.5 %.
    EXPECT_NEAR(run.frames, 600, 3);
    // Never more presents than refreshes; on a display faster than the show
    // every refresh gets one, on a slower one as many as it can take.
    const int shownRate = c.refreshHz > 0 ? c.refreshHz : 60;
    const int expected = (c.pacing == LivePacing::vsync ? shownRate : std::min(shownRate, 60)) * 10;
    EXPECT_LE(run.presents, shownRate * 10 + 1);
    EXPECT_NEAR(run.presents, expected, 3);
    // Each present shows the frame due at its refresh: due no later than
    // half a refresh after it, and the latest such frame.
    const ShowClock& clock = run.console.clock;
    const int64_t slack = std::min(run.console.pace.refreshNs, showClockPeriodNs(&clock)) / 2;
    for (size_t i = 0; i < display.presentAt.size(); ++i) {
      const int64_t at = display.presentAt[i], frame = display.presentFrame[i];
      ASSERT_LE(showClockDueNs(&clock, frame), at + slack + 1) << "present " << i << ": frame shown early";
      ASSERT_GT(showClockDueNs(&clock, frame + 1), at - slack - 1 - display.presentCost - 50000)
          << "present " << i << ": a stale frame";
    }
    if (firstHash == 0) firstHash = run.stateHash;
    EXPECT_EQ(run.stateHash, firstHash) << "the effect went another way";
    EXPECT_EQ(run.console.stats.presents, display.presentAt.size());
  }
}

// On a display faster than the show a frame stays up for the refreshes its
// time covers: at 144 Hz two or three (2.4 on the average), at 120 Hz two.
TEST(LiveConsole, AFrameStaysUpForTheRefreshesItsTimeCovers) {
  struct Case {
    int refreshHz, fewest, most;
  };
  for (const Case c :
       {Case{144, 2, 3}, Case{120, 2, 2}, Case{240, 4, 4}, Case{165, 2, 3}, Case{75, 1, 2}, Case{60, 1, 1}}) {
    SCOPED_TRACE(c.refreshHz);
    FakeDisplay display;
    display.refreshHz = c.refreshHz;
    runShow(display, LivePacing::vsync, c.refreshHz);
    int run = 0;
    std::vector<int> runs;
    for (size_t i = 1; i < display.presentFrame.size(); ++i) {
      ++run;
      if (display.presentFrame[i] != display.presentFrame[i - 1]) {
        runs.push_back(run);
        run = 0;
      }
    }
    ASSERT_GT(runs.size(), 500u);
    for (size_t i = 1; i < runs.size(); ++i) {  // the first frame came with the opening
      ASSERT_GE(runs[i], c.fewest) << "frame run " << i;
      ASSERT_LE(runs[i], c.most) << "frame run " << i;
    }
  }
}

// Frames that take most of a show period to make, and a slow copy to the
// window: a timer still shows every frame once, at its time or at once when
// it comes late, and never before its time.
TEST(LiveConsole, SlowFramesAndPresentsOnATimer) {
  struct Case {
    int64_t work, presentCost;
  };
  for (const Case c : {Case{9 * ms, 300000}, Case{12 * ms, 2 * ms}, Case{2 * ms, 10 * ms}, Case{6 * ms, 8 * ms}}) {
    SCOPED_TRACE(::testing::Message() << "work " << c.work << " present " << c.presentCost);
    FakeDisplay display;
    display.presentCost = c.presentCost;
    const ShowRun run = runShow(display, LivePacing::timer, 0, c.work);
    EXPECT_NEAR(run.frames, 600, 3);
    EXPECT_NEAR(run.presents, 600, 3);
    for (size_t i = 0; i < display.presentAt.size(); ++i)
      ASSERT_GE(display.presentAt[i] - display.presentCost, showClockDueNs(&run.console.clock, display.presentFrame[i]))
          << "present " << i << " before its frame's time";
  }
}

// A present that does not wait (a hidden window) is no reason to spin: the
// console waits for the refresh it aimed at instead.
TEST(LiveConsole, APresentThatDoesNotWaitIsPacedAllTheSame) {
  FakeDisplay display;  // refreshHz 0: presents come back at once
  const ShowRun run = runShow(display, LivePacing::vsync, 144);
  EXPECT_NEAR(run.frames, 600, 3);
  EXPECT_LE(run.presents, 1441);
  EXPECT_GE(run.presents, 1400);
}

TEST(LiveConsole, UnpacedPresentsEveryFrameAtOnce) {
  FakeDisplay display;
  LiveConsole console{};
  liveConsoleStart(&console, LivePacing::unpaced, 0, display.now);
  const int64_t start = display.now;
  for (int i = 0; i < 100; ++i) liveConsoleUpdate(&console, display.hooks());
  EXPECT_EQ(display.presentAt.size(), 100u);
  EXPECT_EQ(display.now - start, 100 * display.presentCost) << "an unpaced show waited";
}

// The rate chosen (--rate) sets the show's pace on any display.
TEST(LiveConsole, TheChosenRateOnAnyDisplay) {
  struct Case {
    int chosen, refreshHz, rate;
  };
  for (const Case c : {Case{85, 144, 85}, Case{30, 60, 30}, Case{showRateDisplay, 144, 144},
                       Case{showRateDisplay, 0, 60}, Case{120, 0, 120}}) {
    SCOPED_TRACE(::testing::Message() << c.chosen << " on " << c.refreshHz << " Hz");
    FakeDisplay display;
    display.refreshHz = c.refreshHz;
    showRateChoose(c.chosen);
    LiveConsole console{};
    liveConsoleStart(&console, c.refreshHz > 0 ? LivePacing::vsync : LivePacing::timer, c.refreshHz, display.now);
    display.origin = display.now;
    const int64_t start = display.now;
    int64_t frames = 0;
    while (display.now - start < 10 * second) {
      display.now += 2 * ms;
      liveConsoleUpdate(&console, display.hooks());
      ++frames;
    }
    EXPECT_NEAR(frames, c.rate * 10, c.rate * 10 / 200 + 1);
  }
  showRateChoose(showRateDefault);
}

}  // namespace
