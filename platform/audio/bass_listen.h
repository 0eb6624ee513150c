// The audio calls of bass.h while listening (listen.h): no output and no
// file; the one stream is the chosen input, and the spectrum is that of the
// newest samples it gave. bass_sdl.cpp hands each call over here when
// listenChosen() says so.
#pragma once
#include "bass.h"

BOOL listenBassInit();
HSTREAM listenBassStreamCreate();
BOOL listenBassStreamPlay(HSTREAM stream);
DWORD listenBassChannelGetData(DWORD handle, void* buffer, DWORD length);
BOOL listenBassRun(bool run);  // BASS_Start, BASS_Stop
BOOL listenBassFree();
