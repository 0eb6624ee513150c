// The input in the browser: the microphone or the tab a visitor chose with
// the page's buttons (site/page.js). The page feeds it to an AnalyserNode of
// an audio context of its own, at the input's rate and connected to nothing
// that plays, and copies the analyser's newest audioFftSize samples (mixed
// to mono by Web Audio, (left + right) / 2) into the program's memory when
// the spectrum is asked for.
#include <emscripten/emscripten.h>

#include <cstring>

#include "audio_format.h"
#include "audio_input.h"

// The bodies of EM_JS are JavaScript, which the C++ formatter would break
// (=== split into == =): left as written.
// clang-format off
EM_JS(int, web_listen_chosen, (), { return Module.web.listenChosen() ? 1 : 0; });
EM_JS(int, web_listen_open, (char* name, int size), {
  var label = Module.web.listenOpen();
  if (label === null) return 0;
  stringToUTF8(label, name, size);
  return 1;
});
EM_JS(int, web_listen_window, (float* mono, int count), {
  return Module.web.listenWindow(new Float32Array(HEAPF32.buffer, mono, count)) ? 1 : 0;
});
EM_JS(void, web_listen_run, (int run), { Module.web.listenRun(!!run); });
EM_JS(void, web_listen_close, (), { Module.web.listenClose(); });

struct AudioInput {
  char name[256];
};

namespace {
AudioInput theInput;
bool open;
}  // namespace

bool audioInputChosenHere() { return web_listen_chosen() != 0; }

bool audioInputStart(char*, size_t) { return true; }
void audioInputStop() {}

// Only the page's choice can be opened; it has no names to pick from.
AudioInput* audioInputOpen(const char*, char* why, size_t whySize) {
  if (open || !web_listen_open(theInput.name, sizeof theInput.name)) {
    std::snprintf(why, whySize, "the page has no input to listen to");
    return nullptr;
  }
  open = true;
  return &theInput;
}

void audioInputClose(AudioInput* in) {
  if (!in) return;
  web_listen_close();
  open = false;
}

void audioInputRun(AudioInput*, bool run) { web_listen_run(run); }

const char* audioInputName(const AudioInput* in) { return in->name; }

bool audioInputWindow(AudioInput*, float* mono) {
  if (web_listen_window(mono, audioFftSize)) return true;
  std::memset(mono, 0, sizeof(float) * audioFftSize);
  return false;
}

bool audioInputList(FILE*) { return false; }
