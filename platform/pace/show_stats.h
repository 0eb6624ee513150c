// The line a live show prints to stderr when it ends, with NANI_STATS=1 in
// the environment:
//
//   nani: frames=300 seconds=5.003 fps=59.96 pacing=timer refresh=60Hz spectrum=nonzero
//
// frames are the pictures presented, seconds the time from the console's
// opening to the last of them, fps the two divided. pacing is how the
// presents kept the display's pace (vsync, timer, or unpaced), refresh the
// rate it kept (0Hz when unpaced). spectrum is nonzero once any spectrum
// fetch of the run returned a value other than zero: the music was found
// and heard.
//
// Times are nanoseconds of whatever monotonic clock the backend reads.
#pragma once
#include <cstddef>
#include <cstdint>

struct ShowStats {
  bool open;  // between the console's opening and the line
  int64_t openedNs;
  int64_t lastFrameNs;
  uint64_t frames;
  const char* pacing;
  int refreshHz;
};

// Whether the environment asks for the line (NANI_STATS set, and not "0").
bool show_stats_wanted();

// The console is open and paced as said; counting starts now.
void show_stats_open(ShowStats* stats, int64_t nowNs, const char* pacing, int refreshHz);
// One picture was presented.
void show_stats_frame(ShowStats* stats, int64_t nowNs);
// Ends the count: writes the line (with its newline) into `out` and returns
// true the first time after an open, false when nothing was open. Cut short
// to `size` when that is too small, always terminated.
bool show_stats_close(ShowStats* stats, char* out, size_t size);

// The audio side reports every spectrum it hands out; any value above zero
// marks the run as having heard its music. Safe from any thread.
void show_stats_saw_spectrum(const float* values, int count);
bool show_stats_spectrum_nonzero();
// Forgets what was heard (for tests that run several shows in one process).
void show_stats_reset_spectrum();

// The text of the line, from its parts.
void show_stats_format(char* out, size_t size, uint64_t frames, double seconds, const char* pacing,
                       int refreshHz, bool spectrumNonzero);
