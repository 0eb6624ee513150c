// Sizes shared by the decoder, the analysis and the backends.
#pragma once

// Rate every backend plays at and the analysis bins assume.
constexpr int audioOutputRate = 44100;
// Samples per analysis window (mono) and magnitudes it yields.
constexpr int audioFftSize = 2048;
constexpr int audioSpectrumBins = audioFftSize / 2;
