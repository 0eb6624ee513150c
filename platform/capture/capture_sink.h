// Where presented pictures go: an encoder, numbered PNG files, a raw file or
// nowhere. Every failure is recorded on the run (captureFail) with a message
// naming what went wrong.
#pragma once
#include <climits>
#include <cstdint>
#include <cstdio>

#include "capture.h"
#include "child_process.h"
#include "music_feed.h"
#include "pending_file.h"
#include "pending_folder.h"

struct CaptureSink {
  CaptureOutput kind;
  int width, height;
  bool open;
  PendingFile file;       // video and raw
  ChildProcess encoder;   // video
  MusicFeed music;        // video: the soundtrack into the encoder
  PendingFolder frames;   // frames
  int64_t framesWritten;
  size_t videoFrameBytes;  // written to the encoder per picture
  uint8_t* yuv;            // the converted picture, when the video takes yuv420p
};

// musicPath: the track muxed into a video.
bool sinkOpen(CaptureSink* sink, const CaptureConfig& config, const char* musicPath, int width,
               int height);
bool sinkWrite(CaptureSink* sink, const uint32_t* pixels, int64_t frame);
// Completes the output under its final name.
bool sinkFinish(CaptureSink* sink);
// Stops the encoder, removes what is not complete. Safe after finish.
void sinkAbort(CaptureSink* sink);
