// What the console keeps between calls, shared by the console, the surface
// (which copies its pixels in) and the window procedure (which queues keys).
#pragma once
#include <cstdint>

#include "live_console.h"
#include "ptc.h"
#include "win.h"

namespace ptc {

struct Console::Impl {
  bool fullscreen = false;
  bool hideCursor = false;
  bool open = false;
  HWND window = nullptr;
  int width = 0;
  int height = 0;
  // The next picture, width x height 0x00RRGGBB words, top row first.
  uint32_t* picture = nullptr;
  BITMAPINFO bitmapInfo = {};

  // The show clock, the pace, the keys (queued by the window procedure;
  // a key storm drops the newest presses, never allocates) and the stats.
  LiveConsole live = {};
  // DwmFlush waits for the desktop's next composition (vsync pacing).
  HRESULT(WINAPI* dwmFlush)() = nullptr;  // from dwmapi.dll, where there is one
  HMODULE dwmapi = nullptr;
  bool timerRaised = false;  // timeBeginPeriod(1) in force
  // NANI_FAKE_REFRESH: each present waits for the next tick of a display of
  // this rate, ticking from fakeOriginNs.
  int fakeRefreshHz = 0;
  int64_t fakeOriginNs = 0;
};

}  // namespace ptc
