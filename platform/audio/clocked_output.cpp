// Nothing is played: every call but the clock and the music file is empty.
#include "clocked_output.h"

#include <cstdio>

#include "audio_output.h"

namespace {
// The rate from the last audioOutputOpen, zero before it; audioOutputHeard needs it.
int outputRate = 0;
}  // namespace

bool audioOutputOpen(int rate, AudioOutputInfo* info) {
  outputRate = rate;
  *info = AudioOutputInfo{rate, 0, false, true};
  return true;
}

void audioOutputClose() {}
void audioOutputRun(bool) {}
void audioOutputLock() {}
void audioOutputUnlock() {}
void audioOutputRestart() {}

// The argument is ignored; the frame comes from the program's clock, e.g. tick 1500 at 1000 per
// second and rate 48000 gives frame 72000.
uint64_t audioOutputHeard(uint64_t) {
  const ClockReading now = clockedOutputClock.now();
  return audioClockFrame(now.tick, now.perSecond, outputRate);
}

// Nothing is copied or converted: `local` gets the path as given, cut to `size`.
bool audioOutputMusicFile(const char* path, bool, char* local, int size) {
  std::snprintf(local, static_cast<size_t>(size), "%s", path);
  return true;
}

void audioOutputMusicFailed(const char* path, AudioProblem problem, const char* reason) {
  if (clockedOutputClock.musicFailed) clockedOutputClock.musicFailed(path, problem, reason);
}

void audioOutputSpectrum(const float*, int) {}
