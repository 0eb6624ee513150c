// The display with no screen: the console's "update" is where a show frame
// leaves the show. It writes the picture as each video frame that holds it
// (none, once or more, as the video's rate and the show's meet), then moves
// the clock on by one show frame, and after the last video frame of a
// limited run it hands the show an Escape press, so the driver leaves by its
// ordinary Escape way out and closes the console, which is what completes
// the output.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "audio_output_clock.h"
#include "audio_stream.h"
#include "capture_run.h"
#include "capture_sink.h"
#include "ptc.h"

namespace {

constexpr int keyEscape = 27;

bool isShowFormat(const ptc::Format& format) {
  return format.bits == 32 && format.r == 0xFF0000 && format.g == 0xFF00 && format.b == 0xFF;
}

}  // namespace

namespace ptc {

struct Console::Impl {
  int width, height;
  bool opened;
  bool escapeWaiting;
  const uint32_t* picture;  // the surface last copied in; it outlives every update
};

struct Surface::Impl {
  int width, height;
  uint32_t* pixels;
};

void DynamicError::report() const {
  // The tool reports the run's failure itself, once, after the show has
  // returned; an error raised elsewhere becomes that failure.
  captureFail("%s", text);
}

Format::Format(int bits_, uint32_t r_, uint32_t g_, uint32_t b_, uint32_t a_)
    : bits(bits_), r(r_), g(g_), b(b_), a(a_) {}
Format::~Format() = default;

Key::Key(int code) : keyCode(code) {}
Key::~Key() = default;

Console::Console() : impl(new Impl{}) {}

Console::~Console() {
  // Any way out but close() leaves the output unfinished: throw it away.
  if (impl->opened) captureSinkAbort();
  delete impl;
}

bool Console::option(const char* text) {
  return strcmp(text, "fullscreen output") == 0 || strcmp(text, "windowed output") == 0 ||
         strcmp(text, "hide cursor") == 0;
}

void Console::open(const char*, int width, int height, const Format& format, int) {
  // A failure recorded before the display (the music could not be opened)
  // stops the run here, before anything is drawn.
  if (captureFailure()) captureThrowFailure();
  if (impl->opened) throw DynamicError("console is already open");
  if (width < 1 || height < 1 || width > 16384 || height > 16384) throw DynamicError("bad console size");
  if (!isShowFormat(format)) throw DynamicError("only 32-bit 0x00RRGGBB pictures can be captured");
  // The video carries the music; other outputs are pictures only.
  if (captureRun.config.output == CaptureOutput::video && !audioStreamPath()) {
    captureFail("no music track is open");
    captureThrowFailure();
  }
  impl->width = width;
  impl->height = height;
  if (!captureSinkOpen(captureRun.config, audioStreamPath(), width, height))
    captureThrowFailure();
  impl->opened = true;
}

void Console::close() {
  if (!impl->opened) return;
  impl->opened = false;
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

int Console::width() const { return impl->width; }
int Console::height() const { return impl->height; }

void Console::update() {
  if (!impl->opened) throw DynamicError("console is not open");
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
  for (int64_t video = captureRun.videoFrames; video < until && impl->picture; ++video) {
    if (!captureSinkWrite(impl->picture, video)) captureThrowFailure();
    captureRun.videoFrames = video + 1;
    if (config.onFrame)
      config.onFrame(config.user, video, static_cast<int32_t>(captureFrameMs(showFrame, config.rate)),
                     impl->picture, impl->width, impl->height);
  }
  captureRun.presented = showFrame + 1;
  audioClockAtFrame(captureRun.presented, config.rate);
  if (config.frameLimit > 0 && captureRun.videoFrames == config.frameLimit) impl->escapeWaiting = true;
}

bool Console::key() { return impl->escapeWaiting; }

Key Console::read() {
  // Nobody types during a capture: the only key is the one the run sends.
  if (!impl->escapeWaiting) throw DynamicError("no key press will ever come");
  impl->escapeWaiting = false;
  return Key(keyEscape);
}

Surface::Surface(int width, int height, const Format& format) : impl(new Impl{}) {
  if (width < 1 || height < 1 || width > 16384 || height > 16384) {
    delete impl;
    throw DynamicError("bad surface size");
  }
  if (!isShowFormat(format)) {
    delete impl;
    throw DynamicError("only 32-bit 0x00RRGGBB surfaces can be captured");
  }
  impl->width = width;
  impl->height = height;
  impl->pixels = static_cast<uint32_t*>(calloc(static_cast<size_t>(width) * height, 4));
  if (!impl->pixels) {
    delete impl;
    throw DynamicError("out of memory for the surface");
  }
}

Surface::~Surface() {
  free(impl->pixels);
  delete impl;
}

void* Surface::lock() { return impl->pixels; }
void Surface::unlock() {}

void Surface::copy(Console& console) {
  if (console.impl->width != impl->width || console.impl->height != impl->height)
    throw DynamicError("surface and console differ in size");
  console.impl->picture = impl->pixels;
}

}  // namespace ptc
