// Listening on SDL against a real sound server: with_pulse.sh starts a
// private PulseAudio whose default output is a null sink, "nani_test". The
// test plays tones into that sink through SDL's output and the show's audio
// calls listen to its monitor, as they do for `nani --listen`.
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <sys/types.h>

#include "audio_input.h"
#include "bass.h"
#include "listen.h"
#include "sdl_internal.h"

namespace {

constexpr int rate = 48000;  // the null sink's, and so its monitor's

// A sine into the default output: silence until toneBin is set, then a
// sine at that bin's centre frequency (at `rate`), amplitude 0.5.
struct Tone {
  SDL_AudioDeviceID device = 0;
  std::atomic<int> bin{0};
  std::atomic<int64_t> startedNs{0};  // when the first block of the sine was handed over
  double phase = 0;
  int playing = 0;
};
Tone tone;

void SDLCALL playTone(void*, Uint8* bytes, int length) {
  float* out = reinterpret_cast<float*>(bytes);
  const int frames = length / static_cast<int>(2 * sizeof(float));
  const int bin = tone.bin.load();
  if (bin != tone.playing) {
    tone.playing = bin;
    tone.phase = 0;
    if (bin) tone.startedNs.store(nani_sdl::nowNs());
  }
  const double step = 2 * M_PI * bin / 2048.0;
  for (int i = 0; i < frames; ++i) {
    const float v = bin ? static_cast<float>(0.5 * std::sin(tone.phase)) : 0.0f;
    out[2 * i] = out[2 * i + 1] = v;
    tone.phase = std::fmod(tone.phase + step, 2 * M_PI);
  }
}

class Listen : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_NE(std::getenv("PULSE_SERVER"), nullptr) << "run under tests/support/with_pulse.sh";
    // SDL's audio is shared by the tone and the listener: started the
    // listener's way, with monitors among the capture devices.
    char why[256];
    ASSERT_TRUE(audioInputStart(why, sizeof why)) << why;
    SDL_AudioSpec want{}, have{};
    want.freq = rate;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = 256;
    want.callback = playTone;
    tone.device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    ASSERT_NE(tone.device, 0u) << SDL_GetError();
    SDL_PauseAudioDevice(tone.device, 0);
  }
  static void TearDownTestSuite() {
    SDL_CloseAudioDevice(tone.device);
    audioInputStop();
  }
  void TearDown() override {
    tone.bin.store(0);
    BASS_Free();
  }

  // The show's start-up, listening to `name`: the stream handle.
  static HSTREAM startListening(const char* name) {
    listenChoose(name);
    EXPECT_TRUE(BASS_Init(-1, 44100, 0, nullptr));
    const HSTREAM stream = BASS_StreamCreateFile(FALSE, "no such file.ogg", 0, 0, 0);
    BASS_Start();
    BASS_StreamPlay(stream, FALSE, BASS_SAMPLE_LOOP);
    return stream;
  }

  // How long a wait for what the sound server passes on may take: only a
  // hang takes longer (a busy machine makes the server late, not wrong).
  static constexpr double hangSeconds = 30.0;
  // Fetches spectra for up to `seconds` until `done` holds for one.
  template <class Done>
  static bool fetchUntil(HSTREAM stream, double seconds, Done done) {
    const int64_t until = nani_sdl::nowNs() + static_cast<int64_t>(seconds * 1e9);
    while (nani_sdl::nowNs() < until) {
      if (BASS_ChannelGetData(stream, spectrum, BASS_DATA_FFT2048) == 4096 && done()) return true;
      SDL_Delay(2);
    }
    return false;
  }

  static int peakBin() { return static_cast<int>(std::max_element(spectrum, spectrum + 1024) - spectrum); }

  static float spectrum[1024];
};
float Listen::spectrum[1024];

std::string listed() {
  FILE* out = std::tmpfile();
  EXPECT_TRUE(listenListInputs(out));
  std::string text(4096, '\0');
  std::rewind(out);
  text.resize(std::fread(&text[0], 1, text.size(), out));
  std::fclose(out);
  return text;
}

TEST_F(Listen, ListMarksTheDefaultOutputsMonitor) {
  EXPECT_NE(listed().find("* Monitor of nani_test\n"), std::string::npos) << listed();
}

TEST_F(Listen, DefaultFollowsTheOutputAndPeaksAtTheTone) {
  // Bins 12 and 500 are the two the picture reads; 100 lies between. At the
  // input's own rate (48 kHz), each sine sits on its bin's centre: A / 2 there.
  const HSTREAM stream = startListening(nullptr);
  ASSERT_NE(stream, 0u) << listenStatus();
  EXPECT_STREQ(listenStatus(), "Listening to Monitor of nani_test");
  for (int bin : {12, 100, 500}) {
    tone.bin.store(bin);
    const bool peaked = fetchUntil(stream, hangSeconds, [&] { return peakBin() == bin && spectrum[bin] > 0.2f; });
    EXPECT_TRUE(peaked) << "bin " << bin << ": peak at " << peakBin() << " of " << spectrum[peakBin()];
    if (!peaked) continue;
    std::printf("bin %d: seen %.1f ms after the sine was handed to the output\n", bin,
                (nani_sdl::nowNs() - tone.startedNs.load()) / 1e6);
    // Once the whole window holds the sine, and the sound server kept pace,
    // its level is exact: A / 2 at the bin, A / 4 beside it, nothing further.
    const bool exact = fetchUntil(stream, hangSeconds, [&] {
      return std::fabs(spectrum[bin] - 0.25f) < 0.01f && std::fabs(spectrum[bin - 1] - 0.125f) < 0.01f &&
             std::fabs(spectrum[bin + 1] - 0.125f) < 0.01f && spectrum[bin + 5] < 0.005f;
    });
    EXPECT_TRUE(exact) << "bin " << bin << ": " << spectrum[bin - 1] << " " << spectrum[bin] << " " << spectrum[bin + 1]
                       << " ... " << spectrum[bin + 5];
  }
  // Silence again: the spectrum falls back to (nearly) nothing.
  tone.bin.store(0);
  EXPECT_TRUE(fetchUntil(stream, hangSeconds, [] { return spectrum[peakBin()] < 1e-3f; }))
      << "still " << spectrum[peakBin()] << " at bin " << peakBin();
}

TEST_F(Listen, NamedByAPartOfItsName) {
  const HSTREAM stream = startListening("MONITOR of nani");
  ASSERT_NE(stream, 0u) << listenStatus();
  tone.bin.store(300);
  EXPECT_TRUE(fetchUntil(stream, hangSeconds, [] { return peakBin() == 300; }));
}

TEST_F(Listen, AMissingInputIsNamedWithTheReasonAndTheShowStaysSilent) {
  const HSTREAM stream = startListening("no such input");
  EXPECT_EQ(stream, 0u);
  EXPECT_STREQ(listenStatus(), "Cannot listen to \"no such input\": no such input (see --list-inputs)");
  spectrum[7] = 1.0f;
  EXPECT_EQ(BASS_ChannelGetData(stream, spectrum, BASS_DATA_FFT2048), BASS_DATA_FAILED);
  EXPECT_EQ(spectrum[7], 1.0f) << "a failed fetch leaves the spectrum as it was";
}

TEST_F(Listen, NothingIsPlayedAndSoundOffChangesNothing) {
  const HSTREAM stream = startListening(nullptr);
  ASSERT_NE(stream, 0u);
  EXPECT_TRUE(BASS_SetVolume(0));
  tone.bin.store(200);
  EXPECT_TRUE(fetchUntil(stream, hangSeconds, [] { return peakBin() == 200 && spectrum[200] > 0.2f; }))
      << "volume 0 muted the analysis: " << spectrum[200];
  // Only the test's own output plays into the sink.
  FILE* inputs = popen("pactl list short sink-inputs | wc -l", "r");
  int count = -1;
  ASSERT_EQ(std::fscanf(inputs, "%d", &count), 1);
  pclose(inputs);
  EXPECT_EQ(count, 1);
}

// Last, and alone in its process: it stops the server.
TEST_F(Listen, ServerStoppedMidShowGoesOnSilent) {
  const char* pid = std::getenv("NANI_PULSE_PID");
  ASSERT_NE(pid, nullptr);
  const HSTREAM stream = startListening(nullptr);
  ASSERT_NE(stream, 0u);
  tone.bin.store(100);
  ASSERT_TRUE(fetchUntil(stream, hangSeconds, [] { return peakBin() == 100; }));
  ASSERT_EQ(kill(static_cast<pid_t>(std::atoi(pid)), SIGKILL), 0);
  EXPECT_TRUE(fetchUntil(stream, hangSeconds, [] { return spectrum[peakBin()] == 0.0f; }))
      << "still " << spectrum[peakBin()] << " at bin " << peakBin();
  // And it stays so, frame after frame.
  for (int i = 0; i < 50; ++i) {
    ASSERT_EQ(BASS_ChannelGetData(stream, spectrum, BASS_DATA_FFT2048), 4096u);
    ASSERT_EQ(spectrum[peakBin()], 0.0f);
    SDL_Delay(10);
  }
}

}  // namespace
