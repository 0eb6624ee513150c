// The console's picture on the screen: its place and scale in the window
// (view_layout.h, the same rule on every backend), a window that fits the
// desktop and keeps the picture's shape when resized, and the full-screen
// toggle (F11, Alt+Enter) that the console serves itself between frames.
#include "screen.h"

namespace nani_win32 {

namespace {

constexpr DWORD windowedStyle = WS_OVERLAPPEDWINDOW;

RECT monitorRect(HWND window, bool work) {
  MONITORINFO monitor = {};
  monitor.cbSize = sizeof monitor;
  HMONITOR m = window ? MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST)
                      : MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
  GetMonitorInfoA(m, &monitor);
  return work ? monitor.rcWork : monitor.rcMonitor;
}

// What a window's frame adds to its inside.
SIZE frameSize(DWORD style) {
  RECT r{0, 0, 0, 0};
  AdjustWindowRectEx(&r, style, FALSE, 0);
  return SIZE{r.right - r.left, r.bottom - r.top};
}

}  // namespace

DWORD viewWindowStyle() { return windowedStyle; }

// The picture's own size where the free part of the desktop has room, else
// the largest of its shape that does; centred there.
RECT viewWindowBounds(const Screen& c, HWND onMonitorOf) {
  const RECT work = monitorRect(onMonitorOf, true);
  const int workW = work.right - work.left, workH = work.bottom - work.top;
  const SIZE frame = frameSize(windowedStyle);
  const ViewRect fit = viewWindowFit(c.width, c.height, workW, workH, frame.cx, frame.cy);
  const int w = fit.w + frame.cx, h = fit.h + frame.cy;
  const int x = work.left + (workW > w ? (workW - w) / 2 : 0), y = work.top + (workH > h ? (workH - h) / 2 : 0);
  return RECT{x, y, x + w, y + h};
}

// Dragging an edge or a corner keeps the inside in the picture's shape: the
// dragged side decides, the other follows.
void viewSizing(const Screen& c, WPARAM edge, RECT* r) {
  if (c.fullscreenNow) return;
  const SIZE frame = frameSize(windowedStyle);
  int w = r->right - r->left - frame.cx, h = r->bottom - r->top - frame.cy;
  if (w < 1) w = 1;
  if (h < 1) h = 1;
  const bool heightLeads = edge == WMSZ_TOP || edge == WMSZ_BOTTOM;
  if (heightLeads)
    w = static_cast<int>(static_cast<int64_t>(h) * c.width / c.height);
  else
    h = static_cast<int>(static_cast<int64_t>(w) * c.height / c.width);
  if (edge == WMSZ_TOP || edge == WMSZ_TOPLEFT || edge == WMSZ_TOPRIGHT)
    r->top = r->bottom - h - frame.cy;
  else
    r->bottom = r->top + h + frame.cy;
  if (edge == WMSZ_LEFT || edge == WMSZ_TOPLEFT || edge == WMSZ_BOTTOMLEFT)
    r->left = r->right - w - frame.cx;
  else
    r->right = r->left + w + frame.cx;
}

void viewToggleFullscreen(Screen& c) {
  // A preview keeps the place it is given; a screen saver covers every monitor.
  if (!c.window || c.given || c.saver) return;
  if (!c.fullscreenNow) {
    GetWindowRect(c.window, &c.windowedRect);
    const RECT r = monitorRect(c.window, false);  // the monitor the window is on
    SetWindowLongPtrA(c.window, GWL_STYLE, WS_POPUP | WS_VISIBLE);
    SetWindowPos(c.window, HWND_TOPMOST, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_FRAMECHANGED);
  } else {
    RECT r = c.windowedRect;
    if (r.right <= r.left) r = viewWindowBounds(c, c.window);  // opened full screen
    SetWindowLongPtrA(c.window, GWL_STYLE, windowedStyle | WS_VISIBLE);
    SetWindowPos(c.window, HWND_NOTOPMOST, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_FRAMECHANGED);
  }
  c.fullscreenNow = !c.fullscreenNow;
  c.bordersStale = true;
  // A new style may give the window system a new window: the keys stay here.
  SetForegroundWindow(c.window);
  SetFocus(c.window);
  InvalidateRect(c.window, nullptr, FALSE);
}

bool viewTakesKey(Screen& c, UINT message, WPARAM key, LPARAM flags) {
  const bool repeat = (flags & (1 << 30)) != 0;
  const bool alt = message == WM_SYSKEYDOWN && (flags & (1 << 29)) != 0;
  if ((message == WM_KEYDOWN || message == WM_SYSKEYDOWN) && (key == VK_F11 || (alt && key == VK_RETURN))) {
    if (!repeat) viewToggleFullscreen(c);
    return true;
  }
  return false;
}

// The system scales: nearest (COLORONCOLOR) where every picture pixel becomes
// an even block, HALFTONE otherwise, which averages the picture's pixels
// under each of the screen's, so thin lines stay even, and visible where
// the picture is made smaller. A screen saver's place is on the primary
// monitor's part of its window.
void viewPresent(Screen& c, HDC dc, const uint32_t* picture, const ViewRect& at) {
  ViewRect place = at;
  if (c.saver) {
    place.x += c.pictureArea.left;
    place.y += c.pictureArea.top;
  }
  const bool moved = place.x != c.place.x || place.y != c.place.y || place.w != c.place.w || place.h != c.place.h;
  if (moved) {
    c.place = place;
    c.bordersStale = true;
  }
  const bool shown = picture && c.place.w > 0 && c.place.h > 0;
  if (c.bordersStale || !shown) {
    RECT client;
    GetClientRect(c.window, &client);
    // ExcludeClipRect keeps the black from flickering over the picture.
    const int saved = SaveDC(dc);
    if (shown) ExcludeClipRect(dc, c.place.x, c.place.y, c.place.x + c.place.w, c.place.y + c.place.h);
    FillRect(dc, &client, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    RestoreDC(dc, saved);
    c.bordersStale = !shown;
  }
  if (!shown) return;
  const bool whole =
      c.place.w % c.width == 0 && c.place.h % c.height == 0 && c.place.w / c.width == c.place.h / c.height;
  SetStretchBltMode(dc, whole ? COLORONCOLOR : HALFTONE);
  SetBrushOrgEx(dc, 0, 0, nullptr);  // HALFTONE asks for it
  StretchDIBits(dc, c.place.x, c.place.y, c.place.w, c.place.h, 0, 0, c.width, c.height, picture, &c.bitmapInfo,
                DIB_RGB_COLORS, SRCCOPY);
}

}  // namespace nani_win32
