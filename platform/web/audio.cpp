// The audio calls of bass.h over Web Audio. The program decodes (the shared
// platform/audio decoder) on the page's main thread whenever the page's
// player, an AudioWorklet, asks for more, and posts the blocks to it; no
// shared memory, so any static host serves the page. The player asks even
// while the tab is hidden and the picture waits, and only up to a fixed
// amount ahead, so nothing piles up.
//
// What was decoded last is kept here too, mixed to mono with its place in the
// stream; the spectrum is taken of the 2048 samples that end where the page
// says the listener is now (the output's own timestamp and latency), not of
// the newest decoded ones.
//
// The output runs at the music file's own rate and the browser converts it
// for the device, so at another rate than 44100 Hz bin k stands for
// k * rate / 2048 Hz.
#include <emscripten/emscripten.h>

#include <cstring>

#include "audio_decoder.h"
#include "audio_spectrum.h"
#include "bass.h"
#include "page.h"

namespace {

// Where the page puts the music's bytes for the decoder.
constexpr char musicPath[] = "/music.ogg";
// Decoded ahead before the player starts: about 0.37 s at 44100 Hz.
constexpr int prefillFrames = 16384;
// Largest block posted at once.
constexpr int blockFrames = 4096;
// Mono history: well beyond what the player holds ahead plus the output's
// latency plus one analysis window. A power of two.
constexpr int heardFrames = 65536;

struct Output {
  bool initialised = false;
  bool running = false;  // between Start and Stop
  float gain = 1.0f;
  AudioSpectrum* spectrum = nullptr;

  HSTREAM handle = 0;
  HSTREAM lastHandle = 0;
  AudioDecoder* decoder = nullptr;
  bool loop = false;
  bool playing = false;  // StreamPlay succeeded
  bool ended = false;    // an unlooped track gave its last frame

  float block[2 * blockFrames];
  float heard[heardFrames];
  int64_t written = 0;  // frames ever decoded
  bool spectrumSeen = false;

  float window[AUDIO_FFT_SIZE];
  float magnitudes[AUDIO_SPECTRUM_BINS];
};

Output out;

void closeStream() {
  audio_decoder_close(out.decoder);
  out.decoder = nullptr;
  out.handle = 0;
  out.playing = false;
  out.ended = false;
  out.written = 0;
}

}  // namespace

// The player's request: decodes up to `frames` more frames and posts them.
// Returns how many went out; fewer only at the end of an unlooped track or of
// a file that can no longer be decoded.
extern "C" EMSCRIPTEN_KEEPALIVE int nani_web_audio_fill(int frames) {
  if (!out.decoder || out.ended) return 0;
  int sent = 0;
  while (sent < frames) {
    const int want = frames - sent < blockFrames ? frames - sent : blockFrames;
    const int got = audio_decoder_read(out.decoder, out.block, want, out.loop);
    for (int i = 0; i < got; ++i) {
      const int at = static_cast<int>(out.written & (heardFrames - 1));
      out.heard[at] = (out.block[2 * i] + out.block[2 * i + 1]) * 0.5f;
      ++out.written;
    }
    if (got > 0) web_audio_post(out.block, got);
    sent += got;
    if (got < want) {
      out.ended = true;
      break;
    }
  }
  return sent;
}

DWORD BASS_GetVersion() { return BASS_VERSION_1_8; }

BOOL BASS_Init(int device, DWORD freq, DWORD, HWND) {
  if (out.initialised || (device != -1 && device != 1)) return FALSE;
  if (freq < 8000 || freq > 192000) return FALSE;
  out.spectrum = audio_spectrum_create();
  if (!out.spectrum) return FALSE;
  out.initialised = true;
  out.running = true;
  out.gain = 1.0f;
  return TRUE;
}

// The file is fetched beside the page. Its bytes are only waited for when the
// stream starts to play, so the chooser does not wait for the download (and
// a visitor may pick another file meanwhile).
HSTREAM BASS_StreamCreateFile(BOOL mem, const void* file, DWORD offset, DWORD length, DWORD) {
  if (!out.initialised || mem || !file || offset != 0 || length != 0) return 0;
  closeStream();
  web_music_request(static_cast<const char*>(file));
  if (++out.lastHandle == 0) ++out.lastHandle;
  out.handle = out.lastHandle;
  return out.handle;
}

BOOL BASS_SetVolume(DWORD volume) {
  if (!out.initialised || volume > 100) return FALSE;
  out.gain = static_cast<float>(volume) / 100.0f;
  web_audio_gain(out.gain);
  return TRUE;
}

BOOL BASS_Start() {
  if (!out.initialised) return FALSE;
  out.running = true;
  web_audio_run(1);
  return TRUE;
}

BOOL BASS_StreamPlay(HSTREAM stream, BOOL, DWORD flags) {
  if (!out.initialised || stream == 0 || stream != out.handle) return FALSE;
  out.loop = (flags & BASS_SAMPLE_LOOP) != 0;
  if (out.playing) return TRUE;
  if (!out.decoder) {
    if (web_music_load(musicPath)) out.decoder = audio_decoder_open(musicPath);
    if (!out.decoder) {
      // Missing, or not Ogg Vorbis: the show runs silent, as it would with
      // no file at all. The page says which.
      web_music_failed();
      closeStream();
      return FALSE;
    }
  }
  if (!web_audio_open(audio_decoder_rate(out.decoder), out.gain)) {
    closeStream();
    return FALSE;
  }
  out.written = 0;
  out.ended = false;
  nani_web_audio_fill(prefillFrames);
  out.playing = true;
  web_audio_run(out.running);
  return TRUE;
}

DWORD BASS_ChannelGetData(DWORD handle, void* buffer, DWORD length) {
  if (length != BASS_DATA_FFT2048 || !buffer || !out.initialised || !out.running || handle == 0 ||
      handle != out.handle || !out.playing)
    return BASS_DATA_FAILED;
  // The frame being heard, never ahead of what was decoded; before the first
  // frame and in what the history no longer holds, silence.
  double at = web_audio_heard();
  if (!(at > 0)) at = 0;
  int64_t end = at < static_cast<double>(out.written) ? static_cast<int64_t>(at) : out.written;
  if (out.ended && end >= out.written) return BASS_DATA_FAILED;
  const int64_t oldest = out.written - heardFrames;
  for (int i = 0; i < AUDIO_FFT_SIZE; ++i) {
    const int64_t frame = end - AUDIO_FFT_SIZE + i;
    out.window[i] = frame < 0 || frame < oldest ? 0.0f : out.heard[frame & (heardFrames - 1)];
  }
  audio_spectrum_compute(out.spectrum, out.window, out.magnitudes);
  std::memcpy(buffer, out.magnitudes, sizeof out.magnitudes);
  if (!out.spectrumSeen) {
    for (float m : out.magnitudes) {
      if (m != 0.0f) {
        out.spectrumSeen = true;
        web_spectrum_active();
        break;
      }
    }
  }
  return sizeof out.magnitudes;
}

BOOL BASS_Stop() {
  if (!out.initialised) return FALSE;
  out.running = false;
  web_audio_run(0);
  return TRUE;
}

BOOL BASS_Free() {
  if (!out.initialised) return FALSE;
  web_audio_close();
  closeStream();
  audio_spectrum_destroy(out.spectrum);
  out.spectrum = nullptr;
  out.initialised = false;
  out.running = false;
  return TRUE;
}
