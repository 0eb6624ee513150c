#include "audio_feed.h"

#include <SDL.h>

#include <atomic>
#include <chrono>
#include <new>
#include <thread>

#include "audio_decoder.h"
#include "audio_ring.h"

namespace {
// Frames decoded per step of the thread: small against the ring.
constexpr int kBlock = 2048;
// How full the ring is before the first callback may pull.
constexpr uint32_t kPrefill = AUDIO_RING_FRAMES / 2;
}  // namespace

struct AudioFeed {
  AudioDecoder* decoder = nullptr;
  // Only when the file's rate differs from the output's.
  SDL_AudioStream* resampler = nullptr;
  bool resamplerFlushed = false;
  std::thread thread;
  bool started = false;
  std::atomic<bool> loop{false};
  std::atomic<bool> quit{false};
  // Set by the thread once the last frame of an unlooped track is in the ring.
  std::atomic<bool> ended{false};
  float block[2 * kBlock];
  AudioRing ring;
};

AudioFeed* audio_feed_open(const char* path, int outputRate) {
  AudioDecoder* decoder = audio_decoder_open(path);
  if (!decoder) return nullptr;
  AudioFeed* f = new (std::nothrow) AudioFeed;
  if (!f) {
    audio_decoder_close(decoder);
    return nullptr;
  }
  f->decoder = decoder;
  audio_ring_reset(&f->ring);
  const int rate = audio_decoder_rate(decoder);
  if (rate != outputRate) {
    f->resampler = SDL_NewAudioStream(AUDIO_F32SYS, 2, rate, AUDIO_F32SYS, 2, outputRate);
    if (!f->resampler) {
      audio_feed_close(f);
      return nullptr;
    }
  }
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
  if (f->resampler) SDL_FreeAudioStream(f->resampler);
  audio_decoder_close(f->decoder);
  delete f;
}

// Decodes up to `frames` frames at the output rate into f->block. Sets
// f->ended when an unlooped track (or a file that can no longer be decoded)
// has given its last frame.
static int produce(AudioFeed* f, int frames) {
  const bool loop = f->loop.load(std::memory_order_relaxed);
  if (!f->resampler) {
    const int got = audio_decoder_read(f->decoder, f->block, frames, loop);
    if (got < frames) f->ended.store(true, std::memory_order_release);
    return got;
  }
  const int frameBytes = 2 * sizeof(float);
  while (!f->resamplerFlushed && SDL_AudioStreamAvailable(f->resampler) < frames * frameBytes) {
    const int got = audio_decoder_read(f->decoder, f->block, kBlock, loop);
    if (got > 0 && SDL_AudioStreamPut(f->resampler, f->block, got * frameBytes) != 0) break;
    if (got < kBlock) {
      SDL_AudioStreamFlush(f->resampler);
      f->resamplerFlushed = true;
    }
  }
  const int bytes = SDL_AudioStreamGet(f->resampler, f->block, frames * frameBytes);
  const int got = bytes > 0 ? bytes / frameBytes : 0;
  if (got < frames && f->resamplerFlushed && SDL_AudioStreamAvailable(f->resampler) == 0)
    f->ended.store(true, std::memory_order_release);
  return got;
}

// Tops the ring up to `target` free-space-permitting; false once ended.
static bool fill(AudioFeed* f, uint32_t target) {
  for (;;) {
    const uint32_t space = audio_ring_space(&f->ring);
    const uint32_t filled = AUDIO_RING_FRAMES - space;
    if (filled >= target || space == 0) return true;
    const int want = static_cast<int>(std::min<uint32_t>({space, target - filled, kBlock}));
    const int got = produce(f, want);
    // The ring has room for all of it: only this thread writes.
    audio_ring_write(&f->ring, f->block, static_cast<uint32_t>(got));
    if (f->ended.load(std::memory_order_relaxed)) return false;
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
  if (f->started) {
    if (!audio_decoder_seek(f->decoder, 0)) return false;
    if (f->resampler) SDL_AudioStreamClear(f->resampler);
    f->resamplerFlushed = false;
  }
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
