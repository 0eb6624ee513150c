// Whether the show is paced at all, and whether a present that is meant to
// wait for the display's refresh really does.
#pragma once
#include <cstdint>

// Whether the environment asks for no pacing at all (NANI_UNPACED set, and
// not "0"): frames then follow each other as fast as they are made.
bool framePacingRefused();

// The intervals between successive presents, timed right after a renderer
// that promises to wait for the display's refresh was made: true when they
// keep the display's reported rate (median within 2 %, which still takes a
// 59.94 Hz mode reported as 59 or 60). A display that reports no rate (0)
// gives nothing to check them against, and is false: a present that is
// merely throttled looks just like a refresh (on a virtual X screen, GL
// presents wait for a 16 ms timer: 62.5 Hz).
bool framePresentsKeepRefresh(const int64_t* intervalsNs, int count, int refreshHz);
