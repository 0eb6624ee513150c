// Output to the system's default wave device through waveOut: 16-bit stereo,
// a few blocks in flight, refilled from a worker thread by a fill function.
// Everything the blocks carried is also kept, mixed to mono, in a ring
// indexed by output frame, so the sound being heard can be looked up by the
// device's play position.
#pragma once
#include <cstdint>

#include "win.h"

// Fills `frames` interleaved stereo float frames; returns how many it wrote
// (fewer at the end of the music). Runs on the worker thread.
typedef int (*WaveFill)(void* user, float* stereo, int frames);

struct WaveOut;

// nullptr when there is no usable output device at that rate.
WaveOut* waveout_open(int rate);
void waveout_close(WaveOut* out);
// Starts or stops taking blocks from `fill` (nullptr stops); with flush the
// blocks already queued are dropped first.
void waveout_set_source(WaveOut* out, WaveFill fill, void* user, bool flush);
void waveout_set_gain(WaveOut* out, float gain);
void waveout_pause(WaveOut* out);
void waveout_resume(WaveOut* out);
// The `count` mono samples that end at the frame being heard now, oldest
// first; false while nothing has been played.
bool waveout_recent(WaveOut* out, float* mono, int count);
