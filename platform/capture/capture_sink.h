// Where the console's pictures go: an encoder, numbered PNG files, a raw file
// or nowhere, as the run's configuration says. Not part of this backend: the
// program that links it defines these calls (nani-capture's are in
// tools/capture/sink.cpp), as a sound backend defines audio_output.h's. One
// output at a time. Every failure is recorded on the run (captureFail) with a
// message naming what went wrong.
#pragma once
#include <cstdint>

#include "capture.h"

// musicPath: the track muxed into a video.
bool captureSinkOpen(const CaptureConfig& config, const char* musicPath, int width, int height);
bool captureSinkWrite(const uint32_t* pixels, int64_t frame);
// Completes the output under its final name.
bool captureSinkFinish();
// Stops the encoder, removes what is not complete. Safe after finish.
void captureSinkAbort();
