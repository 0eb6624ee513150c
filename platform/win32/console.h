// What the console keeps between calls, shared by the console, the surface
// (which copies its pixels in) and the window procedure (which queues keys).
#pragma once
#include <cstdint>
#include <vector>

#include "live_console.h"
#include "picture_scaler.h"
#include "view_layout.h"
#include "ptc.h"
#include "win.h"

namespace ptc {

struct Console::Impl {
  bool fullscreen = false;
  bool hideCursor = false;
  bool open = false;
  // A screen saver's console (screen_saver.h): any key, click or real
  // mouse move is Escape; the first move is the system's, and where it was.
  bool saver = false;
  bool mouseSeen = false;
  POINT mouseAt = {};
  // Where in the window the picture goes: the whole of it, or for a screen
  // saver over every monitor, the primary monitor's part (the others black).
  RECT pictureArea = {};
  // A child of a preview window another program made (given_window.h).
  bool given = false;
  // The display asked to stay on (SetThreadExecutionState) while a show
  // someone watches runs; a screen saver leaves Windows' power settings be.
  bool displayHeld = false;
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

  // The picture's place in the client area and its scaling there
  // (console_view.cpp), made again when the area changes size; the scaled
  // picture is made again when a new one is copied in.
  ViewRect place = {};
  PictureScaler scaler;
  std::vector<uint32_t> scaled;
  int areaWidth = 0, areaHeight = 0;
  bool layoutStale = true;
  bool scaledStale = true;
  bool scalable = false;
  bool fullscreenNow = false;
  RECT windowedRect = {};  // to go back to from full screen
};

// console_view.cpp: the windowed style; a window's bounds for the picture on
// the desktop of a window (or the primary one); keeping the picture's shape
// while resizing; the full-screen toggle and its keys; the picture drawn,
// scaled, with black borders.
DWORD viewWindowStyle();
RECT viewWindowBounds(const Console::Impl& c, HWND onMonitorOf);
void viewSizing(const Console::Impl& c, WPARAM edge, RECT* r);
void viewToggleFullscreen(Console::Impl& c);
bool viewTakesKey(Console::Impl& c, UINT message, WPARAM key, LPARAM flags);
void viewPresent(Console::Impl& c, HDC dc);

}  // namespace ptc
