#include "audio_trail.h"

#include <cstring>

static_assert((AUDIO_TRAIL_FRAMES & (AUDIO_TRAIL_FRAMES - 1)) == 0, "the trail wraps by masking");
static_assert(AUDIO_TRAIL_FRAMES >= 2 * AUDIO_FFT_SIZE, "the trail must hold more than one window");

void audio_trail_clear(AudioTrail* t) {
  std::memset(t->mono, 0, sizeof t->mono);
  t->written = 0;
}

void audio_trail_push_stereo(AudioTrail* t, const float* stereo, int frames) {
  // Only the tail of a long block can survive in the ring.
  if (frames > AUDIO_TRAIL_FRAMES) {
    t->written += static_cast<uint64_t>(frames - AUDIO_TRAIL_FRAMES);
    stereo += 2 * (frames - AUDIO_TRAIL_FRAMES);
    frames = AUDIO_TRAIL_FRAMES;
  }
  for (int i = 0; i < frames; ++i)
    t->mono[(t->written + static_cast<uint64_t>(i)) & (AUDIO_TRAIL_FRAMES - 1)] =
        0.5f * (stereo[2 * i] + stereo[2 * i + 1]);
  t->written += static_cast<uint64_t>(frames);
}

void audio_trail_window(const AudioTrail* t, uint64_t end, float* mono) {
  constexpr uint64_t kept = AUDIO_TRAIL_FRAMES - AUDIO_FFT_SIZE;
  if (end > t->written) end = t->written;
  if (t->written > kept && end < t->written - kept) end = t->written - kept;
  // Frames before the first one are silence.
  const int missing = end < AUDIO_FFT_SIZE ? AUDIO_FFT_SIZE - static_cast<int>(end) : 0;
  std::memset(mono, 0, sizeof(float) * static_cast<size_t>(missing));
  for (int i = missing; i < AUDIO_FFT_SIZE; ++i)
    mono[i] = t->mono[(end - AUDIO_FFT_SIZE + static_cast<uint64_t>(i)) & (AUDIO_TRAIL_FRAMES - 1)];
}
