#include "audio_spectrum.h"

#include <kissfft/kiss_fftr.h>

#include <cmath>
#include <cstdlib>

struct AudioSpectrum {
  kiss_fftr_cfg fft;
  kiss_fft_scalar window[AUDIO_FFT_SIZE];
  kiss_fft_scalar windowed[AUDIO_FFT_SIZE];
  kiss_fft_cpx bins[AUDIO_FFT_SIZE / 2 + 1];
};

AudioSpectrum* audio_spectrum_create() {
  AudioSpectrum* s = static_cast<AudioSpectrum*>(std::calloc(1, sizeof(AudioSpectrum)));
  if (!s) return nullptr;
  s->fft = kiss_fftr_alloc(AUDIO_FFT_SIZE, 0, nullptr, nullptr);
  if (!s->fft) {
    std::free(s);
    return nullptr;
  }
  // The periodic Hann window puts a bin-centred sine into exactly three bins
  // (1/2, 1/4, 1/4 of its amplitude) and sums to N/2.
  const double pi = 3.14159265358979323846;
  for (int n = 0; n < AUDIO_FFT_SIZE; ++n)
    s->window[n] = static_cast<kiss_fft_scalar>(0.5 - 0.5 * std::cos(2.0 * pi * n / AUDIO_FFT_SIZE));
  return s;
}

void audio_spectrum_destroy(AudioSpectrum* s) {
  if (!s) return;
  kiss_fftr_free(s->fft);
  std::free(s);
}

void audio_spectrum_compute(AudioSpectrum* s, const float* mono, float* magnitudes) {
  for (int n = 0; n < AUDIO_FFT_SIZE; ++n) s->windowed[n] = mono[n] * s->window[n];
  kiss_fftr(s->fft, s->windowed, s->bins);
  // A sine of amplitude A at a bin centre gives |X| = A * N / 4 there.
  const double scale = 2.0 / AUDIO_FFT_SIZE;
  for (int k = 0; k < AUDIO_SPECTRUM_BINS; ++k) {
    const double re = s->bins[k].r;
    const double im = s->bins[k].i;
    magnitudes[k] = static_cast<float>(std::sqrt(re * re + im * im) * scale);
  }
}
