// The screen on Win32, for the display front end (display_output.h).
//
// Implemented: a plain window (or a borderless one over the whole monitor,
// no mode change), F11 and Alt+Enter switching between them, the window
// keeping the picture's shape while it is resized; the picture drawn with
// GDI at its place, the system scaling it (StretchDIBits: nearest at whole
// factors, HALFTONE otherwise), so the picture itself is the only copy a
// present makes; presents that wait for the desktop's composition
// (DwmFlush, looked up at run time: systems before Vista have no dwmapi.dll);
// the system timer at 1 ms while the window is up, for the timer's sleeps;
// the window's messages turned into queued key presses (a close request is
// Escape); the display kept on while a show someone watches runs. The shell
// runs no message loop of its own: the front end polls. A screen saver
// (screen_saver.h) covers every monitor and ends on any key, click or real
// mouse move; its preview draws into the settings' window (given_window.h).
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "audio_front.h"
#include "given_window.h"
#include "ptc.h"
#include "screen.h"
#include "screen_saver.h"

namespace nani_win32 {
namespace {

constexpr char windowClassName[] = "nani console";
constexpr int keyEscape = 27;

Screen theScreen;

void pushKey(Screen& s, int code) {
  if (s.keys) s.keys->push(code);
}

// A screen saver's screen: what ends it. The pointer has to travel a few
// pixels to count, as a nudged desk is no one wanting the screen back.
constexpr int realMove = 4;
bool endsScreenSaver(Screen& c, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_XBUTTONDOWN: return true;
    case WM_ACTIVATEAPP: return wParam == FALSE;  // another program came to the front
    case WM_MOUSEMOVE: {
      const POINT at = {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
      if (!c.mouseSeen) {
        c.mouseSeen = true;
        c.mouseAt = at;
        return false;
      }
      return std::abs(at.x - c.mouseAt.x) + std::abs(at.y - c.mouseAt.y) >= realMove;
    }
    default: return false;
  }
}

LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  Screen& c = theScreen;
  if (window != c.window && message != WM_NCCREATE && message != WM_CREATE)
    return DefWindowProcA(window, message, wParam, lParam);
  if (c.saver && endsScreenSaver(c, message, wParam, lParam)) {
    pushKey(c, keyEscape);
    return 0;
  }
  switch (message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      // F11 and Alt+Enter are the console's own. Alt itself and Alt+F4 (a
      // close request, so Escape) go to Windows; any other key held with Alt
      // is the key, as on the other backends. F10 comes as a system key too,
      // and Windows would take it into the menu loop: it is the show's, as
      // everywhere else, and never reaches the default handling.
      if (viewTakesKey(c, message, wParam, lParam)) return 0;
      // The next and previous music file: the media keys, N and P.
      if (const int step = wParam == VK_MEDIA_NEXT_TRACK                             ? 1
                           : wParam == VK_MEDIA_PREV_TRACK                           ? -1
                           : message == WM_SYSKEYDOWN || GetKeyState(VK_CONTROL) < 0 ? 0
                           : wParam == 'N'                                           ? 1
                           : wParam == 'P'                                           ? -1
                                                                                     : 0) {
        if (!(lParam & (1 << 30))) audioFrontSkip(step);
        return 0;
      }
      if (message == WM_SYSKEYDOWN && (wParam == VK_MENU || wParam == VK_F4)) break;
      pushKey(c, static_cast<int>(wParam));
      return 0;
    case WM_SYSCHAR:
      if (wParam == '\r') return 0;  // Alt+Enter, already served: no beep
      break;
    case WM_SYSCOMMAND:
      // Alt pressed and let go alone would enter the menu bar's
      // keyboard loop, modal, in which no frame is made and no key reaches
      // the show until another key leaves it. Alt+Enter is one such press:
      // its Enter never reaches Windows. The show has no menu bar; Alt+Space
      // still opens the window menu.
      if ((wParam & 0xFFF0) == SC_KEYMENU && lParam == 0) return 0;
      break;
    case WM_SIZING: viewSizing(c, wParam, reinterpret_cast<RECT*>(lParam)); return TRUE;
    case WM_CLOSE:
      // A close request is the viewer asking to stop: it reads as Escape,
      // and the window stays until the shell closes the console.
      pushKey(c, keyEscape);
      return 0;
    case WM_SETCURSOR:
      if (c.hideCursor && LOWORD(lParam) == HTCLIENT) {
        SetCursor(nullptr);
        return TRUE;
      }
      break;
    case WM_ERASEBKGND: return 1;  // the picture covers it; erasing would only flicker
    case WM_PAINT: {
      // The next present, a frame away, paints all of it again.
      PAINTSTRUCT paint;
      BeginPaint(window, &paint);
      EndPaint(window, &paint);
      c.bordersStale = true;
      return 0;
    }
    default: break;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

void serveMessages() {
  MSG message;
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
}

void registerWindowClass(HINSTANCE instance) {
  WNDCLASSEXA existing;
  if (GetClassInfoExA(instance, windowClassName, &existing)) return;
  WNDCLASSEXA wc = {};
  wc.cbSize = sizeof wc;
  wc.style = CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = windowProc;
  wc.hInstance = instance;
  wc.hIcon = LoadIconA(instance, MAKEINTRESOURCEA(102));
  wc.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
  wc.hbrBackground = nullptr;
  wc.lpszClassName = windowClassName;
  if (!RegisterClassExA(&wc)) throw ptc::DynamicError("could not register the console window class");
}

int monitorRefreshHz() {
  DEVMODEA mode = {};
  mode.dmSize = sizeof mode;
  if (!EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &mode)) return 0;
  // 0 and 1 stand for the hardware's default rate, whatever it is.
  return mode.dmDisplayFrequency > 1 ? static_cast<int>(mode.dmDisplayFrequency) : 0;
}

typedef HRESULT(WINAPI* DwmFlushFn)();
typedef HRESULT(WINAPI* DwmIsCompositionEnabledFn)(BOOL*);

// GetProcAddress's result as the function it is; going through void(*)()
// tells the compiler the cast is meant.
template <typename Fn>
Fn procedure(HMODULE module, const char* name) {
  return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

// DwmFlush where desktop composition is on; nullptr otherwise. Keeps
// dwmapi.dll loaded only while it is used.
DwmFlushFn compositionFlush(Screen& s) {
  if (!s.dwmapi) s.dwmapi = LoadLibraryA("dwmapi.dll");
  if (!s.dwmapi) return nullptr;
  const auto composing = procedure<DwmIsCompositionEnabledFn>(s.dwmapi, "DwmIsCompositionEnabled");
  const auto flush = procedure<DwmFlushFn>(s.dwmapi, "DwmFlush");
  BOOL on = FALSE;
  if (composing && flush && SUCCEEDED(composing(&on)) && on) return flush;
  FreeLibrary(s.dwmapi);
  s.dwmapi = nullptr;
  return nullptr;
}

void release(Screen& s) {
  if (s.displayHeld) SetThreadExecutionState(ES_CONTINUOUS);
  if (s.timerRaised) timeEndPeriod(1);
  if (s.dwmapi) FreeLibrary(s.dwmapi);
  if (s.window && !s.given) {
    HWND window = s.window;
    s.keys = nullptr;
    DestroyWindow(window);
    s.window = nullptr;
    serveMessages();
  }
  s = Screen{};
}

}  // namespace
}  // namespace nani_win32

using nani_win32::theScreen;

void ptc::DynamicError::report() const { MessageBoxA(nullptr, text, "Error", MB_OK | MB_ICONERROR); }

void displayOutputOpen(const DisplayRequest& request, DisplayOpened* opened) {
  nani_win32::Screen& c = theScreen;
  nani_win32::release(c);
  HINSTANCE instance = GetModuleHandleA(nullptr);
  nani_win32::registerWindowClass(instance);
  c.width = request.width;
  c.height = request.height;
  c.hideCursor = request.hideCursor;
  c.bitmapInfo = {};
  c.bitmapInfo.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  c.bitmapInfo.bmiHeader.biWidth = request.width;
  c.bitmapInfo.bmiHeader.biHeight = -request.height;  // top row first
  c.bitmapInfo.bmiHeader.biPlanes = 1;
  c.bitmapInfo.bmiHeader.biBitCount = 32;
  c.bitmapInfo.bmiHeader.biCompression = BI_RGB;

  DWORD style, exStyle = 0;
  RECT r;
  c.given = givenWindowChosen();
  c.saver = screenSaverChosen() && !c.given;
  c.mouseSeen = false;
  if (c.given) {
    // A preview draws straight into the window it is given, which belongs
    // to the settings' program: a child window of ours inside it would be
    // the usual way, but not every system that runs Windows programs shows
    // a child window of another process. The picture follows that window's
    // size, and the show ends when it goes away.
    c.window = reinterpret_cast<HWND>(givenWindow());
    if (!IsWindow(c.window)) {
      c.window = nullptr;
      nani_win32::release(c);
      throw ptc::DynamicError("the preview window given is no window");
    }
    c.timerRaised = timeBeginPeriod(1) == TIMERR_NOERROR;
    opened->refreshHz = nani_win32::monitorRefreshHz();
    opened->syncOffered = true;
    opened->keysCanCome = true;
    opened->everyFrame = false;
    opened->presenter = "GDI";
    return;
  }
  if (c.saver) {
    // Every monitor: the whole virtual screen, topmost.
    style = WS_POPUP;
    exStyle = WS_EX_TOPMOST;
    const int x = GetSystemMetrics(SM_XVIRTUALSCREEN), y = GetSystemMetrics(SM_YVIRTUALSCREEN);
    r = RECT{x, y, x + GetSystemMetrics(SM_CXVIRTUALSCREEN), y + GetSystemMetrics(SM_CYVIRTUALSCREEN)};
    // The picture on the primary monitor, whose corner is the desktop's
    // origin; the window's own origin is the virtual screen's.
    c.pictureArea = RECT{-x, -y, -x + GetSystemMetrics(SM_CXSCREEN), -y + GetSystemMetrics(SM_CYSCREEN)};
  } else if (request.fullscreen) {
    // A borderless window over the whole monitor: no display mode change,
    // the picture is scaled to fit instead.
    style = WS_POPUP;
    exStyle = WS_EX_TOPMOST;
    MONITORINFO monitor = {};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoA(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY), &monitor);
    r = monitor.rcMonitor;
  } else {
    // The picture's own size where the desktop has room, else smaller with
    // its shape kept; resizable.
    style = nani_win32::viewWindowStyle();
    r = nani_win32::viewWindowBounds(c, nullptr);
  }
  c.fullscreenNow = request.fullscreen || c.saver;
  c.windowedRect = RECT{};
  c.bordersStale = true;
  c.window = CreateWindowExA(exStyle, nani_win32::windowClassName, request.title, style, r.left, r.top,
                             r.right - r.left, r.bottom - r.top, nullptr, nullptr, instance, nullptr);
  if (!c.window) {
    nani_win32::release(c);
    throw ptc::DynamicError("could not create the console window");
  }
  // The show runs for a quarter of an hour without a key pressed: the
  // display stays on for as long as it does.
  c.displayHeld = !c.saver;
  if (c.displayHeld) SetThreadExecutionState(ES_CONTINUOUS | ES_DISPLAY_REQUIRED);
  ShowWindow(c.window, SW_SHOW);
  SetForegroundWindow(c.window);
  SetFocus(c.window);
  // The pointer may already rest over the new window, where no WM_SETCURSOR
  // comes until it moves.
  if (c.hideCursor) SetCursor(nullptr);
  UpdateWindow(c.window);
  nani_win32::serveMessages();
  // The sleeps of a timer's pace want the 1 ms system timer.
  c.timerRaised = timeBeginPeriod(1) == TIMERR_NOERROR;
  HDC dc = GetDC(c.window);
  if (dc) {
    nani_win32::viewPresent(c, dc, nullptr, ViewRect{0, 0, 0, 0});
    ReleaseDC(c.window, dc);
  }
  opened->refreshHz = nani_win32::monitorRefreshHz();
  opened->syncOffered = true;  // where composition is on: displayOutputSync says
  opened->keysCanCome = true;
  opened->everyFrame = false;
  opened->presenter = "GDI";
}

bool displayOutputSync(bool on) {
  nani_win32::Screen& c = theScreen;
  c.dwmFlush = on ? nani_win32::compositionFlush(c) : nullptr;
  return c.dwmFlush != nullptr;
}

void displayOutputPresent(const DisplayPicture& picture, const ViewRect& place) {
  nani_win32::Screen& c = theScreen;
  if (!c.window) return;  // a preview whose window went away
  HDC dc = GetDC(c.window);
  if (dc) {
    nani_win32::viewPresent(c, dc, picture.pixels, place);
    ReleaseDC(c.window, dc);
  }
  if (c.dwmFlush) c.dwmFlush();
}

void displayOutputPoll(KeyRing* keys, int* areaWidth, int* areaHeight) {
  nani_win32::Screen& c = theScreen;
  c.keys = keys;
  nani_win32::serveMessages();
  // The preview's window closed with the settings: the show ends as on Escape.
  if (c.given && c.window && !IsWindow(c.window)) {
    c.window = nullptr;
    keys->push(nani_win32::keyEscape);
  }
  RECT client = {};
  if (c.window) GetClientRect(c.window, &client);
  if (c.saver) client = RECT{0, 0, c.pictureArea.right - c.pictureArea.left, c.pictureArea.bottom - c.pictureArea.top};
  *areaWidth = client.right - client.left;
  *areaHeight = client.bottom - client.top;
}

void displayOutputClose(bool) { nani_win32::release(theScreen); }

int64_t displayOutputNow() {
  static LARGE_INTEGER frequency = {};
  if (frequency.QuadPart == 0) QueryPerformanceFrequency(&frequency);
  LARGE_INTEGER counter;
  QueryPerformanceCounter(&counter);
  const int64_t f = frequency.QuadPart, n = counter.QuadPart;
  return n / f * 1000000000 + n % f * 1000000000 / f;
}

// Sleeps in whole milliseconds (the timer's resolution while the window is
// up) until the deadline has passed.
void displayOutputSleepUntil(int64_t deadlineNs) {
  for (int64_t left = deadlineNs - displayOutputNow(); left > 0; left = deadlineNs - displayOutputNow()) {
    const int64_t ms = left / 1000000;
    Sleep(static_cast<DWORD>(ms > 0 ? ms : 1));
  }
}
