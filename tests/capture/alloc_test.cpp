// After the first frames, a capture allocates nothing per frame: not the
// clock, the spectrum at the frame's time (streaming or seeking), the hand-off
// of the picture, nor the raw writes. Every heap call of the process is counted
// by standing in for glibc's allocator entry points.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "capture.h"
#include "driver.h"
#include "effect/random.h"
#include "support.h"

extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
void __libc_free(void*);
}

namespace {
std::atomic<bool> counting{false};
std::atomic<long> heapCalls{0};
void note() {
  if (counting.load(std::memory_order_relaxed)) heapCalls.fetch_add(1, std::memory_order_relaxed);
}
}  // namespace

extern "C" {
void* malloc(size_t n) {
  note();
  return __libc_malloc(n);
}
void* calloc(size_t n, size_t size) {
  note();
  return __libc_calloc(n, size);
}
void* realloc(void* p, size_t n) {
  note();
  return __libc_realloc(p, n);
}
void* memalign(size_t align, size_t n) {
  note();
  return __libc_memalign(align, n);
}
void* aligned_alloc(size_t align, size_t n) {
  note();
  return __libc_memalign(align, n);
}
int posix_memalign(void** out, size_t align, size_t n) {
  note();
  *out = __libc_memalign(align, n);
  return *out ? 0 : ENOMEM;
}
void free(void* p) { __libc_free(p); }
}

namespace {

struct Window {
  int64_t from, to;  // frames during which heap calls are counted
};

void countBetween(void* user, int64_t frame, int32_t, const uint32_t*, int, int) {
  const Window& w = *static_cast<const Window*>(user);
  if (frame + 1 == w.from) counting = true;
  if (frame + 1 == w.to) counting = false;
}

TEST(CaptureAllocations, NoneWhileFramesRun) {
  const std::string dir = capture_test_dir("alloc");
  const std::string track = dir + "/track.ogg";
  ASSERT_TRUE(capture_test_track(track, 4));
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
    config.fps = c.fps;
    config.frameLimit = c.frames;
    config.plannedFrames = c.frames;
    config.output = c.output;
    config.outputPath = c.path;
    config.onFrame = countBetween;
    config.user = &window;
    captureConfigure(config);
    setRandomState(randomStartState);
    heapCalls = 0;
    WinMain(nullptr, nullptr, nullptr, 0);
    counting = false;
    EXPECT_EQ(captureFailure(), nullptr);
    EXPECT_TRUE(captureCompleted());
    EXPECT_EQ(heapCalls.load(), 0);
  }
}

}  // namespace
