// The last audioFftSize samples that went to the output, mixed to mono, as
// the spectrum wants them. Plain data: an output path pushes each block it
// hands over, and a reader takes a raw copy of the struct (under whatever
// lock guards it) and unrolls the copy at leisure.
#pragma once
#include "audio_format.h"

struct AudioHistory {
  float mono[audioFftSize];  // ring; mono[next] is the oldest sample
  int next;
};

void audioHistoryClear(AudioHistory* history);
// Appends `frames` interleaved stereo frames as (left + right) / 2.
void audioHistoryPushStereo(AudioHistory* history, const float* stereo, int frames);
// Writes the audioFftSize samples, oldest first, into `mono`.
void audioHistoryUnroll(const AudioHistory* history, float* mono);
