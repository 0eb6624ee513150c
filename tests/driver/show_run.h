// Runs the show's WinMain on the recording platform and replays what its
// effect should have drawn, for comparing frame by frame.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "double.h"

struct ShowRun {
  int status;
  std::vector<std::string> log;
};

// What one frame's render must have been given: spectrum value 12, value 500
// (all others 0) and visualMode.
struct FrameInput {
  float low;
  float high;
  int32_t mode;
};

// One WinMain call on a fresh platform, random source and spectrum, as if the
// process had just started.
ShowRun runShow(RecordScript script);

// Frames the last run drew.
int framesDrawn();

// Replays frames on a fresh effect and checks that every frame of the last run
// left the same pixels and random state as the replay, and that the run drew
// exactly that many frames. For each frame listed in decisive, the replay with
// that frame's mode swapped for any mode of another behaviour must differ from
// the run, so the match cannot hold by accident.
testing::AssertionResult rendersMatch(const std::vector<FrameInput>& frames, const std::vector<int>& decisive = {});

// Script builders.
constexpr int keyEscape = 27, keyI = 73, keyU = 85;
void addKey(RecordScript& s, int frame, int code, bool atFrameStart = false);
// First entry: the show's start; then one per frame (and per clock restart).
void setClock(RecordScript& s, std::initializer_list<DWORD> clock);
void setSpectra(RecordScript& s, std::initializer_list<RecordSpectrum> spectra);
void setCommands(RecordScript& s, std::initializer_list<int> commands);

// The log lines after the first line equal to `from`, up to the end.
std::vector<std::string> logAfter(const ShowRun& run, const std::string& from);
// How many log lines start with prefix.
int countLines(const ShowRun& run, const std::string& prefix);
// Splits a block of text into its lines.
std::vector<std::string> lines(const std::string& text);
