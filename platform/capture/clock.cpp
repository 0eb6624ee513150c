// The show's millisecond clock, driven by its frames instead of time: show
// frame n is seen at n * 1000 / rate ms after the start, whatever the
// machine's speed. Kept as an exact fraction so that 60 frames a second give
// 16, 33, 50, ... rather than a rounded step that drifts. timeGetTime itself
// is the clocked output's (audio_output_clock.h), which the display moves on.
#include "capture.h"

uint32_t captureFrameMs(int64_t frame, int fps) {
  if (frame < 0 || fps < 1) return 0;
  // frame * 1000 stays far inside 64 bits for any run the show can make.
  return static_cast<uint32_t>(static_cast<uint64_t>(frame) * 1000u / static_cast<uint64_t>(fps));
}

int64_t captureShowFrameOf(int64_t videoFrame, int fps, int rate) {
  if (videoFrame < 0 || fps < 1 || rate < 1) return 0;
  return videoFrame * rate / fps;
}

int64_t captureFirstVideoFrameOf(int64_t showFrame, int fps, int rate) {
  if (showFrame <= 0 || fps < 1 || rate < 1) return 0;
  // The least k with k * rate / fps >= showFrame.
  return (showFrame * fps + rate - 1) / rate;
}
