// The command line of nani-capture.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

struct CaptureOptions {
  const char* output = nullptr;     // video file (the one positional argument)
  const char* framesDir = nullptr;  // --frames: PNG files instead of a video
  const char* rawPath = nullptr;    // --raw: raw frames instead of a video
  // --music, each time given: files, folders, playlists; none: the show's own
  std::vector<const char*> music;
  bool recursive = false;  // --recursive: a folder's sub-folders too
  int fps = 60;
  int rate = 60;              // --rate; 0 (display): the video's fps
  int64_t secondsMicros = 0;  // --seconds, 0 when not given
  int scale = 2;              // --scale
  bool master = false;        // --master: lossless RGB
  // The fastest preset, at the highest crf that keeps the doubled picture's
  // blue well above 30 dB PSNR on a busy stretch of the show (33.8 dB there;
  // veryfast at crf 18 gives 34.0 dB for 2.7 times the CPU and 0.65 times the size).
  int crf = 23;
  const char* preset = "ultrafast";
  // Which of --scale, --crf and --preset were given, to refuse those that
  // would do nothing.
  bool scaleGiven = false, crfGiven = false, presetGiven = false;
};

// false when the tool should exit with *exitStatus: after --help or
// --version (0), or after a message naming the bad argument (2).
bool parseOptions(int argc, char** argv, CaptureOptions* options, int* exitStatus);

// Video frames at fps of the whole show at `rate` show frames a second (0:
// fps): it runs until the first show frame whose clock is past `lengthMs`
// (show_length.h: the music's, or 934000 for the show's own track), and that
// frame is still drawn.
int64_t showFramesFor(int fps, int rate, int64_t lengthMs = 934000);
// Frames of the first `micros` microseconds: those that start before it.
int64_t framesWithin(int64_t micros, int fps);

struct ToolCli;
extern const ToolCli captureCli;
