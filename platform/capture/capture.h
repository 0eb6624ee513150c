// The off-line backend: the show runs against a clock that steps exactly one
// frame per console update, its spectrum comes from the track decoded at each
// frame's time, and every presented picture goes to an output instead of a
// screen. A tool sets the run up with captureConfigure before calling WinMain
// and reads the outcome afterwards; WinMain's own result says nothing about it.
#pragma once
#include <csignal>
#include <cstdint>

enum class CaptureOutput {
  video,   // H.264 + AAC in MP4, Matroska or QuickTime through an ffmpeg child process
  frames,  // numbered PNG files in a folder
  raw,     // the frames' words back to back (0x00RRGGBB, little-endian)
  none,    // nothing written: pictures reach only onFrame
};

// Called after each frame is written, with its pixels (width x height words).
typedef void (*CaptureFrameHook)(void* user, int64_t frame, int32_t showMs,
                                 const uint32_t* pixels, int width, int height);

struct CaptureConfig {
  // Track to analyse and to put in the video; nullptr: the name the show asks for.
  const char* musicPath = nullptr;
  int fps = 60;
  // 0: run until the show ends by itself. Otherwise the update of frame
  // frameLimit - 1 delivers an Escape press, so the show stops there.
  int64_t frameLimit = 0;
  // Frames the run is expected to present; the video is cut to this length
  // and a run that presents another count fails.
  int64_t plannedFrames = 0;
  CaptureOutput output = CaptureOutput::none;
  // Video or raw file, or the PNG folder.
  const char* outputPath = nullptr;
  const char* ffmpegPath = "ffmpeg";
  // Video: each show pixel becomes scale x scale pixels (1 or 2). At 2 the
  // 4:2:0 colour keeps one sample per show pixel, so thin lines keep their
  // colour; at 1 the video has the show's own size.
  int scale = 2;
  // Video: lossless RGB (libx264rgb -qp 0) that decodes to the exact
  // pictures; scale and crf do not apply.
  bool master = false;
  int crf = 23;
  const char* preset = "ultrafast";
  CaptureFrameHook onFrame = nullptr;
  void* user = nullptr;
  // Set by a signal handler to stop the run; checked once per frame and while
  // waiting on the encoder.
  const volatile sig_atomic_t* stop = nullptr;
};

// Resets the run: frame count, clock, failure and completion.
void captureConfigure(const CaptureConfig& config);
// Why the run failed (first failure wins), or nullptr.
const char* captureFailure();
// True once the output was finished and moved to its final name.
bool captureCompleted();
int64_t captureFramesPresented();

// The container a video's name asks for by its ending, in any case: ffmpeg's
// muxer for ".mp4", ".mkv" or ".mov", nullptr for any other name.
const char* captureContainer(const char* name);

// Milliseconds from the show start to frame `frame` at `fps`: the exact
// fraction frame * 1000 / fps, truncated.
uint32_t captureFrameMs(int64_t frame, int fps);

// Full path of `name` found on PATH as an executable file, written to out;
// false when there is none.
bool captureFindExecutable(const char* name, char* out, int outSize);
