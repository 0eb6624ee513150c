// The show's clock: the effect counts frames, so its frames tick at one show
// rate (60 a second unless chosen otherwise) whatever the display's refresh.
// Show frame j is due (j + 1) / rate seconds after the clock's origin. A display shows, at each
// of its refreshes, the latest frame due by then (give or take half a
// refresh): on a faster display a frame stays up for as many refreshes as
// its time covers, on a slower one frames that fall between two refreshes
// are made but never shown.
//
// These are plain functions of the times they are handed (nanoseconds of any
// monotonic clock); nothing here reads a clock or waits. The consoles (the
// page's too) act on showClockStep.
#pragma once
#include <cstdint>

// The rate a show runs at unless told otherwise, and the choices allowed.
constexpr int showRateDefault = 60;
constexpr int showRateMost = 1000;
// "--rate display": the display's own refresh, whatever it is.
constexpr int showRateDisplay = 0;

// Reads "N" (1..showRateMost) or "display" into *rate; false for anything
// else, *rate untouched.
bool showRateParse(const char* text, int* rate);
// The rate the show runs at for a choice and a display refresh (0 when the
// display reports none): the choice, or for "display" the refresh, and the
// default where that is unknown too.
int showRateFor(int chosen, int refreshHz);

// The rate chosen for this run (the program's --rate); showRateDefault until
// set. The consoles read it when they open.
void showRateChoose(int chosen);
int showRateChosen();

// How far behind a show may fall and still catch up; further behind (a long
// stall, a clock that jumped), its frames start again from now.
constexpr int64_t showClockCatchUpNs = 1000000000;

struct ShowClock {
  int rate;          // show frames a second
  int64_t originNs;  // one show period before frame 0 is due
  int64_t frame;     // the frame being made: frames made so far
};

// Frame 0 is due one show period after `nowNs` (the console's opening, whose
// black picture stands for the frame before it).
void showClockStart(ShowClock* clock, int rate, int64_t nowNs);
int64_t showClockPeriodNs(const ShowClock* clock);
// When frame `frame` is due.
int64_t showClockDueNs(const ShowClock* clock, int64_t frame);
// The latest frame due by `atNs` + `slackNs`; -1 before frame 0.
int64_t showClockFrameAt(const ShowClock* clock, int64_t atNs, int64_t slackNs);
// The frame being made is done: the next one is made.
void showClockAdvance(ShowClock* clock);
// When the frame being made is due more than showClockCatchUpNs ago, or
// further ahead than `aheadNs` (the clock went back), its due time moves to
// `nowNs` and the frames after it follow from there. True when it moved.
bool showClockResync(ShowClock* clock, int64_t nowNs, int64_t aheadNs);

// What a live console does next for the frame being made. `refreshNs` is
// the period of the refreshes it presents at: the display's where the
// present waits for it, or a timer's. `lastRefreshNs` is the refresh the
// last present (or wait) went out at.
struct ShowPace {
  int64_t refreshNs;      // 0: unpaced, every frame presented at once
  bool synced;            // presents wait for the refresh themselves
  int64_t lastRefreshNs;  // synced: when the last present came back
  int timerHz;            // not synced: a timer's ticks, exact to the
  int64_t timerOriginNs;  // nanosecond, counted from this origin
  bool presented;         // the frame being made was presented at least once
};
// The first tick after `nowNs` of a rate of `hz` that ticked at `originNs`
// (tick k at originNs + k / hz s, to the nanosecond below).
int64_t showTickAfterNs(int hz, int64_t originNs, int64_t nowNs);
enum class ShowStep {
  present,  // at `atNs`, the next refresh: it is this frame's
  wait,     // until `atNs`, the next refresh, presenting nothing: the
            // frame is not due yet and the picture before it stays
  done,     // once `atNs` has come: the next refresh is a later frame's
};
struct ShowStepAt {
  ShowStep step;
  int64_t atNs;
};
// The first refresh after `nowNs`.
int64_t showPaceNextRefreshNs(const ShowPace* pace, int64_t nowNs);
ShowStepAt showClockStep(const ShowClock* clock, const ShowPace* pace, int64_t nowNs);
// A present (or a wait) went out at the refresh `atNs` and the caller's
// clock read `nowNs` after it. A synchronised present returns at the refresh
// it waited for: that time anchors the next ones. A timer's refreshes stay
// on their own ticks, and a present that returns well before its refresh
// did not wait: there the refresh it aimed at stands.
void showPaceWentOut(ShowPace* pace, int64_t atNs, int64_t nowNs, bool presented);
