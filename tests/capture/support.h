// Shared pieces of the capture tests: a made-up track, an independent replay
// of the show from the track's samples, PNG reading and running the tool.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "effect/line_web.h"

constexpr int showWidth = 1024;
constexpr int showHeight = 768;

// A fresh empty folder for one test, removed again when the test ends.
std::string captureTestDir(const std::string& name);

// A stereo Ogg Vorbis track (44100 Hz unless `rate` says) of `seconds` seconds that loops every
// 4 s: a bass tone on spectrum value 12 that swells and fades twice a second
// (so the picture fades now and then), and a tone on value 500 that sounds
// from 0.5 s to 3.5 s of each loop (so the mode advance switches on and off).
bool captureTestTrack(const std::string& path, int seconds, int rate = 44100);

// The track's samples, all in memory, and the spectrum of any frame worked
// out from them directly: the 2048 samples before frame n's time, with the
// track looping and silence before its start.
struct TrackSamples {
  std::vector<float> stereo;
  int64_t length = 0;
  int rate = 0;
};
bool captureLoadTrack(const std::string& path, TrackSamples* track);
// The same through the converter the show uses, at `rate`.
bool captureLoadTrackConverted(const std::string& path, int rate, TrackSamples* track);
void captureSpectrumAt(const TrackSamples& track, int64_t frame, int fps, float* spectrum);

// The show as the driver runs it, restated: init, then per frame one render
// and the automatic mode advance. It keeps its own random state, so that it
// can run beside a show in the same process.
struct Replay {
  Replay();
  // Renders the next frame; returns the pixels.
  const uint32_t* frame(const float* spectrum, int32_t elapsedMs);

  std::unique_ptr<LineWeb> web;
  std::vector<uint32_t> pixels;
  uint32_t randomState;
  int32_t mode = 0;
  int64_t frames = 0;
  int64_t firstAdvance = -1;  // frame after whose render the mode first advanced
  int advances = 0;
};

// 0x00RRGGBB words of an RGB or RGBA PNG; false when it cannot be read.
bool captureReadPng(const std::string& path, std::vector<uint32_t>* pixels, int* width, int* height);

std::string captureReadFile(const std::string& path);
bool captureWriteFile(const std::string& path, const std::string& text, bool executable = false);
std::vector<std::string> captureListDir(const std::string& dir);

// Runs a program with arguments and environment additions (NAME=value),
// capturing standard error; returns the wait status.
struct RunResult {
  int status = -1;
  std::string out, err;
  bool exited() const;
  int exitCode() const;
};
RunResult runCapture(const std::vector<std::string>& argv, const std::vector<std::string>& env = {},
                     const std::string& cwd = "");
// The same, without waiting: returns the child's pid; its standard error goes
// to errPath.
int captureStart(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::string& errPath);
