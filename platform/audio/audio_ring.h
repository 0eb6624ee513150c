// Single-producer, single-consumer ring of interleaved stereo float frames:
// a decoding thread writes, the output callback reads, and neither waits for
// the other or allocates. Fixed capacity, so it lives inside its owner.
#pragma once
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>

// About 0.37 s at 44100 Hz: room for the decoder to fall behind for a while
// without the output running dry. A power of two so the counters may wrap.
constexpr uint32_t audioRingFrames = 16384;

struct AudioRing {
  float data[2 * audioRingFrames];
  // Frames ever written and read, modulo 2^32; each is stored by one side only.
  std::atomic<uint32_t> written;
  std::atomic<uint32_t> read;
};

// Only while neither side is running.
inline void audioRingReset(AudioRing* r) {
  r->written.store(0, std::memory_order_relaxed);
  r->read.store(0, std::memory_order_relaxed);
}

// Consumer side: frames ready to be read.
inline uint32_t audioRingAvailable(const AudioRing* r) {
  return r->written.load(std::memory_order_acquire) - r->read.load(std::memory_order_relaxed);
}

// Producer side: frames that can be written now.
inline uint32_t audioRingSpace(const AudioRing* r) {
  return audioRingFrames - (r->written.load(std::memory_order_relaxed) - r->read.load(std::memory_order_acquire));
}

// Copies `frames` frames between `ring` (starting at frame `at`) and
// `outside`, splitting at the end of the storage.
inline void audio_ring_copy_(float* ring, uint32_t at, float* outside, uint32_t frames, bool in) {
  if (frames == 0) return;
  const uint32_t start = at % audioRingFrames;
  const uint32_t first = std::min(frames, audioRingFrames - start);
  const size_t frameBytes = 2 * sizeof(float);
  if (in) {
    std::memcpy(ring + 2 * start, outside, first * frameBytes);
    std::memcpy(ring, outside + 2 * first, (frames - first) * frameBytes);
  } else {
    std::memcpy(outside, ring + 2 * start, first * frameBytes);
    std::memcpy(outside + 2 * first, ring, (frames - first) * frameBytes);
  }
}

// Producer: writes up to `frames` frames, returns how many fitted.
inline uint32_t audioRingWrite(AudioRing* r, const float* stereo, uint32_t frames) {
  const uint32_t n = std::min(frames, audioRingSpace(r));
  const uint32_t at = r->written.load(std::memory_order_relaxed);
  audio_ring_copy_(r->data, at, const_cast<float*>(stereo), n, true);
  r->written.store(at + n, std::memory_order_release);
  return n;
}

// Consumer: reads up to `frames` frames, returns how many there were.
inline uint32_t audioRingRead(AudioRing* r, float* stereo, uint32_t frames) {
  const uint32_t n = std::min(frames, audioRingAvailable(r));
  const uint32_t at = r->read.load(std::memory_order_relaxed);
  audio_ring_copy_(r->data, at, stereo, n, false);
  r->read.store(at + n, std::memory_order_release);
  return n;
}
