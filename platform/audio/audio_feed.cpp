#include "audio_feed.h"

#include <algorithm>
#include <cstdint>
#include <atomic>
#include <chrono>
#include <new>
#include <thread>

#include "audio_ring.h"
#include "quiet_thread.h"
#include "audio_source.h"

namespace {
// Frames read per step of the thread: small against the ring.
constexpr int decodeBlockFrames = 2048;
// How full the ring is before the first callback may pull.
constexpr uint32_t prefill = audioRingFrames / 2;
}  // namespace

struct AudioFeed {
  AudioSource* source = nullptr;
  std::thread thread;
  bool started = false;
  std::atomic<bool> loop{false};
  std::atomic<bool> quit{false};
  // Set by the thread once the last frame of an unlooped track is in the ring.
  std::atomic<bool> ended{false};
  float block[2 * decodeBlockFrames];
  AudioRing ring;
};

AudioFeed* audioFeedOpen(AudioSource* source) {
  AudioFeed* f = new (std::nothrow) AudioFeed;
  if (!f) return nullptr;
  f->source = source;
  audioRingReset(&f->ring);
  return f;
}

static void stopThread(AudioFeed* f) {
  if (!f->thread.joinable()) return;
  f->quit.store(true);
  f->thread.join();
  f->quit.store(false);
}

void audioFeedClose(AudioFeed* f) {
  if (!f) return;
  stopThread(f);
  delete f;
}

// Tops the ring up to `target` free-space-permitting; false once ended.
static bool fill(AudioFeed* f, uint32_t target) {
  for (;;) {
    const uint32_t space = audioRingSpace(&f->ring);
    const uint32_t filled = audioRingFrames - space;
    if (filled >= target || space == 0) return true;
    const int want = static_cast<int>(std::min<uint32_t>({space, target - filled, decodeBlockFrames}));
    const int got = audioSourceRead(f->source, f->block, want, f->loop.load(std::memory_order_relaxed));
    // The ring has room for all of it: only this thread writes.
    audioRingWrite(&f->ring, f->block, static_cast<uint32_t>(got));
    if (got < want) {
      f->ended.store(true, std::memory_order_release);
      return false;
    }
  }
}

static void run(AudioFeed* f) {
  while (!f->quit.load(std::memory_order_relaxed)) {
    if (!fill(f, audioRingFrames)) return;
    // The ring holds a third of a second; waking 50 times a second keeps it
    // topped up with no wake-up from the callback, and leaves the core
    // asleep in between.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

bool audioFeedStart(AudioFeed* f, bool loop, int64_t from) {
  stopThread(f);
  if ((f->started || from != 0) && !audioSourceSeek(f->source, from)) return false;
  f->started = true;
  f->loop.store(loop);
  f->ended.store(false);
  audioRingReset(&f->ring);
  if (!fill(f, prefill)) return true;  // a track shorter than the prefill
  f->thread = quietThread(run, f);
  return true;
}

void audioFeedSetLoop(AudioFeed* f, bool loop) { f->loop.store(loop); }

bool audioFeedRunning(const AudioFeed* f) { return f->started && !f->ended.load(std::memory_order_acquire); }

int audioFeedPull(AudioFeed* f, float* stereo, int frames) {
  return static_cast<int>(audioRingRead(&f->ring, stereo, static_cast<uint32_t>(frames)));
}

bool audioFeedDrained(const AudioFeed* f) {
  return f->ended.load(std::memory_order_acquire) && audioRingAvailable(&f->ring) == 0;
}
