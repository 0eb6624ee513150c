// The sound of a recording: nothing is heard, only a clock
// (audio_output_clock.h) that the display moves on frame by frame.
#include "audio_stream.h"

#include "audio_front.h"
#include "capture_run.h"

const char* audioStreamPath() {
  const AudioMusic* music = audioFrontMusic();
  return music->path[0] && music->problem == AudioProblem::none && music->seconds > 0 ? music->path : nullptr;
}

void audioStreamCheck() {
  const AudioMusic* music = audioFrontMusic();
  if (music->problem == AudioProblem::none) return;
  char message[sizeof music->path + 512];
  audioProblemMessage(music->path, music->failure, message, sizeof message);
  captureFail("%s", message);
}
