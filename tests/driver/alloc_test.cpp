// The frame loop allocates nothing: every operator new and every malloc of the
// process is counted while the show runs on the recording platform, which
// itself never allocates.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "alloc_counter.h"
#include "driver.h"
#include "effect/random.h"
#include "double.h"

namespace {

constexpr int frames = 600;

void startCountingAfterFirstFrame(const uint32_t*, int, int, int frame) {
  if (frame == 0) alloc_counter_start();
}

// A run that goes through every per-frame path: the automatic advance, keys
// that step the mode up and down, an unknown key, failed fetches, a clock
// restart, and then the Escape exit.
RecordScript busyShow() {
  RecordScript s;
  s.commandCount = 2;
  s.commands[0] = 1002;  // loop
  s.commands[1] = IDOK;
  s.clockCount = 1;
  s.clock[0] = 1000;
  s.clockStep = 2000;
  s.spectrumCount = 6;
  const RecordSpectrum spectra[] = {{100.0f, 0.5f, false},   {0.5f, 0.5f, false}, {0, 0, true},
                                    {0.1f, 0.00005f, false}, {0, 0, true},        {0.02f, 0.3f, false}};
  for (int i = 0; i < 6; ++i) s.spectra[i] = spectra[i];
  const RecordKey keys[] = {{10, 85}, {10, 85}, {20, 73}, {21, 73}, {22, 73}, {30, 65}, {40, 85}, {frames - 1, 27}};
  s.keyCount = 8;
  for (int i = 0; i < 8; ++i) s.keys[i] = keys[i];
  s.onUnlock = startCountingAfterFirstFrame;
  return s;
}

int runCounted(const RecordScript& script, bool fromTheStart) {
  recordStart(script);
  setRandomState(randomStartState);
  memset(spectrumFrame, 0, sizeof spectrumFrame);
  alloc_counter_reset();
  if (fromTheStart) alloc_counter_start();
  const int status = WinMain(nullptr, nullptr, nullptr, 0);
  alloc_counter_stop();
  return status;
}

TEST(Allocation, TheCountersSeeAllocations) {
  alloc_counter_reset();
  alloc_counter_start();
  static int* volatile kept;
  kept = new int(1);
  char* copy = strdup("x");  // allocated inside the C library
  alloc_counter_stop();
  delete kept;
  free(copy);
  EXPECT_EQ(alloc_counter_news(), 1);
  EXPECT_EQ(alloc_counter_mallocs(), 1);
}

TEST(Allocation, NoFrameAllocates) {
  EXPECT_EQ(runCounted(busyShow(), false), 0);
  EXPECT_EQ(recordFrames(), frames);
  EXPECT_FALSE(recordLogOverflowed());
  EXPECT_NE(strstr(recordLog(), "BASS_Free"), nullptr);
  int clockReads = 0;
  for (const char* p = recordLog(); (p = strstr(p, "timeGetTime=")); ++p) ++clockReads;
  EXPECT_EQ(clockReads, 1 + frames + 1);  // the start, every frame, one restart
  std::printf("allocations over %d frames and the Escape exit: %ld new, %ld malloc\n", frames - 1, alloc_counter_news(),
              alloc_counter_mallocs());
  EXPECT_EQ(alloc_counter_news(), 0);
  EXPECT_EQ(alloc_counter_mallocs(), 0);
}

TEST(Allocation, NeitherDoesTheStartUp) {
  EXPECT_EQ(runCounted(busyShow(), true), 0);
  std::printf("allocations over the whole run: %ld new, %ld malloc\n", alloc_counter_news(), alloc_counter_mallocs());
  EXPECT_EQ(alloc_counter_news(), 0);
  EXPECT_EQ(alloc_counter_mallocs(), 0);
}

}  // namespace
