// The audio calls on SDL's dummy and disk drivers, which run the output
// callback in real time without a sound card.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <SDL.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "audio_format.h"
#include "audio_front.h"
#include "bass.h"
#include "test_tracks.h"
#include "vorbis_writer.h"

namespace {

using Spectrum = std::array<float, 1024>;
const int shortToneFrames = 8704;  // 51 whole periods of the bin 12 tone
const float untouchedValue = 7.0f;

Spectrum untouched() {
  Spectrum s;
  s.fill(untouchedValue);
  return s;
}

bool isUntouched(const Spectrum& s) {
  return std::all_of(s.begin(), s.end(), [](float v) { return v == untouchedValue; });
}

DWORD fetch(DWORD stream, Spectrum& s) { return BASS_ChannelGetData(stream, s.data(), BASS_DATA_FFT2048); }

// The waits below follow the music by the frames the output has played,
// whatever the machine's pace; their limit of wall time only catches an
// output that stopped for good.
const Uint32 hangMs = 60000;

// The end of the window the last fetch analysed, in frames since the stream
// started playing.
uint64_t windowEnd() {
  PlayPositionReport at{};
  return audioFrontLastFetch(&at) ? at.windowEnd : 0;
}

// Fetches until the analysis window ends at `frame` or later; false when a
// fetch fails first (the stream ended or stopped) or the output hangs.
bool fetchUntilFrame(DWORD stream, uint64_t frame, Spectrum& s) {
  const Uint32 until = SDL_GetTicks() + hangMs;
  while (SDL_GetTicks() < until) {
    if (fetch(stream, s) != 4096) return false;
    if (windowEnd() >= frame) return true;
    SDL_Delay(5);
  }
  return false;
}

// Fetches until bin `bin` reads above `level`; then until the analysis
// window has left the silence before the start behind (it slides along with
// the sound heard): two windows' worth of frames further on.
bool waitForLevel(DWORD stream, int bin, float level, Spectrum& s) {
  const Uint32 until = SDL_GetTicks() + hangMs;
  while (SDL_GetTicks() < until) {
    if (fetch(stream, s) == 4096 && s[bin] > level) return fetchUntilFrame(stream, windowEnd() + 2 * audioFftSize, s);
    SDL_Delay(5);
  }
  return false;
}

class BassSdl : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Left at the centre of bin 12, right at the centre of bin 500: the mono
    // mix reads a quarter of the amplitude in each.
    tone = new std::string(audioTestToneFile("bass_tone.ogg", 44100, audioTestBinHz(12), audioTestBinHz(500), 0.8));
    // 51 whole periods of the bin 12 tone (0.2 s): looped without a gap it
    // sounds like one endless tone.
    shortTone = new std::string(
        audioTestToneFile("bass_short.ogg", shortToneFrames, audioTestBinHz(12), audioTestBinHz(12), 0.8));
  }
  static void TearDownTestSuite() {
    for (std::string* p : {tone, shortTone}) {
      std::remove(p->c_str());
      delete p;
    }
  }
  void SetUp() override {
    ASSERT_FALSE(tone->empty());
    ASSERT_FALSE(shortTone->empty());
    SDL_setenv("SDL_AUDIODRIVER", "dummy", 1);
  }
  void TearDown() override { BASS_Free(); }
  void init() { ASSERT_TRUE(BASS_Init(-1, 44100, 0, nullptr)); }

  static std::string* tone;
  static std::string* shortTone;
};
std::string* BassSdl::tone = nullptr;
std::string* BassSdl::shortTone = nullptr;

TEST_F(BassSdl, EveryCallFailsQuietlyBeforeInit) {
  EXPECT_EQ(BASS_GetVersion(), 0x80001u);
  Spectrum s = untouched();
  EXPECT_FALSE(BASS_Free());
  EXPECT_EQ(BASS_StreamCreateFile(0, tone->c_str(), 0, 0, 0), 0u);
  EXPECT_FALSE(BASS_SetVolume(0));
  EXPECT_FALSE(BASS_Start());
  EXPECT_FALSE(BASS_StreamPlay(1, 0, BASS_SAMPLE_LOOP));
  EXPECT_EQ(fetch(1, s), BASS_DATA_FAILED);
  EXPECT_FALSE(BASS_Stop());
  EXPECT_TRUE(isUntouched(s));
  EXPECT_FALSE(BASS_Init(5, 44100, 0, nullptr));
  EXPECT_FALSE(BASS_Init(-1, 0, 0, nullptr));
  init();
  EXPECT_FALSE(BASS_Init(-1, 44100, 0, nullptr));
}

// No device: the track is decoded against the show's clock, silently, and
// its spectrum reaches the picture all the same.
TEST_F(BassSdl, WithoutADeviceTheMusicStillDrivesThePicture) {
  for (const char* driver : {"no-such-driver", "disk"}) {
    SCOPED_TRACE(driver);
    SDL_setenv("SDL_AUDIODRIVER", driver, 1);
    // The disk driver cannot open a file in a folder that is not there.
    SDL_setenv("SDL_DISKAUDIOFILE", "/nonexistent-folder/heard.raw", 1);
    testing::internal::CaptureStderr();
    init();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("no audio output device"), std::string::npos) << said;
    const HSTREAM stream = BASS_StreamCreateFile(0, tone->c_str(), 0, 0, 0);
    ASSERT_NE(stream, 0u);
    ASSERT_TRUE(BASS_StreamPlay(stream, 0, BASS_SAMPLE_LOOP));
    Spectrum s;
    ASSERT_TRUE(waitForLevel(stream, 12, 0.15f, s));
    EXPECT_NEAR(s[12], 0.2, 0.03);
    EXPECT_NEAR(s[500], 0.2, 0.03);
    // Stopped, nothing to analyse, as with a device.
    ASSERT_TRUE(BASS_Stop());
    Spectrum other = untouched();
    EXPECT_EQ(fetch(stream, other), BASS_DATA_FAILED);
    EXPECT_TRUE(isUntouched(other));
    ASSERT_TRUE(BASS_Free());
  }
  unsetenv("SDL_DISKAUDIOFILE");
}

// The stream's handle comes at once, before the file is read (the chooser
// waits for nobody); what is wrong is found by the reading, and the stream
// then neither plays nor gives data.
TEST_F(BassSdl, FilesThatCannotPlayGiveAStreamThatNeverPlays) {
  init();
  const std::string bytes = audioTestReadFile(*tone);
  struct Case {
    std::string path;
    AudioProblem problem;
  };
  const Case cases[] = {
      {audioTestPath("bass_missing.ogg"), AudioProblem::missing},
      {audioTestRawFile("bass_empty.ogg", ""), AudioProblem::empty},
      {audioTestRawFile("bass_text.ogg", std::string(4096, 't')), AudioProblem::unknownFormat},
      {audioTestRawFile("bass_cut.ogg", bytes.substr(0, 3000)), AudioProblem::damaged},
      // A FIFO: refused at once, never waited on.
      {audioTestPath("bass_fifo.ogg"), AudioProblem::notRegular},
  };
  ASSERT_EQ(mkfifo(cases[4].path.c_str(), 0600), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    testing::internal::CaptureStderr();
    const HSTREAM stream = BASS_StreamCreateFile(0, c.path.c_str(), 0, 0, 0);
    EXPECT_NE(stream, 0u);
    EXPECT_FALSE(BASS_StreamPlay(stream, 0, BASS_SAMPLE_LOOP));
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(audioFrontMusic()->problem, c.problem);
    EXPECT_EQ(audioFrontMusicReading(), nullptr);
    // Told once, when the reading found it.
    EXPECT_EQ(said.find("cannot be played"), said.rfind("cannot be played")) << said;
    EXPECT_NE(said.find("cannot be played"), std::string::npos) << said;
    Spectrum s = untouched();
    EXPECT_EQ(fetch(stream, s), BASS_DATA_FAILED);
    EXPECT_TRUE(isUntouched(s));
    std::remove(c.path.c_str());
  }
  // Memory streams and parts of files are not offered.
  EXPECT_EQ(BASS_StreamCreateFile(1, bytes.data(), 0, DWORD(bytes.size()), 0), 0u);
  EXPECT_EQ(BASS_StreamCreateFile(0, tone->c_str(), 100, 0, 0), 0u);
}

TEST_F(BassSdl, DataOnlyWhilePlayingWithOutputRunning) {
  init();
  const HSTREAM stream = BASS_StreamCreateFile(0, tone->c_str(), 0, 0, 0);
  ASSERT_NE(stream, 0u);
  Spectrum s = untouched();
  EXPECT_EQ(fetch(stream, s), BASS_DATA_FAILED);
  EXPECT_TRUE(isUntouched(s));
  ASSERT_TRUE(BASS_Start());
  ASSERT_TRUE(BASS_StreamPlay(stream, 0, BASS_SAMPLE_LOOP));
  ASSERT_TRUE(waitForLevel(stream, 12, 0.15f, s));
  // Mono mix of 0.8 at bin 12 and 0.8 at bin 500: 0.2 in each, 0.1 beside.
  EXPECT_NEAR(s[12], 0.2, 0.03);
  EXPECT_NEAR(s[500], 0.2, 0.03);
  EXPECT_NEAR(s[11], 0.1, 0.02);
  EXPECT_LT(s[100], 0.005);
  // Wrong handle, wrong request, no buffer.
  Spectrum other = untouched();
  EXPECT_EQ(fetch(stream + 1, other), BASS_DATA_FAILED);
  EXPECT_EQ(BASS_ChannelGetData(stream, other.data(), 1024), BASS_DATA_FAILED);
  EXPECT_EQ(BASS_ChannelGetData(stream, nullptr, BASS_DATA_FFT2048), BASS_DATA_FAILED);
  EXPECT_TRUE(isUntouched(other));
  // Output stopped: nothing is heard, nothing to analyse; started again: back.
  ASSERT_TRUE(BASS_Stop());
  EXPECT_EQ(fetch(stream, other), BASS_DATA_FAILED);
  EXPECT_TRUE(isUntouched(other));
  ASSERT_TRUE(BASS_Start());
  EXPECT_TRUE(waitForLevel(stream, 12, 0.15f, s));
  // A second stream replaces the first, whose handle then fails.
  const HSTREAM second = BASS_StreamCreateFile(0, tone->c_str(), 0, 0, 0);
  ASSERT_NE(second, 0u);
  EXPECT_NE(second, stream);
  EXPECT_EQ(fetch(stream, other), BASS_DATA_FAILED);
  EXPECT_FALSE(BASS_StreamPlay(stream, 0, 0));
  // After Free every call fails and the buffer stays as it was.
  ASSERT_TRUE(BASS_StreamPlay(second, 0, 0));
  EXPECT_TRUE(BASS_Free());
  EXPECT_EQ(fetch(second, other), BASS_DATA_FAILED);
  EXPECT_TRUE(isUntouched(other));
  EXPECT_FALSE(BASS_Free());
}

TEST_F(BassSdl, LoopGoesOnPastTheEndAndAnUnloopedStreamStops) {
  init();
  // The short tone looped, four times round, looking at windows all the
  // way: a gap at the seam would dent the level of the windows that span it.
  HSTREAM stream = BASS_StreamCreateFile(0, shortTone->c_str(), 0, 0, 0);
  ASSERT_NE(stream, 0u);
  ASSERT_TRUE(BASS_StreamPlay(stream, 0, BASS_SAMPLE_LOOP));
  Spectrum s;
  ASSERT_TRUE(waitForLevel(stream, 12, 0.3f, s));
  const uint64_t end = windowEnd() + 4 * uint64_t(shortToneFrames);
  float low = 1, high = 0;
  int looks = 0;
  Uint32 until = SDL_GetTicks() + hangMs;
  while (windowEnd() < end) {
    ASSERT_LT(SDL_GetTicks(), until) << "the output stopped at frame " << windowEnd();
    ASSERT_EQ(fetch(stream, s), 4096u) << "the looped stream stopped at frame " << windowEnd();
    low = std::min(low, s[12]);
    high = std::max(high, s[12]);
    ++looks;
    SDL_Delay(5);
  }
  EXPECT_GT(low, 0.37f) << looks << " windows looked at";
  EXPECT_LT(high, 0.43f) << looks << " windows looked at";

  // The 1 s tone unlooped (long enough to be seen playing however busy the
  // machine): it plays to its end, then gives no data; the last window
  // analysed ends within the output's last block after the track's end,
  // never a second time round.
  const uint64_t toneFrames = 44100;
  stream = BASS_StreamCreateFile(0, tone->c_str(), 0, 0, 0);
  ASSERT_NE(stream, 0u);
  ASSERT_TRUE(BASS_StreamPlay(stream, 0, 0));
  ASSERT_TRUE(waitForLevel(stream, 12, 0.15f, s));
  uint64_t last = 0;
  until = SDL_GetTicks() + hangMs;
  while (fetch(stream, s) == 4096) {
    last = windowEnd();
    ASSERT_LT(SDL_GetTicks(), until) << "the unlooped stream still plays at frame " << last;
    SDL_Delay(5);
  }
  EXPECT_LT(last, 2 * toneFrames);
  s = untouched();
  EXPECT_EQ(fetch(stream, s), BASS_DATA_FAILED);
  EXPECT_TRUE(isUntouched(s));
  // Playing it again starts it from the top.
  ASSERT_TRUE(BASS_StreamPlay(stream, 0, 0));
  EXPECT_TRUE(waitForLevel(stream, 12, 0.15f, s));
}

// One rule for the spectrum: whatever the file's rate and whether a device
// plays it or the show's clock drives it, the analysis sees the track at
// 44100 Hz, so a tone at the centre of bin k lands in bin k.
TEST_F(BassSdl, EveryRateIsAnalysedAtTheShowsRate) {
  struct Case {
    int rate;
    int channels;
    const char* driver;
  };
  const Case cases[] = {
      {22050, 1, "dummy"}, {48000, 2, "dummy"}, {96000, 2, "dummy"}, {48000, 2, "no-such-driver"}, {44100, 2, "dummy"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.rate) + " Hz, " + c.driver);
    // Whole periods of the tone, so the loop has no seam: n * f / rate whole.
    int frames = c.rate / 2;
    while (int64_t(frames) * 100 * 44100 % (int64_t(2048) * c.rate) != 0) ++frames;
    const std::string path =
        audioTestToneFile("bass_rate.ogg", frames, audioTestBinHz(100), audioTestBinHz(100), 0.8, c.rate, c.channels);
    ASSERT_FALSE(path.empty());
    SDL_setenv("SDL_AUDIODRIVER", c.driver, 1);
    testing::internal::CaptureStderr();
    init();
    testing::internal::GetCapturedStderr();
    const HSTREAM stream = BASS_StreamCreateFile(0, path.c_str(), 0, 0, 0);
    ASSERT_NE(stream, 0u);
    ASSERT_TRUE(BASS_StreamPlay(stream, 0, BASS_SAMPLE_LOOP));
    Spectrum s;
    ASSERT_TRUE(waitForLevel(stream, 100, 0.3f, s));
    // 0.8 in both channels: 0.4 at the centre, 0.2 in each neighbour, and
    // nothing of note elsewhere (the conversion adds no images or aliases).
    EXPECT_NEAR(s[100], 0.4, 0.04);
    EXPECT_NEAR(s[99], 0.2, 0.03);
    EXPECT_EQ(std::max_element(s.begin(), s.end()) - s.begin(), 100);
    float away = 0;
    for (int k = 0; k < 1024; ++k)
      if (k < 97 || k > 103) away = std::max(away, s[k]);
    EXPECT_LT(away, 0.01f);
    ASSERT_TRUE(BASS_Free());
    std::remove(path.c_str());
  }
}

// A chained file whose second link has half the first one's rate: the link
// is heard, and analysed, at its own pitch, not at the first link's rate.
TEST_F(BassSdl, ChainedLinkAtAnotherRateKeepsItsPitch) {
  const std::string first = audioTestToneFile("bass_link1.ogg", 22050, audioTestBinHz(12), audioTestBinHz(12), 0.8);
  ASSERT_FALSE(first.empty());
  const std::string secondPath = audioTestPath("bass_link2.ogg");
  VorbisWriter* w = vorbisWriterOpen(secondPath.c_str(), 22050, 1, 0.6f, 4321);
  ASSERT_NE(w, nullptr);
  std::vector<float> samples(3 * 22050);
  for (size_t i = 0; i < samples.size(); ++i)
    samples[i] = float(0.8 * std::sin(2 * 3.14159265358979 * audioTestBinHz(40) * double(i) / 22050));
  ASSERT_TRUE(vorbisWriterWrite(w, samples.data(), int(samples.size())));
  ASSERT_TRUE(vorbisWriterClose(w));
  const std::string path =
      audioTestRawFile("bass_chained.ogg", audioTestReadFile(first) + audioTestReadFile(secondPath));
  init();
  const HSTREAM stream = BASS_StreamCreateFile(0, path.c_str(), 0, 0, 0);
  ASSERT_NE(stream, 0u);
  ASSERT_TRUE(BASS_StreamPlay(stream, 0, 0));
  Spectrum s;
  ASSERT_TRUE(waitForLevel(stream, 40, 0.3f, s));
  EXPECT_EQ(std::max_element(s.begin(), s.end()) - s.begin(), 40);
  for (const std::string& p : {first, secondPath, path}) std::remove(p.c_str());
}

TEST_F(BassSdl, VolumeZeroSilencesTheOutputButNotTheAnalysis) {
  // The disk driver writes what would be heard into a file.
  for (DWORD volume : {0u, 100u}) {
    SCOPED_TRACE(volume);
    const std::string heard = audioTestPath("bass_heard_" + std::to_string(volume) + ".raw");
    SDL_setenv("SDL_AUDIODRIVER", "disk", 1);
    SDL_setenv("SDL_DISKAUDIOFILE", heard.c_str(), 1);
    init();
    EXPECT_FALSE(BASS_SetVolume(101));
    ASSERT_TRUE(BASS_SetVolume(volume));
    const HSTREAM stream = BASS_StreamCreateFile(0, tone->c_str(), 0, 0, 0);
    ASSERT_TRUE(BASS_StreamPlay(stream, 0, BASS_SAMPLE_LOOP));
    Spectrum s;
    ASSERT_TRUE(waitForLevel(stream, 12, 0.15f, s));
    EXPECT_NEAR(s[500], 0.2, 0.03);
    // The file holds at least what has been heard: a few more blocks of it.
    ASSERT_TRUE(fetchUntilFrame(stream, 2 * 4096, s));
    ASSERT_TRUE(BASS_Free());
    const std::string bytes = audioTestReadFile(heard);
    std::remove(heard.c_str());
    ASSERT_GE(bytes.size(), 4u * 1024 * 8);
    float peak = 0;
    for (size_t i = 0; i + 4 <= bytes.size(); i += 4) {
      float v;
      std::memcpy(&v, bytes.data() + i, 4);
      peak = std::max(peak, std::abs(v));
    }
    if (volume == 0)
      EXPECT_EQ(peak, 0.0f);
    else
      EXPECT_NEAR(peak, 0.8, 0.1);
  }
}

// The window analysed ends at the frame being heard by the estimate, which
// lags what was handed to the device by at most the device's block: the
// picture no longer runs a block ahead of the sound. Prints the mean lead
// the window had when it ended at the last frame handed out, and has now.
TEST_F(BassSdl, WindowEndsAtTheFrameBeingHeard) {
  init();
  const HSTREAM stream = BASS_StreamCreateFile(0, tone->c_str(), 0, 0, 0);
  ASSERT_TRUE(BASS_StreamPlay(stream, 0, BASS_SAMPLE_LOOP));
  Spectrum s;
  ASSERT_TRUE(waitForLevel(stream, 12, 0.15f, s));
  double before = 0, after = 0, worst = 0;
  const int fetches = 120;
  for (int i = 0; i < fetches; ++i) {
    SDL_Delay(1 + i % 7);
    ASSERT_EQ(fetch(stream, s), 4096u);
    PlayPositionReport at{};
    ASSERT_TRUE(audioFrontLastFetch(&at));
    ASSERT_EQ(at.rate, 44100);
    ASSERT_LE(at.heard, at.handedOut);
    ASSERT_LE(at.handedOut - at.heard, 1024u) << "heard lags what was handed out by more than a block";
    const double leadMs = (double(at.windowEnd) - double(at.heard)) * 1000.0 / at.rate;
    before += double(at.handedOut - at.heard) * 1000.0 / at.rate;
    after += leadMs;
    worst = std::max(worst, std::abs(leadMs));
  }
  EXPECT_LE(worst, 5.0) << "the window ends " << worst << " ms away from the frame heard";
  std::printf(
      "window ahead of the frame heard: %.2f ms on average when it ended at the last frame handed "
      "out, %.2f ms now (worst %.2f ms)\n",
      before / fetches, after / fetches, worst);
}

// A picture shown later (--audio-delay) takes its window from as far back,
// even beyond what any output holds: a track that turns from one tone to
// another shows the first tone that long after the turn.
TEST_F(BassSdl, ALaterPictureTakesItsWindowFromThatFarBack) {
  // 16-bit stereo WAV: 1.5 s at bin 12, then 4.5 s at bin 500.
  const int rate = 44100, first = rate * 3 / 2, frames = rate * 6;
  std::string wav = "RIFF....WAVEfmt ";
  auto put = [&wav](uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) wav.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
  };
  put(16, 4), put(1, 2), put(2, 2), put(rate, 4), put(rate * 4, 4), put(4, 2), put(16, 2);
  wav += "data";
  put(uint32_t(frames) * 4, 4);
  for (int i = 0; i < frames; ++i) {
    const double hz = audioTestBinHz(i < first ? 12 : 500);
    const auto v = static_cast<int16_t>(std::lround(16000 * std::sin(2 * M_PI * hz * i / rate)));
    put(uint16_t(v), 2), put(uint16_t(v), 2);
  }
  const uint32_t riff = uint32_t(wav.size() - 8);
  for (int i = 0; i < 4; ++i) wav[4 + size_t(i)] = static_cast<char>((riff >> (8 * i)) & 0xff);
  const std::string path = audioTestRawFile("bass_turn.wav", wav);
  struct Case {
    int delayMs;
    int windowEndMs;  // where the window is looked at, into the track
    int loudBin;      // what it holds there
  };
  // 3 s into the sound it is at the second tone; the picture 4 s later is
  // at the first when the sound is 4.75 s in, further back than this
  // output's own history reaches (3 s).
  const Case cases[] = {{0, 3000, 500}, {4000, 750, 12}};
  struct Undelay {
    ~Undelay() { audioFrontSetDelayMs(0); }
  } undelay;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.delayMs);
    audioFrontSetDelayMs(c.delayMs);
    init();
    const HSTREAM stream = BASS_StreamCreateFile(0, path.c_str(), 0, 0, 0);
    ASSERT_TRUE(BASS_StreamPlay(stream, 0, 0));
    Spectrum s;
    ASSERT_TRUE(fetchUntilFrame(stream, uint64_t(c.windowEndMs) * rate / 1000, s));
    PlayPositionReport at{};
    ASSERT_TRUE(audioFrontLastFetch(&at));
    EXPECT_NEAR(double(at.handedOut - at.heard) * 1000 / at.rate, c.delayMs, 60.0) << "ms behind what went out";
    const int quietBin = c.loudBin == 12 ? 500 : 12;
    EXPECT_GT(s[size_t(c.loudBin)], 0.1f);
    EXPECT_LT(s[size_t(quietBin)], 0.05f);
    BASS_Free();
  }
  std::remove(path.c_str());
}

}  // namespace
