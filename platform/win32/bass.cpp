// The audio calls on Win32: one music stream decoded by the shared Ogg
// decoder, played through waveOut, and analysed by the shared spectrum code
// over what the device is playing at the moment of the request.
#include "bass.h"

#include "audio_decoder.h"
#include "audio_format.h"
#include "audio_spectrum.h"
#include "show_stats.h"
#include "waveout.h"

namespace {

constexpr HSTREAM theStream = 1;  // the only stream there can be

struct Audio {
  WaveOut* out;
  AudioSpectrum* spectrum;
  AudioDecoder* decoder;
  bool loop;
  bool playing;
  float recent[AUDIO_FFT_SIZE];
};
Audio audio;

// The worker thread's source of samples, under the output's lock.
int fillFromStream(void*, float* stereo, int frames) {
  return audio.decoder ? audio_decoder_read(audio.decoder, stereo, frames, audio.loop) : 0;
}

}  // namespace

DWORD BASS_GetVersion() { return BASS_VERSION_1_8; }

BOOL BASS_Init(int device, DWORD freq, DWORD, HWND) {
  // Only the default device exists here; a second set-up is refused.
  if (audio.out || device != -1 || freq == 0) return FALSE;
  audio.spectrum = audio_spectrum_create();
  if (!audio.spectrum) return FALSE;
  audio.out = waveout_open(static_cast<int>(freq));
  if (!audio.out) {
    audio_spectrum_destroy(audio.spectrum);
    audio.spectrum = nullptr;
    return FALSE;
  }
  return TRUE;
}

HSTREAM BASS_StreamCreateFile(BOOL mem, const void* file, DWORD offset, DWORD length, DWORD) {
  if (!audio.out || mem || !file || offset != 0 || length != 0 || audio.decoder) return 0;
  AudioDecoder* decoder = audio_decoder_open(static_cast<const char*>(file));
  if (!decoder) return 0;
  // The device plays at one rate; a file at another would play at the wrong pitch.
  if (audio_decoder_rate(decoder) != AUDIO_OUTPUT_RATE) {
    audio_decoder_close(decoder);
    return 0;
  }
  audio.decoder = decoder;
  return theStream;
}

BOOL BASS_SetVolume(DWORD volume) {
  if (!audio.out || volume > 100) return FALSE;
  waveout_set_gain(audio.out, static_cast<float>(volume) / 100.0f);
  return TRUE;
}

BOOL BASS_Start() {
  if (!audio.out) return FALSE;
  waveout_resume(audio.out);
  return TRUE;
}

BOOL BASS_StreamPlay(HSTREAM stream, BOOL flush, DWORD flags) {
  if (!audio.out || stream != theStream || !audio.decoder) return FALSE;
  waveout_set_source(audio.out, nullptr, nullptr, flush != FALSE);
  audio.loop = (flags & BASS_SAMPLE_LOOP) != 0;
  if (flush) audio_decoder_seek(audio.decoder, 0);
  waveout_set_source(audio.out, fillFromStream, nullptr, false);
  audio.playing = true;
  return TRUE;
}

DWORD BASS_ChannelGetData(DWORD handle, void* buffer, DWORD length) {
  if (!audio.out || handle != theStream || !audio.playing || !buffer || length != BASS_DATA_FFT2048)
    return BASS_DATA_FAILED;
  if (!waveout_recent(audio.out, audio.recent, AUDIO_FFT_SIZE)) return BASS_DATA_FAILED;
  audio_spectrum_compute(audio.spectrum, audio.recent, static_cast<float*>(buffer));
  show_stats_saw_spectrum(static_cast<const float*>(buffer), AUDIO_SPECTRUM_BINS);
  return AUDIO_SPECTRUM_BINS * sizeof(float);
}

BOOL BASS_Stop() {
  if (!audio.out) return FALSE;
  waveout_pause(audio.out);
  return TRUE;
}

BOOL BASS_Free() {
  if (!audio.out) return FALSE;
  waveout_close(audio.out);  // stops the worker before the decoder goes
  audio_decoder_close(audio.decoder);
  audio_spectrum_destroy(audio.spectrum);
  audio = Audio{};
  return TRUE;
}
