// The console's picture on the screen: its place and scale in the window
// (view_layout.h, the same rule on every backend), a window that fits the
// desktop and keeps the picture's shape when resized, and the full-screen
// toggle (F11, Alt+Enter) that the console serves itself between frames.
#include "console.h"

namespace ptc {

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
RECT viewWindowBounds(const Console::Impl& c, HWND onMonitorOf) {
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
void viewSizing(const Console::Impl& c, WPARAM edge, RECT* r) {
  if (c.fullscreenNow) return;
  const SIZE frame = frameSize(windowedStyle);
  int w = r->right - r->left - frame.cx, h = r->bottom - r->top - frame.cy;
  if (w < 1) w = 1;
  if (h < 1) h = 1;
  const bool heightLeads = edge == WMSZ_TOP || edge == WMSZ_BOTTOM;
  if (heightLeads) w = static_cast<int>(static_cast<int64_t>(h) * c.width / c.height);
  else h = static_cast<int>(static_cast<int64_t>(w) * c.height / c.width);
  if (edge == WMSZ_TOP || edge == WMSZ_TOPLEFT || edge == WMSZ_TOPRIGHT) r->top = r->bottom - h - frame.cy;
  else r->bottom = r->top + h + frame.cy;
  if (edge == WMSZ_LEFT || edge == WMSZ_TOPLEFT || edge == WMSZ_BOTTOMLEFT) r->left = r->right - w - frame.cx;
  else r->right = r->left + w + frame.cx;
}

void viewToggleFullscreen(Console::Impl& c) {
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
  c.layoutStale = true;
  // A new style may give the window system a new window: the keys stay here.
  SetForegroundWindow(c.window);
  SetFocus(c.window);
  InvalidateRect(c.window, nullptr, FALSE);
}

bool viewTakesKey(Console::Impl& c, UINT message, WPARAM key, LPARAM flags) {
  const bool repeat = (flags & (1 << 30)) != 0;
  const bool alt = message == WM_SYSKEYDOWN && (flags & (1 << 29)) != 0;
  if ((message == WM_KEYDOWN || message == WM_SYSKEYDOWN) && (key == VK_F11 || (alt && key == VK_RETURN))) {
    if (!repeat) viewToggleFullscreen(c);
    return true;
  }
  return false;
}

void viewPresent(Console::Impl& c, HDC dc) {
  RECT client;
  GetClientRect(c.window, &client);
  const RECT area = c.saver ? c.pictureArea : client;
  const int areaW = area.right - area.left, areaH = area.bottom - area.top;
  if (c.layoutStale || c.areaWidth != areaW || c.areaHeight != areaH) {
    c.layoutStale = false;
    c.scaledStale = true;
    c.areaWidth = areaW;
    c.areaHeight = areaH;
    c.place = viewPlace(c.width, c.height, areaW, areaH);
    c.place.x += area.left;
    c.place.y += area.top;
    c.scalable = c.place.w > 0 && c.place.h > 0 &&
                 pictureScalerSetup(&c.scaler, c.width, c.height, c.place.w, c.place.h);
    if (c.scalable) c.scaled.assign(static_cast<size_t>(c.place.w) * static_cast<size_t>(c.place.h), 0);
  }
  // Black borders; ExcludeClipRect keeps them from flickering over the picture.
  const int saved = SaveDC(dc);
  if (c.scalable) ExcludeClipRect(dc, c.place.x, c.place.y, c.place.x + c.place.w, c.place.y + c.place.h);
  FillRect(dc, &client, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  RestoreDC(dc, saved);
  if (!c.scalable) return;
  // A picture that stays up for another refresh is scaled once.
  if (c.scaledStale) {
    pictureScale(&c.scaler, c.picture, c.scaled.data(), c.place.w);
    c.scaledStale = false;
  }
  BITMAPINFO info = c.bitmapInfo;
  info.bmiHeader.biWidth = c.place.w;
  info.bmiHeader.biHeight = -c.place.h;  // top row first
  SetDIBitsToDevice(dc, c.place.x, c.place.y, static_cast<DWORD>(c.place.w), static_cast<DWORD>(c.place.h), 0, 0, 0,
                    static_cast<UINT>(c.place.h), c.scaled.data(), &info, DIB_RGB_COLORS);
}

}  // namespace ptc
