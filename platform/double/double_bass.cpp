// The audio library of the recording platform.
#include "double_internal.h"
#include "music_length.h"

DWORD BASS_GetVersion() {
  recordLine("BASS_GetVersion=0x%x", record.script.version);
  return record.script.version;
}

BOOL BASS_Init(int device, DWORD freq, DWORD flags, HWND window) {
  recordLine("BASS_Init(%d,%u,%u,%p)", device, freq, flags, window);
  return TRUE;
}

HSTREAM BASS_StreamCreateFile(BOOL mem, const void* file, DWORD offset, DWORD length, DWORD flags) {
  // The file pointer is printed as a string, so it must point at zero-terminated text.
  recordLine("BASS_StreamCreateFile(%d,%s,%u,%u,%u)=%u", mem, static_cast<const char*>(file), offset, length, flags,
             record.script.stream);
  return record.script.stream;
}

BOOL BASS_SetVolume(DWORD volume) {
  recordLine("BASS_SetVolume(%u)", volume);
  return TRUE;
}

BOOL BASS_Start() {
  recordLine("BASS_Start");
  return TRUE;
}

BOOL BASS_StreamPlay(HSTREAM stream, BOOL flush, DWORD flags) {
  recordLine("BASS_StreamPlay(%u,%d,%u)", stream, flush, flags);
  return TRUE;
}

DWORD BASS_ChannelGetData(DWORD handle, void* buffer, DWORD length) {
  const RecordScript& s = record.script;
  // The count goes up on every fetch, failed ones too, so spectra follow call order. With two
  // entries, fetch 5 takes spectra[1].
  const int n = record.fetches++;
  RecordSpectrum step = {};
  if (s.spectrumCount > 0) step = s.spectra[n < s.spectrumCount ? n : s.spectrumCount - 1];
  // Without a stream there is nothing to analyse, as with the real library.
  const bool fails = step.fail || handle == 0 || length != BASS_DATA_FFT2048;
  recordLine("BASS_ChannelGetData(%u,0x%x)%s", handle, length, fails ? "=failed" : "");
  if (fails) return BASS_DATA_FAILED;
  // Every value is written, so a buffer shorter than 1024 floats shows up.
  float* values = static_cast<float*>(buffer);
  for (int i = 0; i < 1024; ++i) values[i] = 0.0f;
  values[12] = step.low;
  values[500] = step.high;
  // Reports the bytes written, 1024 floats' worth.
  return 1024 * sizeof(float);
}

BOOL BASS_Stop() {
  recordLine("BASS_Stop");
  return TRUE;
}

BOOL BASS_Free() {
  recordLine("BASS_Free");
  return TRUE;
}

// Answered from the script on every frame and never logged, so it adds no line per frame.
MusicLength musicLengthOf(HSTREAM) { return {record.script.musicShowMs, record.script.musicRestartsWithClock}; }
