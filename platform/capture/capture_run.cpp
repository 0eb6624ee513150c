/*
 * Holds the state of the one run and the calls that set it up and report on it. captureConfigure
 * resets everything, names the music and puts the clock at frame zero before the show starts.
 * Failures are recorded once through captureFail and raised through captureThrowFailure, and
 * captureFailure picks up any problem with the music each time it is asked.
 */
#include "capture_run.h"

#include <cstdarg>
#include <cstdio>

#include "audio_front.h"
#include "audio_output_clock.h"
#include "audio_stream.h"
#include "bass.h"
#include "ptc.h"

CaptureRun captureRun;

void captureConfigure(const CaptureConfig& config) {
  captureRun = CaptureRun{};
  captureRun.config = config;
  if (captureRun.config.fps < 1) captureRun.config.fps = 1;
  // A rate below 1 falls back to the video's rate, so fps 30 with rate 0 runs the show at 30
  // frames a second.
  if (captureRun.config.rate < 1) captureRun.config.rate = captureRun.config.fps;
  // A run that left by the display-failure way out never freed its audio.
  BASS_Free();
  audioFrontNameMusic(captureRun.config.musicPath);
  audioClockAtFrame(0, captureRun.config.rate);
}

const char* captureFailure() {
  // The music may have failed to open, or to decode, since.
  audioStreamCheck();
  return captureRun.failure[0] ? captureRun.failure : nullptr;
}
bool captureCompleted() { return captureRun.completed; }
int64_t captureFramesPresented() { return captureRun.videoFrames; }

void captureFail(const char* format, ...) {
  if (captureRun.failure[0]) return;
  va_list args;
  va_start(args, format);
  vsnprintf(captureRun.failure, sizeof captureRun.failure, format, args);
  va_end(args);
  // A format that prints nothing still leaves a non-empty failure, since an empty one reads as no
  // failure at all.
  if (!captureRun.failure[0]) snprintf(captureRun.failure, sizeof captureRun.failure, "capture failed");
}

void captureThrowFailure() {
  if (!captureRun.failure[0]) captureFail("capture failed");
  throw ptc::DynamicError(captureRun.failure);
}

bool captureStopRequested() {
  const volatile sig_atomic_t* stop = captureRun.config.stop;
  return stop && *stop;
}
