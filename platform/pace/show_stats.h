// The line a live show prints to stderr when it ends, with NANI_STATS=1 in
// the environment:
//
//   nani: frames=600 seconds=10.000 fps=60.00 presents=1440 refresh=144Hz pacing=vsync spectrum=nonzero output-delay=46.4ms
//
// frames are the show's frames (the effect's renders), seconds the time
// from the console's opening to the last of them, fps the two divided.
// presents are the pictures that went out to the display, refresh the rate
// the display reports (0Hz when it reports none), pacing how the presents
// kept its pace (vsync, timer, or unpaced). spectrum is nonzero once any
// spectrum fetch of the run returned a value other than zero: the music was
// found and heard. output-delay is the mean of what the sound output said,
// at each spectrum fetch, it still held of the sound handed to it: how much
// later than its hand-over a sample is heard, by the output's own estimate
// (none when nothing was fetched from an output, e.g. without a device).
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
  uint64_t presents;
  const char* pacing;
  int refreshHz;
};

// Whether the environment asks for the line (NANI_STATS set, and not "0").
bool showStatsWanted();

// The console is open and paced as said; counting starts now.
void showStatsOpen(ShowStats* stats, int64_t nowNs, const char* pacing, int refreshHz);
// One show frame was made, and is done with at `nowNs`.
void showStatsFrame(ShowStats* stats, int64_t nowNs);
// One picture went out to the display.
void showStatsPresent(ShowStats* stats);
// Ends the count: writes the line (with its newline) into `out` and returns
// true the first time after an open, false when nothing was open. Cut short
// to `size` when that is too small, always terminated.
bool showStatsClose(ShowStats* stats, char* out, size_t size);

// The audio side reports every spectrum it hands out; any value above zero
// marks the run as having heard its music. Safe from any thread.
void showStatsSawSpectrum(const float* values, int count);
bool showStatsSpectrumNonzero();
// The output's estimate at one fetch: frames handed to it and not yet heard,
// at its rate. Called from the show's thread.
void showStatsSawOutputDelay(uint64_t heldFrames, int rate);
// The mean in milliseconds, or a negative value before any estimate.
double showStatsOutputDelayMs();
// Forgets what was heard and the estimates (for tests that run several shows
// in one process).
void showStatsResetSpectrum();

// The text of the line, from its parts; a negative outputDelayMs prints as none.
void showStatsFormat(char* out, size_t size, uint64_t frames, double seconds, uint64_t presents,
                       const char* pacing, int refreshHz, bool spectrumNonzero, double outputDelayMs);
