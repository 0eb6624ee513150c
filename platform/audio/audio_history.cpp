/*
 * Keeps the last audioFftSize samples as a mono ring: each pushed stereo frame is averaged into
 * the slot at next, and unrolling copies from next to the end, then from the start up to next.
 */
#include "audio_history.h"

#include <cstring>

void audioHistoryClear(AudioHistory* h) {
  std::memset(h->mono, 0, sizeof h->mono);
  h->next = 0;
}

void audioHistoryPushStereo(AudioHistory* h, const float* stereo, int frames) {
  // Only the tail of a long block can survive in the ring.
  if (frames > audioFftSize) {
    // With audioFftSize + 100 frames, the first 100 frames (200 floats) are skipped, since the
    // ring would overwrite them anyway.
    stereo += 2 * (frames - audioFftSize);
    frames = audioFftSize;
  }
  int next = h->next;
  for (int i = 0; i < frames; ++i) {
    h->mono[next] = 0.5f * (stereo[2 * i] + stereo[2 * i + 1]);
    next = (next + 1) % audioFftSize;
  }
  h->next = next;
}

void audioHistoryUnroll(const AudioHistory* h, float* mono) {
  // When next is 0, the first copy takes the whole ring and the second copies nothing.
  const int older = audioFftSize - h->next;
  std::memcpy(mono, h->mono + h->next, sizeof(float) * older);
  std::memcpy(mono + older, h->mono, sizeof(float) * h->next);
}
