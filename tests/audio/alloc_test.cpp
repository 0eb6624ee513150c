// Playing and fetching the spectrum allocate nothing: not the caller's fetch,
// not the output callback, not the decoder while it loops the track. Every
// heap call of the process is counted through glibc's malloc replacement hook.
#include <gtest/gtest.h>
#include <SDL.h>

#include <cstdio>
#include <cstdlib>

#include "alloc_counter.h"
#include "bass.h"
#include "test_tracks.h"

namespace {

TEST(AudioAllocations, NoneWhileTheTrackLoopsAndTheSpectrumIsFetched) {
  SDL_setenv("SDL_AUDIODRIVER", "dummy", 1);
  // A 0.1 s track, so the decoder wraps to the start many times meanwhile.
  const std::string path = audioTestToneFile("alloc.ogg", 4410, audioTestBinHz(12), audioTestBinHz(500), 0.5);
  ASSERT_FALSE(path.empty());
  ASSERT_TRUE(BASS_Init(-1, 44100, 0, nullptr));
  const HSTREAM stream = BASS_StreamCreateFile(0, path.c_str(), 0, 0, 0);
  ASSERT_NE(stream, 0u);
  ASSERT_TRUE(BASS_StreamPlay(stream, 0, BASS_SAMPLE_LOOP));
  static float spectrum[1024];
  // Let the decoder and the output settle into their steady state first.
  SDL_Delay(300);

  // The hook is live: one allocation made on purpose is seen.
  void* (*volatile allocate)(size_t) = malloc;
  alloc_counter_reset();
  alloc_counter_start();
  void* probe = allocate(16);
  alloc_counter_stop();
  free(probe);
  ASSERT_EQ(alloc_counter_total(), 1);
  alloc_counter_reset();

  const int fetches = 300;
  int succeeded = 0;
  float peak12 = 0;
  alloc_counter_start();
  for (int i = 0; i < fetches; ++i) {
    if (BASS_ChannelGetData(stream, spectrum, BASS_DATA_FFT2048) == 4096) ++succeeded;
    if (spectrum[12] > peak12) peak12 = spectrum[12];
    SDL_Delay(2);
  }
  alloc_counter_stop();

  EXPECT_EQ(alloc_counter_total(), 0);
  EXPECT_EQ(succeeded, fetches);
  EXPECT_GT(peak12, 0.1f);
  BASS_Free();
  std::remove(path.c_str());
}

}  // namespace
