// The sound output of the desktop show: one SDL2 device, whose callback asks
// the audio front end (platform/audio) for each block. SDL2 tells nothing of
// a device's position, so the frame being heard is estimated from when the
// callback last ran (play_position.h), and from what a sound server behind
// SDL says it holds beyond that (server_latency.h).
#include <SDL.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>

#include "audio_output.h"
#include "audio_front.h"
#include "bounded_call.h"
#include "play_position.h"
#include "server_latency.h"
#include "sdl_internal.h"
#include "show_stats.h"

namespace {

// How long a sound server may take to answer: a working one answers in
// milliseconds, even on a busy machine; one that does not is left behind.
constexpr int openDeadlineMs = 3000;
constexpr int closeDeadlineMs = 1500;

struct Output {
  SDL_AudioDeviceID device = 0;
  int rate = 0;
  int blockFrames = 0;  // what one callback hands over
  // Under the device lock: frames rendered since the last restart, and when
  // the callback last handed some over.
  uint64_t rendered = 0;
  int64_t lastCallbackNs = 0;
  // The show's thread only: the server's reports, the last of them taken
  // in, and what they say it holds beyond the estimate (worked out once a
  // report, not at every position asked).
  ServerShare server{};
  uint64_t serverSerial = 0;
  int64_t serverFrames = 0;
};

Output out;
// Set once the device is being closed: a close left behind at its deadline
// may let the callback run once more while the front end is freed.
std::atomic<bool> closing{false};

void SDLCALL fillDevice(void*, Uint8* bytes, int length) {
  if (closing.load()) {
    std::memset(bytes, 0, static_cast<size_t>(length));
    return;
  }
  const int frames = length / static_cast<int>(2 * sizeof(float));
  const bool music = audioFrontRender(reinterpret_cast<float*>(bytes), frames) > 0;
  const int64_t now = nani_sdl::nowNs();
  if (music) {
    out.rendered += static_cast<uint64_t>(frames);
    out.lastCallbackNs = now;
  }
  // Silence fills the server's buffers as music does.
  serverLatencyCallbackRan(now);
}

}  // namespace

// What the opening thread made; shared, as that thread may outlive the wait.
struct Opening {
  bool started = false;
  SDL_AudioDeviceID device = 0;
  SDL_AudioSpec have{};
  char error[256] = "";
};

bool audioOutputOpen(int rate, AudioOutputInfo* info) {
  if (out.device || boundedCallLeftBehind()) return false;
  SDL_AudioSpec want{};
  want.freq = rate;
  want.format = AUDIO_F32SYS;
  want.channels = 2;
  want.samples = 1024;
  want.callback = fillDevice;
  auto opening = std::make_shared<Opening>();
  const bool answered = boundedCall(
      [opening, want] {
        // SDL's error text is its thread's own.
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
          std::snprintf(opening->error, sizeof opening->error, "%s", SDL_GetError());
          return;
        }
        opening->started = true;
        // No changes allowed: SDL converts to whatever the hardware takes,
        // so the callback always sees float stereo at the asked rate.
        opening->device = SDL_OpenAudioDevice(nullptr, 0, &want, &opening->have, 0);
        if (!opening->device) std::snprintf(opening->error, sizeof opening->error, "%s", SDL_GetError());
      },
      // Answered after all, too late: the device opened (paused, so its
      // callback never ran) is closed again.
      [opening] {
        if (opening->device) SDL_CloseAudioDevice(opening->device);
      },
      openDeadlineMs);
  if (!answered) {
    std::fprintf(stderr,
                 "nani: no audio output device (the sound server did not answer within %d s): the music drives "
                 "the picture in silence\n",
                 openDeadlineMs / 1000);
    return false;
  }
  if (!opening->device) {
    std::fprintf(stderr, "nani: no audio output device (%s): the music drives the picture in silence\n",
                 opening->error);
    if (opening->started) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  closing.store(false);
  out.device = opening->device;
  const SDL_AudioSpec have = opening->have;
  out.rate = have.freq;
  out.blockFrames = have.samples;
  out.rendered = 0;
  out.lastCallbackNs = nani_sdl::nowNs();
  out.server = ServerShare{};
  out.serverSerial = 0;
  out.serverFrames = 0;
  serverLatencyStart(SDL_GetCurrentAudioDriver());
  // The device's block, and room for what a sound server holds behind it:
  // tens of milliseconds of its own, a Bluetooth speaker 150-250, a network
  // speaker a second or two.
  *info = AudioOutputInfo{rate, out.blockFrames + 2 * rate, true, false};
  return true;
}

void audioOutputClose() {
  if (!out.device) return;
  // From here the callback hands out silence and touches nothing of the
  // front end's, which is freed next.
  SDL_LockAudioDevice(out.device);
  closing.store(true);
  SDL_UnlockAudioDevice(out.device);
  const SDL_AudioDeviceID device = out.device;
  out.device = 0;
  // Closing waits for the server to take the stream back; one that does not
  // answer is left behind, and SDL's own clean-up, which would wait on it
  // again, is not started.
  const bool closed = boundedCall([device] { SDL_CloseAudioDevice(device); }, nullptr, closeDeadlineMs);
  serverLatencyStop();
  if (closed && !boundedCallLeftBehind()) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void audioOutputRun(bool run) { SDL_PauseAudioDevice(out.device, run ? 0 : 1); }
void audioOutputLock() { SDL_LockAudioDevice(out.device); }
void audioOutputUnlock() { SDL_UnlockAudioDevice(out.device); }

uint64_t audioOutputHeard(uint64_t) {
  ServerLatencySample report{};
  if (serverLatencyLatest(&report) && report.serial != out.serverSerial) {
    out.serverSerial = report.serial;
    serverShareAdd(&out.server, report.latencyNs, report.sinceCallbackNs, out.blockFrames, out.rate);
    out.serverFrames = serverShareFrames(&out.server);
  }
  const uint64_t heard =
      playPositionEstimate(out.rendered, out.blockFrames, nani_sdl::nowNs() - out.lastCallbackNs, out.rate);
  return playPositionBehind(heard, out.serverFrames, out.rendered);
}

void audioOutputRestart() {
  out.rendered = 0;
  out.lastCallbackNs = nani_sdl::nowNs();
}

bool audioOutputMusicFile(const char* path, bool, char* local, int size) {
  std::snprintf(local, static_cast<size_t>(size), "%s", path);
  return true;
}

void audioOutputMusicFailed(const char* path, const AudioFailure& failure) {
  char message[4096 + 512];
  audioProblemMessage(path, failure, message, sizeof message);
  std::fprintf(stderr, "nani: %s; the show will run silent\n", message);
}

void audioOutputSpectrum(const float* magnitudes, int count) {
  showStatsSawSpectrum(magnitudes, count);
  // The stats line's output-delay: what the picture waits for its sound.
  PlayPositionReport at{};
  if (audioFrontLastFetch(&at) && at.fromOutput) showStatsSawOutputDelay(at.pictureWait, at.rate);
}
