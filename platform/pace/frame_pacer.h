// When to present the next picture so that a show keeps a display's pace
// with a timer, where the present itself does not wait for the refresh; and
// whether a present that is meant to wait for it really does.
//
// Deadlines are absolute: each is the previous one plus one period, so the
// rate never drifts with the time a frame takes or a wait oversleeps. A
// frame that comes late is shown at once and the one after it still aims at
// its own tick. After a stall (a busy machine) the frames due meanwhile
// follow at once until they are back on their ticks, so the show keeps its
// count of frames a second, which the picture's course depends on, and
// stays with its music. More than a second behind (the clock jumped ahead,
// or a stall so long that a burst would not help) or more than a period
// early (the clock went back), the deadlines start again from now instead
// of hurrying through a burst or waiting out the jump.
//
// Times are nanoseconds of any monotonic clock; nothing here reads one.
#pragma once
#include <cstdint>

// Whether the environment asks for no pacing at all (NANI_UNPACED set, and
// not "0"): frames then follow each other as fast as they are made.
bool frame_pacing_refused();

// How far behind its ticks a show may fall and still catch up.
constexpr int64_t framePacerCatchUpNs = 1000000000;

// The rate assumed for a display that reports none (0 Hz).
constexpr int framePacerFallbackHz = 60;

// The rate a pacer keeps for a display that reports `refreshHz`.
int frame_pacer_rate(int refreshHz);
// One refresh period of that rate, in nanoseconds.
int64_t frame_pacer_period_ns(int refreshHz);

struct FramePacer {
  int64_t periodNs;
  int64_t deadlineNs;  // the tick the last picture aimed at
};

// The picture shown at `nowNs` (the console's first, black one) is tick 0.
void frame_pacer_start(FramePacer* pacer, int refreshHz, int64_t nowNs);
// The tick the next picture is to be presented at; the caller waits until
// then (not at all when it has passed) and presents.
int64_t frame_pacer_next(FramePacer* pacer, int64_t nowNs);

// The intervals between successive presents, timed right after a renderer
// that promises to wait for the display's refresh was made: true when they
// keep the display's reported rate (median within 2 %, which still takes a
// 59.94 Hz mode reported as 59 or 60). A display that reports no rate (0)
// gives nothing to check them against, and is false: a present that is
// merely throttled looks just like a refresh (on a virtual X screen, GL
// presents wait for a 16 ms timer: 62.5 Hz).
bool frame_presents_keep_refresh(const int64_t* intervalsNs, int count, int refreshHz);
