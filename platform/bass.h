// The audio calls the shell makes, by the names of the audio library it was
// written against: version query, output set-up, one streamed music file, its
// playback and its spectrum. A backend of this folder provides them.
#pragma once
#include <cstdint>

#include "win.h"

typedef uint32_t HSTREAM;

// Version 1.8: 1 in the low 16 bits, 8 in the high 16 bits.
constexpr DWORD BASS_VERSION_1_8 = 0x80001;
// BASS_StreamPlay flag: loop the stream endlessly, without a gap.
constexpr DWORD BASS_SAMPLE_LOOP = 4;
// BASS_ChannelGetData request: 1024 spectrum magnitudes (a 2048-sample FFT).
constexpr DWORD BASS_DATA_FFT2048 = 0x80000002;
// What BASS_ChannelGetData returns on failure.
constexpr DWORD BASS_DATA_FAILED = 0xFFFFFFFF;

DWORD BASS_GetVersion();
// device -1 is the default output. Returns nonzero on success.
BOOL BASS_Init(int device, DWORD freq, DWORD flags, HWND window);
// mem 0: file is a path. offset 0 and length 0: the whole file. 0 on failure.
HSTREAM BASS_StreamCreateFile(BOOL mem, const void* file, DWORD offset, DWORD length, DWORD flags);
// Output volume 0..100; 0 mutes what is heard, analysis goes on.
BOOL BASS_SetVolume(DWORD volume);
BOOL BASS_Start();
BOOL BASS_StreamPlay(HSTREAM stream, BOOL flush, DWORD flags);
// With BASS_DATA_FFT2048 fills 1024 floats and returns 4096; on a 0 stream, a
// stream not playing or no device returns BASS_DATA_FAILED and leaves buffer as it was.
DWORD BASS_ChannelGetData(DWORD handle, void* buffer, DWORD length);
BOOL BASS_Stop();
BOOL BASS_Free();
