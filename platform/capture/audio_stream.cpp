// The sound output of a recording is only a clock (clocked_output.h): the
// show frame being made, at the recording's frame rate.
#include "audio_stream.h"

#include "audio_front.h"
#include "capture_run.h"
#include "clocked_output.h"

namespace {

ClockReading presentedFrame() {
  return {static_cast<uint64_t>(captureRun.presented), static_cast<uint64_t>(captureRun.config.rate)};
}

void musicFailed(const char* path, AudioProblem problem, const char* reason) {
  if (problem == AudioProblem::unplayable)
    captureFail("cannot play music '%s': %s", path, reason);
  else
    captureFail("cannot open music '%s': %s", path, reason);
}

}  // namespace

const ClockedOutput clockedOutputClock = {presentedFrame, musicFailed};

const char* audioStreamPath() {
  const AudioMusic* music = audioFrontMusic();
  return music->path[0] && music->problem == AudioProblem::none && music->seconds > 0 ? music->path : nullptr;
}
