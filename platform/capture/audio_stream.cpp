// The sound output of a recording: nothing is heard, only a clock. The
// sample being heard when show frame n is made is n * rate / show rate,
// exactly, so the front end (platform/audio) analyses the 2048 frames a
// listener would just have heard then, as the live show analyses what its
// device is playing.
#include "audio_stream.h"

#include <cstdio>

#include "audio_front.h"
#include "audio_output.h"
#include "capture_run.h"

namespace {
int outputRate = 0;
}  // namespace

const char* audioStreamPath() {
  const AudioMusic* music = audioFrontMusic();
  return music->path[0] && music->problem == AudioProblem::none && music->seconds > 0 ? music->path : nullptr;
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
  const uint64_t frame = static_cast<uint64_t>(captureRun.presented);
  return frame * static_cast<uint64_t>(outputRate) / static_cast<uint64_t>(captureRun.config.rate);
}

bool audioOutputMusicFile(const char* path, bool, char* local, int size) {
  snprintf(local, static_cast<size_t>(size), "%s", path);
  return true;
}

void audioOutputMusicFailed(const char* path, const AudioFailure& failure) {
  char message[4096 + 512];
  audioProblemMessage(path, failure, message, sizeof message);
  captureFail("%s", message);
}

void audioOutputSpectrum(const float*, int) {}
