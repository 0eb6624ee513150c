// The screen with no screen, for the display front end (display_output.h):
// a present is where a show frame leaves the show. It writes the picture as
// each video frame that holds it (none, once or more, as the video's rate and
// the show's meet), then moves the clock on by one show frame, and after the
// last video frame of a limited run the next poll hands the show an Escape
// press, so the driver leaves by its ordinary Escape way out and closes the
// console, which is what completes the output.
//
// Implemented: every frame presented once, as soon as made (no screen to
// pace), on a clock of show frames; the output thrown away when the console
// goes away open. Not implemented: key presses (nobody types), a window.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "audio_output_clock.h"
#include "audio_stream.h"
#include "capture_run.h"
#include "capture_sink.h"
#include "display_output.h"
#include "ptc.h"

namespace {

constexpr int keyEscape = 27;

struct Recording {
  int width = 0, height = 0;
  bool escapeDue = false;   // the last planned video frame is written
  bool escapeSent = false;  // and the show was handed its Escape
};
Recording recording;

}  // namespace

void ptc::DynamicError::report() const {
  // The tool reports the run's failure itself, once, after the show has
  // returned; an error raised elsewhere becomes that failure.
  captureFail("%s", text);
}

void displayOutputOpen(const DisplayRequest& request, DisplayOpened* opened) {
  // A failure recorded before the display (the music could not be opened)
  // stops the run here, before anything is drawn.
  if (captureFailure()) captureThrowFailure();
  // The video carries the music; other outputs are pictures only.
  const std::vector<std::string> music = audioStreamFiles();
  if (captureRun.config.output == CaptureOutput::video && music.empty()) {
    captureFail("no music track is open");
    captureThrowFailure();
  }
  recording = Recording{};
  recording.width = request.width;
  recording.height = request.height;
  if (!captureSinkOpen(captureRun.config, music, request.width, request.height)) captureThrowFailure();
  opened->refreshHz = 0;
  opened->syncOffered = false;
  opened->keysCanCome = false;
  opened->everyFrame = true;
  opened->presenter = "capture";
}

bool displayOutputSync(bool) { return false; }

void displayOutputPresent(const DisplayPicture& picture, const ViewRect&) {
  if (captureStopRequested()) {
    captureFail("interrupted");
    captureThrowFailure();
  }
  // The music analysis may have failed while this frame was made.
  if (captureFailure()) captureThrowFailure();
  const CaptureConfig& config = captureRun.config;
  const int64_t showFrame = captureRun.presented;
  int64_t until = captureFirstVideoFrameOf(showFrame + 1, config.fps, config.rate);
  if (config.frameLimit > 0 && until > config.frameLimit) until = config.frameLimit;
  for (int64_t video = captureRun.videoFrames; video < until && picture.pixels; ++video) {
    if (!captureSinkWrite(picture.pixels, video)) captureThrowFailure();
    captureRun.videoFrames = video + 1;
    if (config.onFrame)
      config.onFrame(config.user, video, static_cast<int32_t>(captureFrameMs(showFrame, config.rate)), picture.pixels,
                     recording.width, recording.height);
  }
  captureRun.presented = showFrame + 1;
  audioClockAtFrame(captureRun.presented, config.rate);
  if (config.frameLimit > 0 && captureRun.videoFrames == config.frameLimit) recording.escapeDue = true;
}

void displayOutputPoll(KeyRing* keys, int* areaWidth, int* areaHeight) {
  // Nobody types during a capture: the only key is the one the run sends.
  if (recording.escapeDue && !recording.escapeSent) recording.escapeSent = keys->push(keyEscape);
  *areaWidth = recording.width;
  *areaHeight = recording.height;
}

void displayOutputClose(bool asked) {
  // Any way out but the show's own close leaves the output unfinished:
  // throw it away.
  if (!asked) {
    captureSinkAbort();
    return;
  }
  if (captureRun.config.plannedFrames > 0 && captureRun.videoFrames != captureRun.config.plannedFrames) {
    captureFail("the show ended after %lld frames where %lld were planned",
                static_cast<long long>(captureRun.videoFrames),
                static_cast<long long>(captureRun.config.plannedFrames));
    captureSinkAbort();
    captureThrowFailure();
  }
  if (!captureSinkFinish()) captureThrowFailure();
  captureRun.completed = true;
}

// The show's own time: show frame n at n / rate s.
int64_t displayOutputNow() {
  const int rate = captureRun.config.rate > 0 ? captureRun.config.rate : 60;
  return captureRun.presented * 1000000000 / rate;
}

void displayOutputSleepUntil(int64_t) {}
