#include "audio_history.h"

#include <cstring>

void audio_history_clear(AudioHistory* h) {
  std::memset(h->mono, 0, sizeof h->mono);
  h->next = 0;
}

void audio_history_push_stereo(AudioHistory* h, const float* stereo, int frames) {
  // Only the tail of a long block can survive in the ring.
  if (frames > AUDIO_FFT_SIZE) {
    stereo += 2 * (frames - AUDIO_FFT_SIZE);
    frames = AUDIO_FFT_SIZE;
  }
  int next = h->next;
  for (int i = 0; i < frames; ++i) {
    h->mono[next] = 0.5f * (stereo[2 * i] + stereo[2 * i + 1]);
    next = (next + 1) % AUDIO_FFT_SIZE;
  }
  h->next = next;
}

void audio_history_unroll(const AudioHistory* h, float* mono) {
  const int older = AUDIO_FFT_SIZE - h->next;
  std::memcpy(mono, h->mono + h->next, sizeof(float) * older);
  std::memcpy(mono + older, h->mono, sizeof(float) * h->next);
}
