#include "audio_feed.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <new>
#include <thread>

#include "audio_ring.h"
#include "audio_source.h"

namespace {
// Frames read per step of the thread: small against the ring.
constexpr int kBlock = 2048;
// How full the ring is before the first callback may pull.
constexpr uint32_t kPrefill = AUDIO_RING_FRAMES / 2;
}  // namespace

struct AudioFeed {
  AudioSource* source = nullptr;
  std::thread thread;
  bool started = false;
  std::atomic<bool> loop{false};
  std::atomic<bool> quit{false};
  // Set by the thread once the last frame of an unlooped track is in the ring.
  std::atomic<bool> ended{false};
  float block[2 * kBlock];
  AudioRing ring;
};

AudioFeed* audio_feed_open(AudioSource* source) {
  AudioFeed* f = new (std::nothrow) AudioFeed;
  if (!f) return nullptr;
  f->source = source;
  audio_ring_reset(&f->ring);
  return f;
}

static void stopThread(AudioFeed* f) {
  if (!f->thread.joinable()) return;
  f->quit.store(true);
  f->thread.join();
  f->quit.store(false);
}

void audio_feed_close(AudioFeed* f) {
  if (!f) return;
  stopThread(f);
  delete f;
}

// Tops the ring up to `target` free-space-permitting; false once ended.
static bool fill(AudioFeed* f, uint32_t target) {
  for (;;) {
    const uint32_t space = audio_ring_space(&f->ring);
    const uint32_t filled = AUDIO_RING_FRAMES - space;
    if (filled >= target || space == 0) return true;
    const int want = static_cast<int>(std::min<uint32_t>({space, target - filled, kBlock}));
    const int got = audio_source_read(f->source, f->block, want, f->loop.load(std::memory_order_relaxed));
    // The ring has room for all of it: only this thread writes.
    audio_ring_write(&f->ring, f->block, static_cast<uint32_t>(got));
    if (got < want) {
      f->ended.store(true, std::memory_order_release);
      return false;
    }
  }
}

static void run(AudioFeed* f) {
  while (!f->quit.load(std::memory_order_relaxed)) {
    if (!fill(f, AUDIO_RING_FRAMES)) return;
    // The ring holds a third of a second; waking 50 times a second keeps it
    // topped up with no wake-up from the callback, and leaves the core
    // asleep in between.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

bool audio_feed_start(AudioFeed* f, bool loop) {
  stopThread(f);
  if (f->started && !audio_source_seek(f->source, 0)) return false;
  f->started = true;
  f->loop.store(loop);
  f->ended.store(false);
  audio_ring_reset(&f->ring);
  if (!fill(f, kPrefill)) return true;  // a track shorter than the prefill
  f->thread = std::thread(run, f);
  return true;
}

void audio_feed_set_loop(AudioFeed* f, bool loop) { f->loop.store(loop); }

bool audio_feed_running(const AudioFeed* f) {
  return f->started && !f->ended.load(std::memory_order_acquire);
}

int audio_feed_pull(AudioFeed* f, float* stereo, int frames) {
  return static_cast<int>(audio_ring_read(&f->ring, stereo, static_cast<uint32_t>(frames)));
}

bool audio_feed_drained(const AudioFeed* f) {
  return f->ended.load(std::memory_order_acquire) && audio_ring_available(&f->ring) == 0;
}
