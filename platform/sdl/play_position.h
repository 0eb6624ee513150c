// Which output frame is being heard, estimated from the output callback's
// side, since SDL2 tells nothing of a device's position.
//
// When the callback last ran, it had handed out `handedOut` frames in all,
// of which the device still held `heldFrames` (the block just handed over):
// the frame heard then was handedOut - heldFrames. The device has played on
// at `rate` frames a second since. The estimate never passes what was handed
// out (a device paused, or starved of callbacks, stops there) and never goes
// below where the callback left it.
#pragma once
#include <cstdint>

uint64_t playPositionEstimate(uint64_t handedOut, int heldFrames, int64_t sinceCallbackNs, int rate);
