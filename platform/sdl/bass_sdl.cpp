// The audio calls of bass.h on SDL2: one output device, one music stream fed
// by its own decoding thread, and the spectrum of the sound being heard.
//
// Threads: the caller's (every BASS_* call), SDL's output callback, and the
// feed's decoder. The callback only copies: ring -> device buffer -> trail,
// notes the time, then scales by the volume. It runs under SDL's device
// lock, which the caller's side takes only to swap the stream or to copy
// the 8 KB window it analyses; the FFT then runs on the copy, outside the
// lock. The window ends at the frame being heard by play_position's
// estimate, not at the last frame handed to the device, which is heard only
// a device buffer later.
#include <SDL.h>

#include <atomic>
#include <cstring>

#include "audio_feed.h"
#include "audio_trail.h"
#include "audio_spectrum.h"
#include "bass.h"
#include "bass_listen.h"
#include "listen.h"
#include "play_position.h"
#include "sdl_internal.h"
#include "show_stats.h"

namespace {

struct Output {
  SDL_AudioDeviceID device = 0;
  int rate = 0;
  int blockFrames = 0;  // what one callback hands over
  bool running = false;  // between Start and Stop
  std::atomic<float> gain{1.0f};
  AudioSpectrum* spectrum = nullptr;

  // The stream; changed only with the device locked.
  AudioFeed* feed = nullptr;
  HSTREAM handle = 0;
  // Handles are never reused, so a stale one fails.
  HSTREAM lastHandle = 0;

  // Under the device lock: whether the callback plays the feed, what it
  // handed to the device, and when it last did.
  bool playing = false;
  AudioTrail trail;
  int64_t lastCallbackNs = 0;

  // Caller's side scratch for the spectrum, so a fetch allocates nothing.
  float window[AUDIO_FFT_SIZE];
  PlayPositionReport lastFetch{};
  bool fetched = false;
  float magnitudes[AUDIO_SPECTRUM_BINS];
};

Output out;

void SDLCALL fillDevice(void*, Uint8* bytes, int length) {
  float* samples = reinterpret_cast<float*>(bytes);
  const int frames = length / static_cast<int>(2 * sizeof(float));
  if (!out.playing) {
    std::memset(bytes, 0, static_cast<size_t>(length));
    return;
  }
  const int got = audio_feed_pull(out.feed, samples, frames);
  std::memset(samples + 2 * got, 0, sizeof(float) * 2 * static_cast<size_t>(frames - got));
  if (got == 0 && audio_feed_drained(out.feed)) {
    out.playing = false;
    return;
  }
  // A decoder that fell behind is heard as silence, and analysed as such.
  audio_trail_push_stereo(&out.trail, samples, frames);
  out.lastCallbackNs = nani_sdl::nowNs();
  const float gain = out.gain.load(std::memory_order_relaxed);
  if (gain != 1.0f)
    for (int i = 0; i < 2 * frames; ++i) samples[i] *= gain;
}

// Detaches the stream from the callback and frees it.
void closeStream() {
  if (!out.feed) return;
  SDL_LockAudioDevice(out.device);
  AudioFeed* feed = out.feed;
  out.feed = nullptr;
  out.handle = 0;
  out.playing = false;
  SDL_UnlockAudioDevice(out.device);
  audio_feed_close(feed);
}

}  // namespace

DWORD BASS_GetVersion() { return BASS_VERSION_1_8; }

BOOL BASS_Init(int device, DWORD freq, DWORD, HWND) {
  if (listenChosen()) return listenBassInit();
  // Only the default output exists here; device 1 names it too.
  if (out.device || (device != -1 && device != 1)) return FALSE;
  if (freq < 8000 || freq > 192000) return FALSE;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return FALSE;
  out.spectrum = audio_spectrum_create();
  SDL_AudioSpec want{}, have{};
  want.freq = static_cast<int>(freq);
  want.format = AUDIO_F32SYS;
  want.channels = 2;
  want.samples = 1024;
  want.callback = fillDevice;
  // No changes allowed: SDL converts to whatever the hardware takes, so the
  // callback always sees float stereo at the asked rate.
  if (out.spectrum) out.device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (!out.device) {
    audio_spectrum_destroy(out.spectrum);
    out.spectrum = nullptr;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return FALSE;
  }
  out.rate = have.freq;
  out.blockFrames = have.samples;
  out.gain.store(1.0f);
  SDL_PauseAudioDevice(out.device, 0);
  out.running = true;
  return TRUE;
}

HSTREAM BASS_StreamCreateFile(BOOL mem, const void* file, DWORD offset, DWORD length, DWORD) {
  if (listenChosen()) return listenBassStreamCreate();
  // Only whole files named by a path.
  if (!out.device || mem || !file || offset != 0 || length != 0) return 0;
  AudioFeed* feed = audio_feed_open(static_cast<const char*>(file), out.rate);
  if (!feed) return 0;
  closeStream();
  if (++out.lastHandle == 0) ++out.lastHandle;
  SDL_LockAudioDevice(out.device);
  out.feed = feed;
  out.handle = out.lastHandle;
  SDL_UnlockAudioDevice(out.device);
  return out.handle;
}

BOOL BASS_SetVolume(DWORD volume) {
  if (listenChosen()) return TRUE;  // nothing is played while listening
  if (!out.device || volume > 100) return FALSE;
  out.gain.store(static_cast<float>(volume) / 100.0f);
  return TRUE;
}

BOOL BASS_Start() {
  if (listenChosen()) return listenBassRun(true);
  if (!out.device) return FALSE;
  SDL_PauseAudioDevice(out.device, 0);
  out.running = true;
  return TRUE;
}

// flush is not needed: starting again always begins at the top of the track.
BOOL BASS_StreamPlay(HSTREAM stream, BOOL, DWORD flags) {
  if (listenChosen()) return listenBassStreamPlay(stream);
  if (!out.device || stream == 0 || stream != out.handle) return FALSE;
  const bool loop = (flags & BASS_SAMPLE_LOOP) != 0;
  if (audio_feed_running(out.feed)) {
    audio_feed_set_loop(out.feed, loop);
    return TRUE;
  }
  SDL_LockAudioDevice(out.device);
  out.playing = false;
  SDL_UnlockAudioDevice(out.device);
  if (!audio_feed_start(out.feed, loop)) return FALSE;
  SDL_LockAudioDevice(out.device);
  audio_trail_clear(&out.trail);
  out.lastCallbackNs = nani_sdl::nowNs();
  out.playing = true;
  SDL_UnlockAudioDevice(out.device);
  return TRUE;
}

DWORD BASS_ChannelGetData(DWORD handle, void* buffer, DWORD length) {
  if (listenChosen()) return listenBassChannelGetData(handle, buffer, length);
  if (length != BASS_DATA_FFT2048 || !buffer || !out.device || !out.running || handle == 0 ||
      handle != out.handle)
    return BASS_DATA_FAILED;
  SDL_LockAudioDevice(out.device);
  const bool playing = out.playing;
  PlayPositionReport at{};
  if (playing) {
    at.handedOut = out.trail.written;
    at.heard = play_position_estimate(at.handedOut, out.blockFrames, nani_sdl::nowNs() - out.lastCallbackNs,
                                      out.rate);
    at.windowEnd = at.heard;
    at.rate = out.rate;
    audio_trail_window(&out.trail, at.windowEnd, out.window);
  }
  SDL_UnlockAudioDevice(out.device);
  if (!playing) return BASS_DATA_FAILED;
  out.lastFetch = at;
  out.fetched = true;
  audio_spectrum_compute(out.spectrum, out.window, out.magnitudes);
  show_stats_saw_spectrum(out.magnitudes, AUDIO_SPECTRUM_BINS);
  std::memcpy(buffer, out.magnitudes, sizeof out.magnitudes);
  return sizeof out.magnitudes;
}

BOOL BASS_Stop() {
  if (listenChosen()) return listenBassRun(false);
  if (!out.device) return FALSE;
  SDL_PauseAudioDevice(out.device, 1);
  out.running = false;
  return TRUE;
}

BOOL BASS_Free() {
  if (listenChosen()) return listenBassFree();
  if (!out.device) return FALSE;
  // Closing waits for a callback in progress; after it none runs.
  SDL_CloseAudioDevice(out.device);
  audio_feed_close(out.feed);
  out.feed = nullptr;
  out.handle = 0;
  out.playing = false;
  out.running = false;
  out.fetched = false;
  out.device = 0;
  audio_spectrum_destroy(out.spectrum);
  out.spectrum = nullptr;
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  return TRUE;
}

bool play_position_last_fetch(PlayPositionReport* report) {
  if (!out.fetched) return false;
  *report = out.lastFetch;
  return true;
}
