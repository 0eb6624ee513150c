// Sizes shared by the decoder, the analysis and the backends.
#pragma once

// Rate every backend plays at and the analysis bins assume.
constexpr int AUDIO_OUTPUT_RATE = 44100;
// Samples per analysis window (mono) and magnitudes it yields.
constexpr int AUDIO_FFT_SIZE = 2048;
constexpr int AUDIO_SPECTRUM_BINS = AUDIO_FFT_SIZE / 2;
