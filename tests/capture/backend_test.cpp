// The capture backend inside the test process: its clock, and whole shows run
// by the real driver against it, compared frame by frame with a replay.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "bass.h"
#include "capture.h"
#include "show_length.h"
#include "driver.h"
#include "effect/random.h"
#include "options.h"
#include "progress.h"
#include "ptc.h"
#include "support.h"
#include "win.h"

namespace {

struct ClockCase {
  int fps;
  int64_t frame;
  uint32_t ms;
};

// Worked out by hand: n * 1000 / fps, truncated, never a rounded step times n.
const ClockCase clockCases[] = {
    {60, 0, 0},     {60, 1, 16},         {60, 2, 33},         {60, 3, 50},       {60, 59, 983},     {60, 60, 1000},
    {60, 61, 1016}, {60, 56040, 934000}, {60, 56041, 934016}, {7, 1, 142},       {7, 2, 285},       {7, 6, 857},
    {7, 7, 1000},   {7, 539, 77000},     {7, 540, 77142},     {7, 6538, 934000}, {7, 6539, 934142},
};

TEST(CaptureClock, FrameNIsAtNTimes1000OverFpsTruncated) {
  for (int fps : {60, 7}) {
    SCOPED_TRACE(fps);
    CaptureConfig config;
    config.fps = fps;
    config.rate = fps;
    captureConfigure(config);
    ptc::Console console;
    ptc::Format format(32, 0xFF0000, 0xFF00, 0xFF, 0);
    console.open("nani", showWidth, showHeight, format, 0);
    const DWORD start = timeGetTime();
    int64_t frame = 0;
    for (const ClockCase& c : clockCases) {
      if (c.fps != fps) continue;
      for (; frame < c.frame; ++frame) console.update();
      EXPECT_EQ(timeGetTime() - start, c.ms) << "frame " << c.frame;
      EXPECT_EQ(captureFrameMs(c.frame, fps), c.ms);
    }
  }
}

// The progress line mid-run: speed from the frames done so far, and the time
// left at that speed.
TEST(CaptureProgress, LineShowsSpeedAndTimeLeft) {
  struct Case {
    int64_t done, total;
    int fps;
    double seconds;
    const char* line;
  };
  const Case cases[] = {
      {300, 1200, 60, 10.0,
       "[######------------------] 300/1200 frames  0:05.0/0:20.0  30 fps = 0.50x real time  0:30 left"},
      {900, 900, 30, 15.0,
       "[########################] 900/900 frames  0:30.0/0:30.0  60 fps = 2.00x real time  0:00 left"},
      {0, 100, 25, 0.0, "[------------------------] 0/100 frames  0:00.0/0:04.0  0 fps = 0.00x real time  ? left"},
  };
  for (const Case& c : cases) {
    char line[160];
    progressFormat(line, sizeof line, c.done, c.total, c.fps, c.seconds);
    EXPECT_STREQ(line, c.line);
  }
}

// The show frame each video frame holds: the one due at the video frame's
// time, worked out by hand.
TEST(CaptureClock, EachVideoFrameHoldsTheShowFrameDueThen) {
  struct Case {
    int fps, rate;
    std::vector<int64_t> showFrames;  // of video frames 0, 1, 2, ...
  };
  const Case cases[] = {
      {30, 60, {0, 2, 4, 6, 8, 10}},
      {25, 60, {0, 2, 4, 7, 9, 12, 14, 16, 19, 21, 24, 26}},  // 2.4 show frames a video frame
      {24, 60, {0, 2, 5, 7, 10, 12, 15}},
      {120, 60, {0, 0, 1, 1, 2, 2, 3, 3}},
      {60, 60, {0, 1, 2, 3, 4}},
      {50, 85, {0, 1, 3, 5, 6, 8, 10, 11}},
      {7, 7, {0, 1, 2, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.fps << " fps at " << c.rate);
    for (size_t k = 0; k < c.showFrames.size(); ++k) {
      const int64_t s = c.showFrames[k];
      EXPECT_EQ(captureShowFrameOf(int64_t(k), c.fps, c.rate), s) << "video frame " << k;
      // Video frame k is the first of its show frame's, or repeats it.
      const int64_t first = captureFirstVideoFrameOf(s, c.fps, c.rate);
      EXPECT_LE(first, int64_t(k));
      EXPECT_EQ(k == 0 || c.showFrames[k - 1] != s, first == int64_t(k)) << "video frame " << k;
    }
  }
}

// The last line: frames, their show time, and the size in the unit that
// keeps it readable; none for a FIFO or a device.
TEST(CaptureProgress, SummarySaysWhatWasWritten) {
  struct Case {
    int64_t frames;
    int fps;
    int64_t bytes;
    const char* line;
  };
  const Case cases[] = {
      {1200, 60, 10400000, "wrote out.mp4: 1200 frames, 20.0 s, 10.4 MB"},
      {56042, 60, 2345678901, "wrote out.mp4: 56042 frames, 934.0 s, 2.35 GB"},
      {5, 5, 999949, "wrote out.mp4: 5 frames, 1.0 s, 999.9 kB"},
      {5, 5, 0, "wrote out.mp4: 5 frames, 1.0 s, 0.0 kB"},
      {7, 3, -1, "wrote out.mp4: 7 frames, 2.3 s"},
  };
  for (const Case& c : cases) {
    char line[160];
    progressSummary(line, sizeof line, "out.mp4", c.frames, c.fps, c.bytes);
    EXPECT_STREQ(line, c.line);
  }
}

// Whole frame counts of the show and of --seconds, which the tool plans the
// video's length with.
TEST(CaptureClock, FrameCounts) {
  EXPECT_EQ(showFramesFor(60, 60), 56042);  // frame 56041 is the first past 934000 ms
  EXPECT_EQ(showFramesFor(7, 7), 6540);     // frame 6538 is at exactly 934000 ms
  EXPECT_EQ(showFramesFor(1, 1), 936);
  // At the show's 60 a second the show still ends after frame 56041; the
  // video holds every frame whose time comes at or before that frame's.
  EXPECT_EQ(showFramesFor(30, 60), 28021);  // video frame 28020 holds show frame 56040; 28021 would be 56042
  EXPECT_EQ(showFramesFor(120, 60), 112084);
  EXPECT_EQ(showFramesFor(25, 60), 23351);  // 23350 * 2.4 = 56040; 23351 * 2.4 = 56042.4
  EXPECT_EQ(showFramesFor(7, 0), 6540) << "rate 0: the video's own";
  EXPECT_EQ(framesWithin(2500000, 60), 150);
  EXPECT_EQ(framesWithin(1000000, 7), 7);
  EXPECT_EQ(framesWithin(1000001, 7), 8);
}

// Runs the real driver against the backend with pictures going nowhere but
// to a comparison with the replay.
struct Comparison {
  TrackSamples track;
  Replay replay;
  int fps = 60;
  int rate = 60;
  int64_t frames = 0;    // video frames seen
  int64_t replayed = 0;  // show frames the replay has drawn
  const uint32_t* expected = nullptr;
  int64_t firstMismatch = -1;
  float spectrum[1024];
};

// Video frame `frame` must be the show frame due at its time: the replay
// draws every show frame up to that one (those between two video frames
// too), each with the music at its own time.
void compareFrame(void* user, int64_t frame, int32_t showMs, const uint32_t* pixels, int width, int height) {
  Comparison& c = *static_cast<Comparison*>(user);
  ASSERT_EQ(width, showWidth);
  ASSERT_EQ(height, showHeight);
  ASSERT_EQ(frame, c.frames);
  const int64_t showFrame = frame * c.rate / c.fps;
  EXPECT_EQ(showMs, int32_t(showFrame * 1000 / c.rate));
  for (; c.replayed <= showFrame; ++c.replayed) {
    captureSpectrumAt(c.track, c.replayed, c.rate, c.spectrum);
    c.expected = c.replay.frame(c.spectrum, int32_t(c.replayed * 1000 / c.rate));
  }
  if (c.firstMismatch < 0 && memcmp(c.expected, pixels, size_t(width) * height * 4) != 0) c.firstMismatch = frame;
  ++c.frames;
}

class CaptureShow : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = captureTestDir("show");
    track = dir + "/track.ogg";
    ASSERT_TRUE(captureTestTrack(track, 4));
    ASSERT_TRUE(captureLoadTrack(track, &comparison.track));
  }

  // Runs the show; frameLimit 0 lets the driver end it at 934 s. The show
  // runs at `rate` frames a second, or at the video's when that is 0.
  int run(int fps, int64_t frameLimit, int64_t planned, int rate = 0, bool ownTrack = true) {
    comparison.fps = fps;
    comparison.rate = rate > 0 ? rate : fps;
    CaptureConfig config;
    config.musicPath = track.c_str();
    // The show of its own track: 934 s, the track looping within it.
    config.ownTrack = ownTrack;
    config.fps = fps;
    config.rate = rate;
    config.frameLimit = frameLimit;
    config.plannedFrames = planned;
    config.output = CaptureOutput::none;
    config.onFrame = compareFrame;
    config.user = &comparison;
    captureConfigure(config);
    // Each run stands for a fresh process: silent spectrum, first random state.
    memset(spectrumFrame, 0, sizeof spectrumFrame);
    setRandomState(randomStartState);
    return WinMain(nullptr, nullptr, nullptr, 0);
  }

  std::string dir, track;
  Comparison comparison;
};

// Music brought by the user is the show's length: the 4 s track ends the
// show by itself at the first frame past its last, and the plan made from the
// same rule holds to the frame.
TEST_F(CaptureShow, MusicBroughtEndsTheShowWithIt) {
  const int64_t planned = showFramesFor(60, 60, musicShowMs(4 * 44100, 44100));
  EXPECT_EQ(planned, 242);  // show frame 240 is at 4000 ms, 241 the first past it
  EXPECT_EQ(run(60, 0, planned, 60, false), 0);
  EXPECT_EQ(captureFailure(), nullptr);
  EXPECT_TRUE(captureCompleted());
  EXPECT_EQ(comparison.frames, planned);
  EXPECT_EQ(comparison.firstMismatch, -1);
}

// 60 fps: successive windows overlap, so the decoder streams through.
TEST_F(CaptureShow, FramesEqualReplayAt60Fps) {
  EXPECT_EQ(run(60, 300, 300), 0);
  EXPECT_EQ(captureFailure(), nullptr);
  EXPECT_TRUE(captureCompleted());
  EXPECT_EQ(comparison.frames, 300);
  EXPECT_EQ(comparison.firstMismatch, -1);
}

// One rule for the spectrum: a 48 kHz track is analysed at the show's 44100
// frames a second, as the live show hears it, so the recording's frames are
// those of a replay fed by the track as the converter gives it at 44100.
// (Analysed at the file's own rate, bin 500 would stand for another tone.)
TEST_F(CaptureShow, A48kHzTrackIsAnalysedAt44100) {
  ASSERT_TRUE(captureTestTrack(track, 4, 48000));
  ASSERT_TRUE(captureLoadTrackConverted(track, 44100, &comparison.track));
  ASSERT_EQ(comparison.track.length, 4 * 44100);
  // Within the first pass of the 4 s track: the converter's seam is not the question here.
  EXPECT_EQ(run(60, 200, 200), 0);
  EXPECT_EQ(captureFailure(), nullptr);
  EXPECT_EQ(comparison.frames, 200);
  EXPECT_EQ(comparison.firstMismatch, -1);
}

// The show at its 60 frames a second recorded at other video rates: every
// video frame is the show frame due at its time, with the music at that
// show frame's time.
TEST_F(CaptureShow, VideoRatesTakeTheShowFrameDueThen) {
  for (const int fps : {30, 25, 120}) {
    SCOPED_TRACE(fps);
    comparison = Comparison{};
    ASSERT_TRUE(captureLoadTrack(track, &comparison.track));
    const int64_t frames = framesWithin(2 * 1000000LL, fps);
    EXPECT_EQ(run(fps, frames, frames, 60), 0);
    EXPECT_EQ(captureFailure(), nullptr);
    EXPECT_TRUE(captureCompleted());
    EXPECT_EQ(comparison.frames, frames);
    EXPECT_EQ(comparison.replayed, (frames - 1) * 60 / fps + 1) << "show frames drawn";
    EXPECT_EQ(comparison.firstMismatch, -1);
  }
}

// 7 fps: frame 539 is at exactly 77000 ms with the high tone sounding, and
// must not advance the mode; frame 540 (77142 ms) is the first that does.
TEST_F(CaptureShow, ModeAdvanceStartsOnlyAfter77000Ms) {
  const int64_t frames = framesWithin(80 * 1000000LL, 7);
  EXPECT_EQ(run(7, frames, frames), 0);
  EXPECT_EQ(captureFailure(), nullptr);
  EXPECT_EQ(comparison.frames, frames);
  EXPECT_EQ(comparison.firstMismatch, -1);

  float spectrum[1024];
  captureSpectrumAt(comparison.track, 539, 7, spectrum);
  EXPECT_GT(double(spectrum[500]), 0.0001);
  EXPECT_EQ(comparison.replay.firstAdvance, 540);
  // The tone stops for a second in every four, so the mode both cycles and rests.
  EXPECT_GT(comparison.replay.advances, 5);
  EXPECT_LT(comparison.replay.advances, frames - 540);
}

// 1 fps: the gap between frames is longer than the backend decodes through,
// so each spectrum comes after a seek; and with no limit the driver ends the
// show itself, at the frame count the tool plans with.
TEST_F(CaptureShow, WholeShowAt1FpsEndsWhereThePlanSays) {
  EXPECT_EQ(run(1, 0, showFramesFor(1, 1)), 0);
  EXPECT_EQ(captureFailure(), nullptr);
  EXPECT_TRUE(captureCompleted());
  EXPECT_EQ(comparison.frames, showFramesFor(1, 1));
  EXPECT_EQ(comparison.firstMismatch, -1);
}

// A run that stops at another count than planned is a failure, not a video
// of the wrong length.
TEST_F(CaptureShow, FrameCountOtherThanPlannedFails) {
  EXPECT_EQ(run(60, 10, 11), 0);
  ASSERT_NE(captureFailure(), nullptr);
  EXPECT_NE(strstr(captureFailure(), "10 frames"), nullptr) << captureFailure();
  EXPECT_FALSE(captureCompleted());
}

// Without its music the capture does not start: nothing is drawn.
TEST_F(CaptureShow, MissingMusicStopsBeforeTheFirstFrame) {
  track = dir + "/none.ogg";
  EXPECT_EQ(run(60, 10, 10), 0);
  ASSERT_NE(captureFailure(), nullptr);
  EXPECT_NE(strstr(captureFailure(), "none.ogg"), nullptr) << captureFailure();
  EXPECT_EQ(comparison.frames, 0);
  EXPECT_FALSE(captureCompleted());
}

}  // namespace
