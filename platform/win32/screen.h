// What the Win32 screen keeps between calls, shared by the screen
// (display_output_win32.cpp), its view (screen_view.cpp) and the window
// procedure, which queues keys.
#pragma once
#include <cstdint>

#include "display_output.h"
#include "view_layout.h"
#include "win.h"

namespace nani_win32 {

struct Screen {
  HWND window = nullptr;
  // A screen saver's screen (screen_saver.h): any key, click or real mouse
  // move is Escape; the first move is the system's, and where it was.
  bool saver = false;
  bool mouseSeen = false;
  POINT mouseAt = {};
  // Where in the window the picture goes for a screen saver over every
  // monitor: the primary monitor's part (the others black).
  RECT pictureArea = {};
  // A preview window another program made (given_window.h), drawn into.
  bool given = false;
  // The display asked to stay on (SetThreadExecutionState) while a show
  // someone watches runs; a screen saver leaves Windows' power settings be.
  bool displayHeld = false;
  bool hideCursor = false;
  int width = 0, height = 0;  // the picture's
  BITMAPINFO bitmapInfo = {};
  KeyRing* keys = nullptr;  // the front end's, while it polls

  // DwmFlush waits for the desktop's next composition (vsync).
  HRESULT(WINAPI* dwmFlush)() = nullptr;  // from dwmapi.dll, where there is one
  HMODULE dwmapi = nullptr;
  bool timerRaised = false;  // timeBeginPeriod(1) in force

  ViewRect place = {};
  bool bordersStale = true;  // the next present paints the black around the picture
  bool fullscreenNow = false;
  RECT windowedRect = {};  // to go back to from full screen
};

// screen_view.cpp: the windowed style; a window's bounds for the picture on
// the desktop of a window (or the primary one); keeping the picture's shape
// while resizing; the full-screen toggle and its keys; the picture drawn,
// scaled by the system, with black borders.
DWORD viewWindowStyle();
RECT viewWindowBounds(const Screen& s, HWND onMonitorOf);
void viewSizing(const Screen& s, WPARAM edge, RECT* r);
void viewToggleFullscreen(Screen& s);
bool viewTakesKey(Screen& s, UINT message, WPARAM key, LPARAM flags);
void viewPresent(Screen& s, HDC dc, const uint32_t* picture, const ViewRect& place);

}  // namespace nani_win32
