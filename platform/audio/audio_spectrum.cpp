#include "audio_spectrum.h"

#include <kissfft/kiss_fftr.h>

#include <cmath>
#include <cstdlib>

struct AudioSpectrum {
  kiss_fftr_cfg fft;
  kiss_fft_scalar window[audioFftSize];
  kiss_fft_scalar windowed[audioFftSize];
  kiss_fft_cpx bins[audioFftSize / 2 + 1];
};

AudioSpectrum* audioSpectrumCreate() {
  AudioSpectrum* s = static_cast<AudioSpectrum*>(std::calloc(1, sizeof(AudioSpectrum)));
  if (!s) return nullptr;
  s->fft = kiss_fftr_alloc(audioFftSize, 0, nullptr, nullptr);
  if (!s->fft) {
    std::free(s);
    return nullptr;
  }
  // The periodic Hann window puts a bin-centred sine into exactly three bins
  // (1/2, 1/4, 1/4 of its amplitude) and sums to N/2.
  const double pi = 3.14159265358979323846;
  for (int n = 0; n < audioFftSize; ++n)
    s->window[n] = static_cast<kiss_fft_scalar>(0.5 - 0.5 * std::cos(2.0 * pi * n / audioFftSize));
  return s;
}

void audioSpectrumDestroy(AudioSpectrum* s) {
  if (!s) return;
  kiss_fftr_free(s->fft);
  std::free(s);
}

void audioSpectrumCompute(AudioSpectrum* s, const float* mono, float* magnitudes) {
  for (int n = 0; n < audioFftSize; ++n) s->windowed[n] = mono[n] * s->window[n];
  kiss_fftr(s->fft, s->windowed, s->bins);
  // A sine of amplitude A at a bin centre gives |X| = A * N / 4 there.
  const double scale = 2.0 / audioFftSize;
  for (int k = 0; k < audioSpectrumBins; ++k) {
    const double re = s->bins[k].r;
    const double im = s->bins[k].i;
    magnitudes[k] = static_cast<float>(std::sqrt(re * re + im * im) * scale);
  }
}
