// What a live input gave last, and when: its history (audio_history.h) and
// the time of its newest block, on the backend's millisecond clock. An input
// that sends nothing for a while (a paused or suspended source; a suspended
// output's monitor stops sending) is silence, so its last samples are not
// shown forever.
//
// Plain data, as AudioHistory: the input's thread pushes under the backend's
// lock, and a reader copies the struct under it and takes the window from the
// copy.
#pragma once
#include <cstdint>

#include "audio_history.h"

// Quiet for longer than this, an input is silence.
constexpr uint32_t inputQuietMs = 250;

struct InputHistory {
  AudioHistory heard;
  uint32_t lastMs;  // the newest block's time, or when the input last started running
};

void inputHistoryClear(InputHistory* history, uint32_t nowMs);
// Appends `frames` interleaved stereo frames that came at `nowMs`.
void inputHistoryPush(InputHistory* history, const float* stereo, int frames, uint32_t nowMs);
// The input starts running: the quiet is counted from now.
void inputHistoryWake(InputHistory* history, uint32_t nowMs);
// The newest audioFftSize samples, oldest first, into `mono`; silence when
// nothing came within inputQuietMs of `nowMs`. The clock may wrap.
void inputHistoryWindow(const InputHistory* history, uint32_t nowMs, float* mono);
