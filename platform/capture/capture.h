// The off-line backend: the show runs against a clock that steps exactly one
// show frame per console update, at the show rate; its spectrum comes from
// the track decoded at each frame's time, and the video's frames, at the
// video's own rate, each take the show frame due at their time, written to
// an output instead of a screen. A tool sets the run up with captureConfigure before calling WinMain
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

// Called after each video frame is written, with its index, the time of the
// show frame it holds and its pixels (width x height words).
typedef void (*CaptureFrameHook)(void* user, int64_t frame, int32_t showMs, const uint32_t* pixels, int width,
                                 int height);

struct CaptureConfig {
  // Track to analyse and to put in the video; nullptr: the name the show asks for.
  const char* musicPath = nullptr;
  // musicPath is the show's own track, which loops within a show of 934 s;
  // other music lasts as long as the show.
  bool ownTrack = false;
  // Several files, folders or playlists instead of musicPath, played one
  // after the other (audioFrontNameMusicList); `recursive` into sub-folders.
  const char* const* musicPaths = nullptr;
  int musicCount = 0;
  bool recursive = false;
  // The chooser's "loop" ticked: the show starts again at the music's end
  // (a recording longer than the music).
  bool loop = false;
  // Video frames a second.
  int fps = 60;
  // Show frames a second; 0: the video's rate.
  int rate = 60;
  // 0: run until the show ends by itself. Otherwise the update that writes
  // video frame frameLimit - 1 delivers an Escape press, so the show stops
  // there.
  int64_t frameLimit = 0;
  // Video frames the run is expected to write; the video is cut to this
  // length and a run that writes another count fails.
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
// Video frames written so far.
int64_t captureFramesPresented();

// Milliseconds from the show start to frame `frame` at `fps`: the exact
// fraction frame * 1000 / fps, truncated.
uint32_t captureFrameMs(int64_t frame, int fps);
// The show frame that video frame `videoFrame` holds: the one due at its
// time, videoFrame / fps s (frame j of the show is due at j / rate s).
int64_t captureShowFrameOf(int64_t videoFrame, int fps, int rate);
// The video frames that hold show frames before `showFrame`: the first
// video frame of show frame `showFrame`.
int64_t captureFirstVideoFrameOf(int64_t showFrame, int fps, int rate);
