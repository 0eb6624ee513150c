// The analysis scale and layout that the show's thresholds are set against.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "audio_history.h"
#include "audio_spectrum.h"
#include "test_tracks.h"

namespace {

const double piDouble = 3.14159265358979323846;

struct Analyser {
  AudioSpectrum* spectrum = audioSpectrumCreate();
  ~Analyser() { audioSpectrumDestroy(spectrum); }
  std::vector<float> run(const std::vector<float>& mono) {
    std::vector<float> out(audioSpectrumBins, -1.0f);
    audioSpectrumCompute(spectrum, mono.data(), out.data());
    return out;
  }
};

std::vector<float> sine(double bin, double amplitude, double phase = 0.3) {
  std::vector<float> s(audioFftSize);
  for (int n = 0; n < audioFftSize; ++n)
    s[n] = float(amplitude * std::sin(2 * piDouble * bin * n / audioFftSize + phase));
  return s;
}

TEST(AudioSpectrum, BinCentredSineReadsHalfItsAmplitudeWithHannNeighbours) {
  Analyser a;
  ASSERT_NE(a.spectrum, nullptr);
  struct Case {
    int bin;
    double amplitude;
  };
  for (Case c : {Case{12, 1.0}, Case{500, 1.0}, Case{12, 0.1}, Case{500, 0.01}, Case{100, 0.5}}) {
    SCOPED_TRACE(testing::Message() << "bin " << c.bin << " amplitude " << c.amplitude);
    const std::vector<float> m = a.run(sine(c.bin, c.amplitude));
    const double tol = 1e-5 + 1e-4 * c.amplitude;
    EXPECT_NEAR(m[c.bin], c.amplitude / 2, tol);
    EXPECT_NEAR(m[c.bin - 1], c.amplitude / 4, tol);
    EXPECT_NEAR(m[c.bin + 1], c.amplitude / 4, tol);
    for (int k = 0; k < audioSpectrumBins; ++k)
      if (std::abs(k - c.bin) > 1) {
        ASSERT_LT(m[k], tol) << "leak into bin " << k;
      }
  }
}

TEST(AudioSpectrum, SineBetweenBinsLosesTheHannScallopingShare) {
  // Half a bin off centre a Hann window shows 8/(3*pi) of the centred peak on
  // each of the two nearest bins.
  Analyser a;
  const std::vector<float> m = a.run(sine(12.5, 1.0));
  const double expected = 0.5 * 8.0 / (3.0 * piDouble);
  EXPECT_NEAR(m[12], expected, 2e-3);
  EXPECT_NEAR(m[13], expected, 2e-3);
  EXPECT_LT(m[10], 0.05);
  EXPECT_LT(m[20], 0.005);
}

TEST(AudioSpectrum, SilenceReadsZeroAndDcLandsInBinZero) {
  Analyser a;
  for (float v : a.run(std::vector<float>(audioFftSize, 0.0f))) ASSERT_EQ(v, 0.0f);
  const std::vector<float> dc = a.run(std::vector<float>(audioFftSize, 0.25f));
  EXPECT_NEAR(dc[0], 0.25, 1e-5);
  EXPECT_NEAR(dc[1], 0.125, 1e-5);
  EXPECT_LT(dc[2], 1e-5);
}

TEST(AudioSpectrum, AnalysesTheMonoMixOfTheLastSamplesHeard) {
  Analyser a;
  struct Case {
    double leftBin, rightSign, rightBin;
    float at12, at500;
  };
  // Left and right in phase add up; in antiphase they cancel; two tones each
  // keep half their level.
  for (Case c : {Case{12, 1, 12, 0.5f, 0}, Case{12, -1, 12, 0, 0}, Case{12, 1, 500, 0.25f, 0.25f}}) {
    const std::vector<float> left = sine(c.leftBin, 1.0), right = sine(c.rightBin, 1.0);
    AudioHistory h;
    audioHistoryClear(&h);
    // Older, louder material first: only the last window may count.
    std::vector<float> stale(2 * 3000, 0.9f);
    audioHistoryPushStereo(&h, stale.data(), 3000);
    std::vector<float> stereo(2 * audioFftSize);
    for (int n = 0; n < audioFftSize; ++n) {
      stereo[2 * n] = left[n];
      stereo[2 * n + 1] = float(c.rightSign * right[n]);
    }
    // Blocks of an odd size so that the ring wraps mid-block.
    for (int at = 0; at < audioFftSize; at += 333)
      audioHistoryPushStereo(&h, stereo.data() + 2 * at, std::min(333, audioFftSize - at));
    std::vector<float> mono(audioFftSize);
    audioHistoryUnroll(&h, mono.data());
    for (int n = 0; n < audioFftSize; ++n) ASSERT_FLOAT_EQ(mono[n], 0.5f * (stereo[2 * n] + stereo[2 * n + 1])) << n;
    const std::vector<float> m = a.run(mono);
    EXPECT_NEAR(m[12], c.at12, 1e-4);
    EXPECT_NEAR(m[500], c.at500, 1e-4);
    EXPECT_LT(m[0], 1e-4);
  }
}

}  // namespace
