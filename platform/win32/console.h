// What the console keeps between calls, shared by the console, the surface
// (which copies its pixels in) and the window procedure (which queues keys).
#pragma once
#include <cstdint>

#include "frame_pacer.h"
#include "ptc.h"
#include "show_stats.h"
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

  // How update keeps the display's pace: DwmFlush waits for the desktop's
  // next composition (vsync), update waits for the pacer's next tick
  // (timer), or neither; and the rate kept.
  enum class Pacing { unpaced, timer, vsync } pacing = Pacing::unpaced;
  int refreshHz = 0;
  FramePacer pacer = {};
  HRESULT(WINAPI* dwmFlush)() = nullptr;  // from dwmapi.dll, where there is one
  HMODULE dwmapi = nullptr;
  bool timerRaised = false;  // timeBeginPeriod(1) in force
  ShowStats stats = {};
};

}  // namespace ptc
