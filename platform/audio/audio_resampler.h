// Interleaved stereo float converted from one rate to another with speexdsp's
// resampler, as a stream: put what was decoded, flush at the end of the
// input, get what came out. Memory grows to the largest put and is then kept,
// so a steady stream allocates nothing after its first blocks.
#pragma once

struct AudioResampler;

// nullptr when the rates are out of range or memory runs out.
AudioResampler* audioResamplerCreate(int fromRate, int toRate);
// Accepts nullptr.
void audioResamplerDestroy(AudioResampler* resampler);

// Converts `frames` frames; false when memory ran out (nothing was taken).
bool audioResamplerPut(AudioResampler* resampler, const float* stereo, int frames);
// The input has ended: what the filter still holds comes out too. Nothing may
// be put after it until audioResamplerClear.
void audioResamplerFlush(AudioResampler* resampler);
// Frames ready to get.
int audioResamplerAvailable(const AudioResampler* resampler);
// Copies up to `frames` frames out; returns how many.
int audioResamplerGet(AudioResampler* resampler, float* stereo, int frames);
// Forgets all input and output, as after creation.
void audioResamplerClear(AudioResampler* resampler);
