/*
 * Stands in for the audio library's calls while listening to a live input, keeping everything in
 * one file-wide Listening record: the chosen name, the status line, whether the input backend and
 * analysis are started, the open input and its single stream handle. The calls must come in order:
 * listenBassInit starts the backend and makes the spectrum, listenBassStreamCreate opens the input
 * as handle 1, listenBassStreamPlay runs it, and each listenBassChannelGetData takes the input's
 * newest window and turns it into magnitudes in the caller's buffer. listenBassFree undoes the
 * start, the open and the play. Every failure to listen writes its reason both to stderr and to
 * the status line the chooser shows.
 */
#include "bass_listen.h"

#include <cstdio>
#include <cstring>

#include "audio_format.h"
#include "audio_input.h"
#include "audio_spectrum.h"
#include "listen.h"
#include "audio_output.h"

namespace {

struct Listening {
  // Set by listenChoose; listenChosen also answers true when audioInputChosenHere says so.
  bool chosen;
  const char* wanted;  // nullptr: the default
  // Room for "Cannot listen to ", a described name of up to 279 characters and a reason of up to
  // 255, so a failure line is never cut.
  char status[600];
  bool started;  // the backend's audio for inputs, and the analysis
  AudioSpectrum* spectrum;
  AudioInput* input;
  HSTREAM handle;  // the one stream: the input
  bool playing;
  // The lost-input message is printed once per start; listenBassFree clears this flag.
  bool toldLost;
  // Filled by audioInputWindow on each GetData call and handed to the spectrum.
  float window[audioFftSize];
};

// Zero-initialised as a namespace-scope object: nothing chosen, the default input, an empty
// status, nothing started.
Listening listening;

void describeWanted(char* out, size_t size) {
  if (listening.wanted)
    std::snprintf(out, size, "\"%s\"", listening.wanted);
  else
    std::snprintf(out, size, "the default input");
}

// Names the input and the reason, on stderr and in the chooser's line.
void cannotListen(const char* why) {
  char wanted[280];
  describeWanted(wanted, sizeof wanted);
  std::snprintf(listening.status, sizeof listening.status, "Cannot listen to %s: %s", wanted, why);
  std::fprintf(stderr, "nani: cannot listen to %s: %s\n", wanted, why);
}

}  // namespace

// Only the pointer is kept, so the name must outlive the listening; nullptr means the default
// input.
void listenChoose(const char* name) {
  listening.chosen = true;
  listening.wanted = name;
}

// Starts and stops the backend on its own and leaves the shared record untouched; the reason for a
// failure is dropped.
bool listenDefaultAvailable() {
  char why[256];
  if (!audioInputStart(why, sizeof why)) return false;
  AudioInput* input = audioInputOpen(nullptr, why, sizeof why);
  const bool opened = input != nullptr;
  audioInputClose(input);
  audioInputStop();
  return opened;
}

bool listenChosen() { return listening.chosen || audioInputChosenHere(); }

const char* listenStatus() { return listening.status; }

bool listenListInputs(FILE* out) {
  char why[256];
  if (!audioInputStart(why, sizeof why)) {
    std::fprintf(stderr, "nani: cannot list the inputs: %s\n", why);
    return false;
  }
  // The backend is stopped before returning, whether or not any input was listed.
  const bool any = audioInputList(out);
  audioInputStop();
  if (!any) std::fprintf(stderr, "nani: this system offers no inputs\n");
  return any;
}

BOOL listenBassInit() {
  // A second start is refused, so the spectrum is never made twice.
  if (listening.started) return FALSE;
  char why[256];
  if (!audioInputStart(why, sizeof why)) {
    cannotListen(why);
    return FALSE;
  }
  listening.spectrum = audioSpectrumCreate();
  if (!listening.spectrum) {
    // The backend is stopped again so a failed start leaves nothing running.
    audioInputStop();
    cannotListen("out of memory");
    return FALSE;
  }
  listening.started = true;
  return TRUE;
}

HSTREAM listenBassStreamCreate() {
  // Needs a started backend and allows one open input; 0 reports failure.
  if (!listening.started || listening.input) return 0;
  char why[256];
  listening.input = audioInputOpen(listening.wanted, why, sizeof why);
  if (!listening.input) {
    cannotListen(why);
    return 0;
  }
  std::snprintf(listening.status, sizeof listening.status, "Listening to %s", audioInputName(listening.input));
  // Only one stream exists, so its handle is always 1.
  listening.handle = 1;
  return listening.handle;
}

BOOL listenBassStreamPlay(HSTREAM stream) {
  // Chosen while the chooser was up: the input takes the place of the
  // stream the show already holds, whatever its handle.
  if (!listening.started && !listening.input && listenBassInit() && listenBassStreamCreate()) listening.handle = stream;
  // The only handle that plays is the one created here or just adopted above; playing also lets
  // GetData answer.
  if (!listening.input || stream != listening.handle) return FALSE;
  audioInputRun(listening.input, true);
  listening.playing = true;
  return TRUE;
}

DWORD listenBassChannelGetData(DWORD handle, void* buffer, DWORD length) {
  // Only the 2048-point FFT request is served, and only once the input plays; any other request
  // gets BASS_DATA_FAILED.
  if (length != BASS_DATA_FFT2048 || !buffer || !listening.input || handle != listening.handle || !listening.playing)
    return BASS_DATA_FAILED;
  // A lost input reads as silence from then on, so the picture does not
  // freeze on its last sound.
  if (!audioInputWindow(listening.input, listening.window) && !listening.toldLost) {
    listening.toldLost = true;
    std::fprintf(stderr, "nani: lost the input \"%s\"; the show goes on without it\n", audioInputName(listening.input));
  }
  float* magnitudes = static_cast<float*>(buffer);
  audioSpectrumCompute(listening.spectrum, listening.window, magnitudes);
  audioOutputSpectrum(magnitudes, audioSpectrumBins);
  // The result is the byte count of the magnitudes written: audioSpectrumBins floats.
  return audioSpectrumBins * sizeof(float);
}

BOOL listenBassRun(bool run) {
  if (!listening.started) return FALSE;
  // Only a playing input is paused or resumed; with none open this still reports TRUE while
  // started.
  if (listening.input && listening.playing) audioInputRun(listening.input, run);
  return TRUE;
}

// Resets the started, playing and lost flags and the pointers so listenBassInit can start again;
// the choice and the last status line are kept.
BOOL listenBassFree() {
  if (!listening.started) return FALSE;
  audioInputClose(listening.input);
  audioSpectrumDestroy(listening.spectrum);
  audioInputStop();
  listening.input = nullptr;
  listening.spectrum = nullptr;
  listening.playing = false;
  listening.started = false;
  listening.toldLost = false;
  return TRUE;
}
