/*
 * Keeps a live input's recent samples and the time its last block came, and gives silence once it
 * has been quiet too long.
 */
#include "input_history.h"

#include <cstring>

void inputHistoryClear(InputHistory* h, uint32_t nowMs) {
  audioHistoryClear(&h->heard);
  h->lastMs = nowMs;
}

void inputHistoryPush(InputHistory* h, const float* stereo, int frames, uint32_t nowMs) {
  if (frames <= 0) return;
  audioHistoryPushStereo(&h->heard, stereo, frames);
  h->lastMs = nowMs;
}

void inputHistoryWake(InputHistory* h, uint32_t nowMs) { h->lastMs = nowMs; }

void inputHistoryWindow(const InputHistory* h, uint32_t nowMs, float* mono) {
  // Unsigned subtraction keeps a wrapped clock right: lastMs 4294967200 and now 50 give 146 ms.
  if (nowMs - h->lastMs > inputQuietMs)
    std::memset(mono, 0, sizeof(float) * audioFftSize);
  else
    audioHistoryUnroll(&h->heard, mono);
}
