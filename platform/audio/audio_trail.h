// A longer record of what went to an output, mixed to mono and indexed by
// output frame, so that a reader can take the analysis window that ends at
// any recent frame: the one being heard lags the last one handed over by
// whatever the device still holds. Plain data, like AudioHistory: the output
// path pushes each block it hands over, a reader takes its window under the
// same lock.
#pragma once
#include <cstdint>

#include "audio_format.h"

// Frames kept: the analysis window plus more than any device's buffer.
constexpr int AUDIO_TRAIL_FRAMES = 8192;

struct AudioTrail {
  float mono[AUDIO_TRAIL_FRAMES];  // frame f sits at f % AUDIO_TRAIL_FRAMES
  uint64_t written;                // frames pushed since the last clear
};

void audio_trail_clear(AudioTrail* trail);
// Appends `frames` interleaved stereo frames as (left + right) / 2.
void audio_trail_push_stereo(AudioTrail* trail, const float* stereo, int frames);
// Writes the AUDIO_FFT_SIZE frames that end just before frame `end`, oldest
// first, into `mono`. Frames before the first push read as silence. An end
// past what was written is taken as the last frame written, and one so old
// that its window is no longer kept as the oldest end still whole.
void audio_trail_window(const AudioTrail* trail, uint64_t end, float* mono);
