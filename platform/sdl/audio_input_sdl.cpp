// Inputs on SDL: capture devices, which with PulseAudio and PipeWire include
// the monitors of the outputs when SDL is asked to list them. Opened at the
// device's own rate as float stereo; SDL's capture thread pushes each block
// into the history (input_history.h) under the device's lock, and a reader
// copies it under the same lock.
#include "audio_input.h"

#include <SDL.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "audio_format.h"
#include "bounded_call.h"
#include "input_history.h"
#include "input_pick.h"
#include "sdl_internal.h"

namespace {

// More inputs than this are not offered; a desktop has a handful.
constexpr int maxInputs = 64;
// Frames per capture block: about 5 ms at 48 kHz, so the newest sound
// reaches the analysis soon after it was made.
constexpr int blockFrames = 256;
// How long a sound server may take to answer (audio_output_sdl.cpp's).
constexpr int startDeadlineMs = 3000;
constexpr int closeDeadlineMs = 1500;

struct Inputs {
  const char* names[maxInputs];
  int count;
};

Inputs listInputs() {
  Inputs inputs{};
  const int n = SDL_GetNumAudioDevices(1);
  for (int i = 0; i < n && inputs.count < maxInputs; ++i) {
    const char* name = SDL_GetAudioDeviceName(i, 1);
    if (name) inputs.names[inputs.count++] = name;
  }
  return inputs;
}

// The default output's name, to be freed with SDL_free; nullptr when the
// audio driver does not say.
char* defaultOutputName() {
  char* name = nullptr;
  SDL_AudioSpec spec;
  if (SDL_GetDefaultAudioInfo(&name, &spec, 0) != 0) return nullptr;
  return name;
}

// The history's clock.
uint32_t nowMs() { return static_cast<uint32_t>(nani_sdl::nowNs() / 1'000'000); }

InputPick pick(const Inputs& inputs, const char* name) {
  if (name) return inputPickNamed(inputs.names, inputs.count, name);
  char* output = defaultOutputName();
  const InputPick p = inputPickMonitor(inputs.names, inputs.count, output);
  SDL_free(output);
  return p;
}

}  // namespace

struct AudioInput {
  SDL_AudioDeviceID device;
  char name[256];
  InputHistory history;  // under the device's lock
  // Reader's side.
  bool lost;
  InputHistory copy;
};

static void SDLCALL takeBlock(void* user, Uint8* bytes, int length) {
  AudioInput* in = static_cast<AudioInput*>(user);
  const int frames = length / static_cast<int>(2 * sizeof(float));
  inputHistoryPush(&in->history, reinterpret_cast<const float*>(bytes), frames, nowMs());
}

bool audioInputChosenHere() { return false; }

bool audioInputStart(char* why, size_t whySize) {
  // Read when the driver enumerates, so before it starts.
  SDL_SetHint(SDL_HINT_AUDIO_INCLUDE_MONITORS, "1");
  if (boundedCallLeftBehind()) {
    std::snprintf(why, whySize, "the sound server does not answer");
    return false;
  }
  struct Starting {
    bool started = false;
    char error[256] = "";
  };
  auto starting = std::make_shared<Starting>();
  const bool answered = boundedCall(
      [starting] {
        starting->started = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
        if (!starting->started) std::snprintf(starting->error, sizeof starting->error, "%s", SDL_GetError());
      },
      nullptr, startDeadlineMs);
  if (!answered) {
    std::snprintf(why, whySize, "the sound server did not answer within %d s", startDeadlineMs / 1000);
    return false;
  }
  if (starting->started) return true;
  std::snprintf(why, whySize, "%s", starting->error);
  return false;
}

// SDL's clean-up would close again a device left behind, and wait as long.
void audioInputStop() {
  if (!boundedCallLeftBehind()) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

AudioInput* audioInputOpen(const char* name, char* why, size_t whySize) {
  const Inputs inputs = listInputs();
  const InputPick p = pick(inputs, name);
  if (p.index < 0) {
    std::snprintf(why, whySize, "%s", p.why);
    return nullptr;
  }
  AudioInput* in = new (std::nothrow) AudioInput{};
  if (!in) {
    std::snprintf(why, whySize, "out of memory");
    return nullptr;
  }
  std::snprintf(in->name, sizeof in->name, "%s", inputs.names[p.index]);
  SDL_AudioSpec own{};
  const bool known = SDL_GetAudioDeviceSpec(p.index, 1, &own) == 0 && own.freq > 0;
  SDL_AudioSpec want{}, have{};
  want.freq = known ? own.freq : 48000;
  want.format = AUDIO_F32SYS;
  want.channels = 2;
  want.samples = blockFrames;
  want.callback = takeBlock;
  want.userdata = in;
  inputHistoryClear(&in->history, nowMs());
  // The device's own rate is kept, so the analysis sees the last samples
  // exactly as they came. SDL mixes other channel counts to stereo.
  in->device = SDL_OpenAudioDevice(in->name, 1, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
  if (!in->device) {
    std::snprintf(why, whySize, "%s", SDL_GetError());
    delete in;
    return nullptr;
  }
  return in;
}

void audioInputClose(AudioInput* in) {
  if (!in) return;
  // The callback writes into `in`: left behind, it is not freed.
  const SDL_AudioDeviceID device = in->device;
  if (boundedCall([device] { SDL_CloseAudioDevice(device); }, nullptr, closeDeadlineMs)) delete in;
}

void audioInputRun(AudioInput* in, bool run) {
  if (run) {
    SDL_LockAudioDevice(in->device);
    inputHistoryWake(&in->history, nowMs());
    SDL_UnlockAudioDevice(in->device);
  }
  SDL_PauseAudioDevice(in->device, run ? 0 : 1);
}

const char* audioInputName(const AudioInput* in) { return in->name; }

bool audioInputWindow(AudioInput* in, float* mono) {
  if (!in->lost && SDL_GetAudioDeviceStatus(in->device) == SDL_AUDIO_STOPPED) in->lost = true;
  if (in->lost) {
    std::memset(mono, 0, sizeof(float) * audioFftSize);
    return false;
  }
  SDL_LockAudioDevice(in->device);
  in->copy = in->history;
  SDL_UnlockAudioDevice(in->device);
  inputHistoryWindow(&in->copy, nowMs(), mono);
  return true;
}

bool audioInputList(FILE* out) {
  const Inputs inputs = listInputs();
  char* output = defaultOutputName();
  const InputPick monitor = inputPickMonitor(inputs.names, inputs.count, output);
  SDL_free(output);
  for (int i = 0; i < inputs.count; ++i) std::fprintf(out, "%s%s\n", i == monitor.index ? "* " : "  ", inputs.names[i]);
  return inputs.count > 0;
}
