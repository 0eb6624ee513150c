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

std::vector<std::string> audioStreamFiles() {
  const AudioMusic* music = audioFrontMusic();
  std::vector<std::string> files;
  if (!music->path[0] || music->problem != AudioProblem::none || music->seconds <= 0) return files;
  for (int i = 0; i < audioFrontMusicFiles(); ++i) files.emplace_back(audioFrontMusicFile(i));
  return files;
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

void audioOutputMusicFailed(const char* path, AudioProblem problem, const char* reason, bool skipped) {
  if (skipped)
    fprintf(stderr, "nani-capture: left out '%s': %s\n", path, reason);
  else if (problem == AudioProblem::unplayable)
    captureFail("cannot play music '%s': %s", path, reason);
  else
    captureFail("cannot open music '%s': %s", path, reason);
}

void audioOutputSpectrum(const float*, int) {}
