// Magnitude spectrum of the most recent audioFftSize mono samples.
//
// The samples are Hann-windowed (periodic form) and put through a real FFT.
// Value k of the result is the magnitude of FFT bin k, k = 0 .. 1023, divided
// by 1024: bin k is centred on k * rate / 2048 Hz (at 44100 Hz bin 12 is
// 258 Hz and bin 500 is 10.77 kHz), value 0 is the DC level, and the Nyquist
// bin (1024) is left out. With that scale a sine of amplitude A centred on a
// bin reads A / 2 there and A / 4 in each neighbour; a full-scale sine reads
// 0.5. Silence reads 0 everywhere.
//
// All memory is taken by audioSpectrumCreate; a compute call allocates
// nothing. One analyser serves one thread at a time.
#pragma once
#include "audio_format.h"

struct AudioSpectrum;

// nullptr when out of memory.
AudioSpectrum* audioSpectrumCreate();
// Accepts nullptr.
void audioSpectrumDestroy(AudioSpectrum* spectrum);

// mono: audioFftSize samples, oldest first. magnitudes: audioSpectrumBins
// values out. The two may not overlap.
void audioSpectrumCompute(AudioSpectrum* spectrum, const float* mono, float* magnitudes);
