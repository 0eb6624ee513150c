// The audio calls of bass.h while listening (listen.h): no output and no
// file; the one stream is the chosen input (audio_input.h), and the spectrum
// is that of the newest audioFftSize samples it gave, through the same
// analysis as a file's. The audio calls hand each call over here while
// listenChosen() says so; a choice made while the chooser is up takes effect
// at BASS_StreamPlay.
#pragma once
#include "bass.h"

BOOL listenBassInit();
HSTREAM listenBassStreamCreate();
BOOL listenBassStreamPlay(HSTREAM stream);
DWORD listenBassChannelGetData(DWORD handle, void* buffer, DWORD length);
BOOL listenBassRun(bool run);  // BASS_Start, BASS_Stop
BOOL listenBassFree();
