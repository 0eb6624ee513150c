/*
 * Keeps a ring of mono frames addressed by absolute output frame number: a push writes frame
 * `written + i` at that number masked by the power-of-two size, and a window read clamps its end
 * so every frame it takes is still in the ring. audioTrailMake must come before pushes and reads.
 */
#include "audio_trail.h"

#include <cstdlib>
#include <cstring>

uint64_t audioTrailFramesFor(int heldFrames) {
  const uint64_t held = heldFrames > 0 ? static_cast<uint64_t>(heldFrames) : 0;
  // With audioFftSize 2048 and 5000 held frames the need is 8072, so 4096 doubles to 8192; sizes
  // stop doubling at 2^26.
  uint64_t frames = 2 * audioFftSize;
  // Half a window of slack: the estimate of what is heard may run a little
  // behind the device's own count.
  while (frames < held + audioFftSize + audioFftSize / 2 && frames < (uint64_t(1) << 26)) frames *= 2;
  return frames;
}

bool audioTrailMake(AudioTrail* t, int heldFrames) {
  t->frames = audioTrailFramesFor(heldFrames);
  t->mono = static_cast<float*>(std::calloc(t->frames, sizeof(float)));
  t->written = 0;
  // A zero size keeps later pushes and windows on the empty path.
  if (!t->mono) t->frames = 0;
  return t->mono != nullptr;
}

void audioTrailFree(AudioTrail* t) {
  std::free(t->mono);
  t->mono = nullptr;
  t->frames = 0;
  t->written = 0;
}

void audioTrailClear(AudioTrail* t) {
  if (t->mono) std::memset(t->mono, 0, sizeof(float) * t->frames);
  t->written = 0;
}

void audioTrailPushStereo(AudioTrail* t, const float* stereo, int frames) {
  if (!t->mono || frames <= 0) return;
  // Masking stands in for a modulo only because the size is a power of two.
  const uint64_t mask = t->frames - 1;
  // Only the tail of a long block can survive in the ring.
  const uint64_t count = static_cast<uint64_t>(frames);
  if (count > t->frames) {
    // Skipped frames still count, so later frames land at their true positions.
    t->written += count - t->frames;
    stereo += 2 * (count - t->frames);
    frames = static_cast<int>(t->frames);
  }
  for (int i = 0; i < frames; ++i)
    t->mono[(t->written + static_cast<uint64_t>(i)) & mask] = 0.5f * (stereo[2 * i] + stereo[2 * i + 1]);
  t->written += static_cast<uint64_t>(frames);
}

void audioTrailWindow(const AudioTrail* t, uint64_t end, float* mono) {
  if (!t->mono) {
    std::memset(mono, 0, sizeof(float) * audioFftSize);
    return;
  }
  const uint64_t mask = t->frames - 1;
  const uint64_t kept = t->frames - audioFftSize;
  if (end > t->written) end = t->written;
  // Any older end would reach slots already overwritten by newer frames.
  if (t->written > kept && end < t->written - kept) end = t->written - kept;
  // Frames before the first one are silence.
  const int missing = end < audioFftSize ? audioFftSize - static_cast<int>(end) : 0;
  std::memset(mono, 0, sizeof(float) * static_cast<size_t>(missing));
  for (int i = missing; i < audioFftSize; ++i)
    mono[i] = t->mono[(end - audioFftSize + static_cast<uint64_t>(i)) & mask];
}

void audioTrailRestart(AudioTrail* t, uint64_t frame) {
  audioTrailClear(t);
  // Restart leaves `written` at `frame` with every slot zeroed, so windows ending near it read
  // silence before it.
  t->written = frame;
}
