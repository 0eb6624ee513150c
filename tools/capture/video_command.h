// The ffmpeg command line of a video recording: what the pipes carry, how
// it is encoded and tagged, and the container. The sink writes the frames
// into ffmpeg's standard input and the music (music_feed.h) into its
// descriptor 3.
#pragma once
#include <climits>
#include <cstddef>
#include <cstdint>

#include "capture.h"

// The container a video's name asks for by its ending, in any case: ffmpeg's
// muxer for ".mp4", ".mkv" or ".mov", nullptr for any other name.
const char* captureContainer(const char* name);

// What goes down the pipe for each show picture.
enum class VideoFrames {
  yuv420p,  // yuvFrameConvert's output at config.scale
  bgr0,     // the show's words as they are (the lossless master)
};

struct VideoCommand {
  VideoFrames frames;
  int frameWidth, frameHeight;  // of the encoded picture
  size_t frameBytes;            // written per show picture
  const char* argv[80];         // nullptr-terminated; points into the fields below
  char size[32], fps[16], crf[16], duration[32], musicRate[16];
  char videoOutput[PATH_MAX + 8];
};

// Fills `command` for pictures of width x height. `outputPath` is where
// ffmpeg writes; `finalName` picks the container (captureContainer). false
// with a message when the options or the name cannot make a video.
bool videoCommand(VideoCommand* command, const CaptureConfig& config, const char* outputPath, const char* finalName,
                  int width, int height, char* error, size_t errorSize);
