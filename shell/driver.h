// The show's entry and whole control flow.
#pragma once
#include "effect/spectrum_frame.h"
#include "nani_names.h"
#include "win.h"

// The music file, looked up in the current directory.
#define MUSIC_FILE_NAME NANI_MUSIC_NAME

// This frame's spectrum of the music; all zero at start, refilled by the audio
// backend at the start of every frame, kept as it was when a fetch fails.
extern SpectrumFrame spectrumFrame;

#ifndef _WIN32
// Returns the exit status: 1 when the chooser is cancelled, 0 otherwise.
int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int showCommand);
#endif
