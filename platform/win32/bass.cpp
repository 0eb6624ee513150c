// Audio calls on Win32 (interim: no output yet, so the show runs silent).
#include "bass.h"

DWORD BASS_GetVersion() { return BASS_VERSION_1_8; }
BOOL BASS_Init(int, DWORD, DWORD, HWND) { return FALSE; }
HSTREAM BASS_StreamCreateFile(BOOL, const void*, DWORD, DWORD, DWORD) { return 0; }
BOOL BASS_SetVolume(DWORD) { return FALSE; }
BOOL BASS_Start() { return FALSE; }
BOOL BASS_StreamPlay(HSTREAM, BOOL, DWORD) { return FALSE; }
DWORD BASS_ChannelGetData(DWORD, void*, DWORD) { return BASS_DATA_FAILED; }
BOOL BASS_Stop() { return FALSE; }
BOOL BASS_Free() { return FALSE; }
