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

// A sound server behind the device holds more than the device's block: its
// figure for our stream is taken now and then, at some time since the last
// callback. What it holds beyond what the estimate above says the device
// still held at that moment is the share to add. The server takes sound in
// its own steps, not the device's, so single shares scatter over a block;
// the mean of the middle half of the last 32 rides that out, and a late
// answer or a hiccup, and follows a sink whose latency changes (a Bluetooth
// speaker connecting) within seconds.
struct ServerShare {
  int64_t frames[32];
  int count;
  int next;
};

// One report: the server held `serverNs` of our stream `sinceCallbackNs`
// after the callback that handed over a block of `heldFrames`, at `rate`.
void serverShareAdd(ServerShare* share, int64_t serverNs, int64_t sinceCallbackNs, int heldFrames, int rate);
// Frames the server holds beyond the estimate (may be negative where the
// server holds less); 0 before any report.
int64_t serverShareFrames(const ServerShare* share);
// The estimate `heard` moved back by `behind` frames (forward when
// negative), kept between 0 and what was handed out.
uint64_t playPositionBehind(uint64_t heard, int64_t behind, uint64_t handedOut);
