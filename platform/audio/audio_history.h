// The last AUDIO_FFT_SIZE samples that went to the output, mixed to mono, as
// the spectrum wants them. Plain data: an output path pushes each block it
// hands over, and a reader takes a raw copy of the struct (under whatever
// lock guards it) and unrolls the copy at leisure.
#pragma once
#include "audio_format.h"

struct AudioHistory {
  float mono[AUDIO_FFT_SIZE];  // ring; mono[next] is the oldest sample
  int next;
};

void audio_history_clear(AudioHistory* history);
// Appends `frames` interleaved stereo frames as (left + right) / 2.
void audio_history_push_stereo(AudioHistory* history, const float* stereo, int frames);
// Writes the AUDIO_FFT_SIZE samples, oldest first, into `mono`.
void audio_history_unroll(const AudioHistory* history, float* mono);
