// The record of what went to an output, mixed to mono and indexed by output
// frame, so that a reader can take the analysis window that ends at any
// recent frame: the one being heard lags the last one handed over by
// whatever the device still holds. Its size is chosen for each output: one
// analysis window beyond the most that output holds. Plain data: the output
// path pushes each block it hands over, a reader takes its window under the
// same lock.
#pragma once
#include <cstdint>

#include "audio_format.h"

struct AudioTrail {
  float* mono;       // `frames` floats; frame f sits at f % frames
  uint64_t frames;   // a power of two, at least 2 * audioFftSize
  uint64_t written;  // frames pushed since the last clear
};

// Frames a trail needs to keep a window ending `heldFrames` before its newest
// frame: a power of two.
uint64_t audioTrailFramesFor(int heldFrames);
// Takes the memory (nullptr when out of memory: the trail stays empty) and
// clears it; audioTrailFree gives it back. Not per frame.
bool audioTrailMake(AudioTrail* trail, int heldFrames);
void audioTrailFree(AudioTrail* trail);

void audioTrailClear(AudioTrail* trail);
// Appends `frames` interleaved stereo frames as (left + right) / 2.
void audioTrailPushStereo(AudioTrail* trail, const float* stereo, int frames);
// Writes the audioFftSize frames that end just before frame `end`, oldest
// first, into `mono`. Frames before the first push read as silence. An end
// past what was written is taken as the last frame written, and one so old
// that its window is no longer kept as the oldest end still whole.
void audioTrailWindow(const AudioTrail* trail, uint64_t end, float* mono);
// Clears the trail and counts on from frame `frame`: what comes before it
// reads as silence (after a jump in the music).
void audioTrailRestart(AudioTrail* trail, uint64_t frame);
