// The line a live show prints to stderr when it ends, with NANI_STATS=1 in
// the environment:
//
//   nani: frames=600 asked=600 seconds=10.000 fps=60.00 presents=1440 refresh=144Hz pacing=vsync spectrum=nonzero
//   output-delay=46.4ms
//
// frames are the show's frames (the effect's renders), asked the frames its
// rate asked for in that time (more than frames when the display or the
// computer could not keep that rate), seconds the time from the console's
// opening to the last of them, fps the frames made divided by the seconds.
// presents are the pictures that went out to the display, refresh the rate
// the display reports (0Hz when it reports none), pacing how the presents
// kept its pace (vsync, timer, or unpaced). spectrum is nonzero once any
// spectrum fetch of the run returned a value other than zero: the music was
// found and heard. output-delay is the mean, over the spectrum fetches, of
// how long the picture waits for its sound: what the sound output said it
// still held of the sound handed to it, plus --audio-delay (so negative when
// the picture is asked to come earlier than that); none when nothing was
// fetched from an output, e.g. without a device.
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
  int rate;  // show frames a second asked for; 0: unpaced, every frame it can make
};

// Whether the environment asks for the line (NANI_STATS set, and not "0").
bool showStatsWanted();

// The console is open and paced as said; counting starts now.
void showStatsOpen(ShowStats* stats, int64_t nowNs, const char* pacing, int refreshHz, int rate);
// The frames the rate asked for over the count's time so far.
uint64_t showStatsAsked(const ShowStats* stats);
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
// The wait at one fetch, in frames at `rate`: what the output holds and
// has not yet played, plus the delay asked for (which may be negative).
// Called from the show's thread.
void showStatsSawOutputDelay(int64_t waitFrames, int rate);
// The mean in milliseconds into *ms; false before any estimate.
bool showStatsOutputDelayMs(double* ms);
// Forgets what was heard and the estimates (for tests that run several shows
// in one process).
void showStatsResetSpectrum();

// The parts of the line.
struct ShowStatsFigures {
  uint64_t frames;
  uint64_t asked;
  double seconds;
  uint64_t presents;
  const char* pacing;
  int refreshHz;
  bool spectrumNonzero;
  bool outputDelayKnown;  // else output-delay=none
  double outputDelayMs;
};
// The text of the line, from its parts.
void showStatsFormat(char* out, size_t size, const ShowStatsFigures& figures);
