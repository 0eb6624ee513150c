// Progress on standard error: on a terminal one line kept up to date (a bar,
// frames done, show time, frames per second, also as a multiple of real
// time, and the time left); in a log the same line every 10 % or 10 s,
// whichever comes first.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

struct Progress {
  FILE* out;      // nullptr: quiet
  bool terminal;  // redraw one line rather than add lines
  int64_t total;
  int fps;
  double startSeconds;
  double lastDrawSeconds;
  int64_t lastDrawnDone;  // frames done in the last line, -1 before any
  int64_t nextTenth;      // the log's next line at this many tenths of total
};

// Lines as `out` takes them: redrawn on a terminal, added otherwise.
void progressBegin(Progress* progress, FILE* out, int64_t total, int fps);
// After frame `frame` is written; a terminal is redrawn at most ten times a
// second.
void progressFrame(Progress* progress, int64_t frame);
// The final state, unless the last line showed it, and the line's end.
void progressEnd(Progress* progress, int64_t framesDone);

// One line of progress without a line end.
void progressFormat(char* out, size_t size, int64_t done, int64_t total, int fps, double realSeconds);
// What a finished run wrote: "wrote NAME: F frames, S s, SIZE"; without the
// size when `bytes` is negative (a FIFO or a device).
void progressSummary(char* out, size_t size, const char* name, int64_t frames, int fps, int64_t bytes);
