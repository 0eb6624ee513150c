/*
 * Implements audio_output.h as a clock alone: open records the rate and reports a clocked output
 * holding nothing, run, lock and restart do nothing, and the heard frame follows the show frame
 * set by audioClockAtFrame.
 */
#include "audio_output_clock.h"

#include <cstdio>

#include "audio_output.h"
#include "win.h"

namespace {
int outputRate = 0;
int64_t showFrame = 0;
int showRate = 60;
}  // namespace

void audioClockAtFrame(int64_t frame, int framesPerSecond) {
  showFrame = frame;
  showRate = framesPerSecond;
}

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
uint64_t audioOutputHeard(uint64_t) {
  // Show frame 120 at 60 frames a second and an output rate of 48000 give 120 * 48000 / 60 =
  // 96000.
  return audioClockFrame(static_cast<uint64_t>(showFrame), static_cast<uint64_t>(showRate), outputRate);
}
bool audioOutputMusicFile(const char* path, bool, char* local, int size) {
  std::snprintf(local, static_cast<size_t>(size), "%s", path);
  return true;
}
void audioOutputMusicFailed(const char*, const AudioFailure&) {}
void audioOutputSpectrum(const float*, int) {}
#ifndef _WIN32
DWORD timeGetTime() { return static_cast<DWORD>(showFrame * 1000 / showRate); }
#endif
