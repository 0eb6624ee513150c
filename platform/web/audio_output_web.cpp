// The sound output of the browser build: Web Audio, through the page's
// player (an AudioWorklet, site/nani-audio.js). The player asks for blocks
// whenever it runs low, even while the tab is hidden and the picture waits;
// each request renders them from the audio front end (platform/audio) on the
// page's main thread and posts them. No shared memory, so any static host
// serves the page. The page says which frame is being heard from the
// output's own timestamp and latency.
//
// The context opens when the stream first plays, after the visitor's OK,
// since browsers let sound start only from a visitor's action.
#include <emscripten/emscripten.h>

#include <cstdio>

#include "audio_front.h"
#include "audio_output.h"
#include "page.h"

namespace {

// Where the page puts the music's bytes for the decoder.
constexpr char musicPath[] = "/music";
// Largest block posted at once.
constexpr int blockFrames = 4096;
// The player holds up to 16384 frames ahead, and the output its latency.
constexpr int playerFrames = 16384;

int rate = 0;
bool opened = false;
bool spectrumSeen = false;
float block[2 * blockFrames];

}  // namespace

// The player's request: renders up to `frames` more frames and posts them.
// Returns how many went out; fewer only when the stream is not playing or
// has ended.
extern "C" EMSCRIPTEN_KEEPALIVE int nani_web_audio_fill(int frames) {
  int sent = 0;
  while (sent < frames) {
    const int want = frames - sent < blockFrames ? frames - sent : blockFrames;
    const int got = audioFrontRender(block, want);
    if (got <= 0) break;
    web_audio_post(block, got);
    sent += got;
  }
  return sent;
}

bool audioOutputOpen(int outputRate, AudioOutputInfo* info) {
  rate = outputRate;
  opened = false;
  spectrumSeen = false;
  *info = AudioOutputInfo{outputRate, playerFrames + outputRate / 2, false, false};
  return true;
}

void audioOutputClose() {
  web_audio_close();
  opened = false;
}

void audioOutputRun(bool run) { web_audio_run(run ? 1 : 0); }
void audioOutputLock() {}
void audioOutputUnlock() {}

uint64_t audioOutputHeard(uint64_t rendered) {
  if (!opened) return 0;
  const double at = web_audio_heard();
  if (!(at > 0)) return 0;
  return at < static_cast<double>(rendered) ? static_cast<uint64_t>(at) : rendered;
}

void audioOutputRestart() {
  // A fresh context counts its frames from 0 again, as the front end does.
  web_audio_close();
  opened = web_audio_open(rate, 1.0f) != 0;
}

bool audioOutputMusicFile(const char* path, bool wait, char* local, int size) {
  if (!wait) {
    web_music_request(path);
    return false;
  }
  if (!web_music_load(musicPath)) return false;
  snprintf(local, static_cast<size_t>(size), "%s", musicPath);
  return true;
}

void audioOutputMusicFailed(const char* path, const AudioFailure& failure) {
  char message[4096 + 512];
  audioProblemMessage(path, failure, message, sizeof message);
  web_music_failed(message);
}

void audioOutputSpectrum(const float* magnitudes, int count) {
  // Where the sound is strongest, for reports (window.nani.peakBin).
  int peak = 0;
  for (int i = 1; i < count; ++i)
    if (magnitudes[i] > magnitudes[peak]) peak = i;
  web_spectrum_peak(peak, magnitudes[peak]);
  if (spectrumSeen) return;
  for (int i = 0; i < count; ++i) {
    if (magnitudes[i] != 0.0f) {
      spectrumSeen = true;
      web_spectrum_active();
      return;
    }
  }
}
