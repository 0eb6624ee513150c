// What every live console shares, whatever its window: the show clock and
// the pace of its presents, the check that a present really waits for the
// display, the key ring, and the stats line. A backend keeps only its
// window and its present, and hands them in as a LiveDisplay.
//
// update() of a live console is one show frame. It presents the frame at
// the display's refreshes that are its own (none when the display is slower
// than the show and the frame falls between two; several when it is faster)
// and returns when the next frame is to be made. Where the display's present
// waits for the refresh (vsync), that wait sets the pace; elsewhere (timer)
// a sleep until absolute ticks does, at the display's rate where it is
// slower than the show, else at the show's.
#pragma once
#include <cstdint>

#include "frame_pacer.h"
#include "key_ring.h"
#include "show_clock.h"
#include "show_stats.h"

enum class LivePacing { unpaced, timer, vsync };
const char* livePacingName(LivePacing pacing);

// A backend's clock and present. `present` shows the picture last copied in
// (again, when it stays up for another refresh). live_console_run.h has the
// same calls over a type of the caller's, called directly.
struct LiveDisplay {
  void* context;
  int64_t (*now)(void* context);
  void (*sleepUntil)(void* context, int64_t deadlineNs);
  void (*present)(void* context);
};

struct LiveConsole {
  const char* presenter;  // how pictures go out, named for benchmarks
  LivePacing pacing;
  int refreshHz;  // the display's, as reported; 0 when unknown
  ShowClock clock;
  ShowPace pace;
  ShowStats stats;
  KeyRing keys;
};

// The console has opened and shown its first (black) picture at `nowNs`.
// `refreshHz` is the display's rate (0 when unknown); `pacing` vsync means
// the display's present waits for that refresh. The show rate is the run's
// choice (showRateChosen).
void liveConsoleStart(LiveConsole* console, LivePacing pacing, int refreshHz, int64_t nowNs);
// One show frame, as said at the top.
void liveConsoleUpdate(LiveConsole* console, const LiveDisplay& display);
// Ends the count and prints the stats line when the environment asks for it.
void liveConsoleFinish(LiveConsole* console);
// The console started last and not finished yet, or nullptr: how the show
// now on screen is paced, for benchmarks and tests that only hold a
// ptc::Console.
const LiveConsole* liveConsoleOpen();

// The display's present timed right after it was made, by `display`: true
// when a present that promises to wait for the refresh really keeps the
// rate the display reports (see framePresentsKeepRefresh).
bool liveConsoleProbeSync(const LiveDisplay& display, int refreshHz);

// A test hook: NANI_FAKE_REFRESH=HZ makes a console report a display of HZ
// (0: none) whose presents wait for its refreshes, without any such display.
// -1 when not set.
int liveFakeRefreshHz();
// The wait of such a present: the first tick after `nowNs` of a refresh of
// `refreshHz` that ticked at `originNs`.
int64_t liveFakeRefreshTickNs(int refreshHz, int64_t originNs, int64_t nowNs);
