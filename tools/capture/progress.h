// The progress line on a terminal: a bar, frames done, show time, frames per
// second (also as a multiple of real time) and the time left.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

struct Progress {
  FILE* out;  // nullptr: quiet
  int64_t total;
  int fps;
  double startSeconds;
  double lastDrawSeconds;
  bool drawn;
};

// Quiet unless `out` is a terminal.
void progress_begin(Progress* progress, FILE* out, int64_t total, int fps);
// After frame `frame` is written; redraws at most ten times a second.
void progress_frame(Progress* progress, int64_t frame);
// Draws the final state and ends the line.
void progress_end(Progress* progress, int64_t framesDone);

// One line of progress without a line end.
void progress_format(char* out, size_t size, int64_t done, int64_t total, int fps,
                     double realSeconds);
