// What the console keeps between calls, shared by the console, the surface
// (which copies its pixels in) and the window procedure (which queues keys).
#pragma once
#include <cstdint>

#include "ptc.h"
#include "win.h"

namespace ptc {

struct Console::Impl {
  // Keys arrive from the window procedure and wait here until read; a ring
  // of fixed size, so a key storm drops the newest presses, never allocates.
  static constexpr int keyCapacity = 64;
  int keys[keyCapacity];
  int keyHead = 0;
  int keyCount = 0;

  bool fullscreen = false;
  bool hideCursor = false;
  bool open = false;
  HWND window = nullptr;
  int width = 0;
  int height = 0;
  // The next picture, width x height 0x00RRGGBB words, top row first.
  uint32_t* picture = nullptr;
  BITMAPINFO bitmapInfo = {};
};

}  // namespace ptc
