// After the first frames, a capture allocates nothing per frame: not the
// clock, the spectrum at the frame's time (streaming or seeking), the hand-off
// of the picture, nor the raw writes. Every heap call of the process is counted
// by the shared allocation counter.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "alloc_counter.h"
#include "capture.h"
#include "driver.h"
#include "effect/random.h"
#include "support.h"

namespace {

struct Window {
  int64_t from, to;  // frames during which heap calls are counted
};

void countBetween(void* user, int64_t frame, int32_t, const uint32_t*, int, int) {
  const Window& w = *static_cast<const Window*>(user);
  if (frame + 1 == w.from) alloc_counter_start();
  if (frame + 1 == w.to) alloc_counter_stop();
}

// The replacement is in effect in this program: a heap call is seen.
TEST(CaptureAllocations, TheCounterSeesAHeapCall) {
  alloc_counter_reset();
  alloc_counter_start();
  char* copy = strdup("x");  // allocated inside the C library
  alloc_counter_stop();
  free(copy);
  EXPECT_EQ(alloc_counter_total(), 1);
}

TEST(CaptureAllocations, NoneWhileFramesRun) {
  const std::string dir = captureTestDir("alloc");
  const std::string track = dir + "/track.ogg";
  ASSERT_TRUE(captureTestTrack(track, 4));
  struct Case {
    const char* name;
    int fps;
    int64_t frames;
    CaptureOutput output;
    const char* path;
  };
  // 60 fps streams through the track's loop point; 1 fps seeks every frame.
  const Case cases[] = {
      {"raw to /dev/null", 60, 400, CaptureOutput::raw, "/dev/null"},
      {"no output", 60, 400, CaptureOutput::none, nullptr},
      {"seeking", 1, 20, CaptureOutput::none, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Window window{2, c.frames - 1};
    CaptureConfig config;
    config.musicPath = track.c_str();
    // The show of its own track: 934 s, the track looping within it.
    config.ownTrack = true;
    config.fps = c.fps;
    config.rate = c.fps;  // the show at the video's rate: at 1 a second each spectrum seeks
    config.frameLimit = c.frames;
    config.plannedFrames = c.frames;
    config.output = c.output;
    config.outputPath = c.path;
    config.onFrame = countBetween;
    config.user = &window;
    captureConfigure(config);
    setRandomState(randomStartState);
    alloc_counter_reset();
    WinMain(nullptr, nullptr, nullptr, 0);
    alloc_counter_stop();
    EXPECT_EQ(captureFailure(), nullptr);
    EXPECT_TRUE(captureCompleted());
    EXPECT_EQ(alloc_counter_total(), 0);
  }
}

}  // namespace
