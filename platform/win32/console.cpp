// The console on Win32: a plain window (or a borderless one over the whole
// monitor) that shows the picture with GDI and turns the window's messages
// into queued key presses. The shell runs no message loop of its own, so
// every console operation serves the window's messages before it returns.
//
// update() is one frame of the show clock (live_console.h): every rule of
// the effect counts frames, so the show makes its frames at the show rate
// whatever the monitor's refresh, and presents each at the refreshes that
// are its own. Where desktop composition is on, DwmFlush waits for the
// desktop's next composition, trusted only when its first calls are timed
// at the monitor's rate (EnumDisplaySettings). Elsewhere a timer paces the
// presents, with the system timer at 1 ms while the console is open.
// NANI_UNPACED=1 presents as fast as frames are made; NANI_FAKE_REFRESH=HZ
// stands in for a synchronised monitor of HZ. dwmapi.dll is looked up at
// run time: systems before Vista have none.
#include "console.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "given_window.h"
#include "screen_saver.h"

namespace ptc {
namespace {

constexpr char windowClassName[] = "nani console";
constexpr int keyEscape = 27;

void pushKey(Console::Impl& c, int code) { c.live.keys.push(code); }

void present(Console::Impl& c, HDC dc) { viewPresent(c, dc); }

// A screen saver's console: what ends it. The pointer has to travel a few
// pixels to count, as a nudged desk is no one wanting the screen back.
constexpr int realMove = 4;
bool endsScreenSaver(Console::Impl& c, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_XBUTTONDOWN:
      return true;
    case WM_ACTIVATEAPP:
      return wParam == FALSE;  // another program came to the front
    case WM_MOUSEMOVE: {
      const POINT at = {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
      if (!c.mouseSeen) {
        c.mouseSeen = true;
        c.mouseAt = at;
        return false;
      }
      return std::abs(at.x - c.mouseAt.x) + std::abs(at.y - c.mouseAt.y) >= realMove;
    }
    default:
      return false;
  }
}

LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* c = reinterpret_cast<Console::Impl*>(GetWindowLongPtrA(window, GWLP_USERDATA));
  if (message == WM_NCCREATE) {
    c = static_cast<Console::Impl*>(reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams);
    SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(c));
  }
  if (!c) return DefWindowProcA(window, message, wParam, lParam);
  if (c->saver && endsScreenSaver(*c, message, wParam, lParam)) {
    pushKey(*c, keyEscape);
    return 0;
  }
  switch (message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      // F11 and Alt+Enter are the console's own. Alt itself and Alt+F4 (a
      // close request, so Escape) go to Windows; any other key held with Alt
      // is the key, as on the other backends.
      if (viewTakesKey(*c, message, wParam, lParam)) return 0;
      if (message == WM_SYSKEYDOWN && (wParam == VK_MENU || wParam == VK_F4 || wParam == VK_F10)) break;
      pushKey(*c, static_cast<int>(wParam));
      return 0;
    case WM_SYSCHAR:
      if (wParam == '\r') return 0;  // Alt+Enter, already served: no beep
      break;
    case WM_SYSCOMMAND:
      // Alt (or F10) pressed and let go alone would enter the menu bar's
      // keyboard loop, modal, in which no frame is made and no key reaches
      // the show until another key leaves it. Alt+Enter is one such press:
      // its Enter never reaches Windows. The show has no menu bar; Alt+Space
      // still opens the window menu.
      if ((wParam & 0xFFF0) == SC_KEYMENU && lParam == 0) return 0;
      break;
    case WM_SIZING:
      viewSizing(*c, wParam, reinterpret_cast<RECT*>(lParam));
      return TRUE;
    case WM_SIZE:
      c->layoutStale = true;
      break;
    case WM_CLOSE:
      // A close request is the viewer asking to stop: it reads as Escape,
      // and the window stays until the shell closes the console.
      pushKey(*c, keyEscape);
      return 0;
    case WM_SETCURSOR:
      if (c->hideCursor && LOWORD(lParam) == HTCLIENT) {
        SetCursor(nullptr);
        return TRUE;
      }
      break;
    case WM_ERASEBKGND:
      return 1;  // the picture covers it; erasing would only flicker
    case WM_PAINT: {
      PAINTSTRUCT paint;
      HDC dc = BeginPaint(window, &paint);
      if (c->picture) present(*c, dc);
      EndPaint(window, &paint);
      return 0;
    }
    default:
      break;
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
  if (!RegisterClassExA(&wc)) throw DynamicError("could not register the console window class");
}

int64_t nowNs() {
  static LARGE_INTEGER frequency = {};
  if (frequency.QuadPart == 0) QueryPerformanceFrequency(&frequency);
  LARGE_INTEGER counter;
  QueryPerformanceCounter(&counter);
  const int64_t f = frequency.QuadPart, c = counter.QuadPart;
  return c / f * 1000000000 + c % f * 1000000000 / f;
}

// Sleeps in whole milliseconds (the timer's resolution while the console is
// open) until the deadline has passed.
void sleepUntilNs(int64_t deadlineNs) {
  for (int64_t left = deadlineNs - nowNs(); left > 0; left = deadlineNs - nowNs()) {
    const int64_t ms = left / 1000000;
    Sleep(static_cast<DWORD>(ms > 0 ? ms : 1));
  }
}

int monitorRefreshHz() {
  DEVMODEA mode = {};
  mode.dmSize = sizeof mode;
  if (!EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &mode)) return 0;
  // 0 and 1 stand for the hardware's default rate, whatever it is.
  return mode.dmDisplayFrequency > 1 ? static_cast<int>(mode.dmDisplayFrequency) : 0;
}

int64_t clockNow(void*) { return nowNs(); }
void clockSleep(void*, int64_t deadlineNs) { sleepUntilNs(deadlineNs); }

// The picture last copied in goes out; again, when it stays up for another
// refresh.
void presentPicture(void* context) {
  Console::Impl& c = *static_cast<Console::Impl*>(context);
  if (!c.window) return;  // a preview whose window went away
  HDC dc = GetDC(c.window);
  if (dc) {
    present(c, dc);
    ReleaseDC(c.window, dc);
  }
  if (c.dwmFlush) c.dwmFlush();
  if (c.fakeRefreshHz > 0) sleepUntilNs(liveFakeRefreshTickNs(c.fakeRefreshHz, c.fakeOriginNs, nowNs()));
}

// DwmFlush when composition is on and the flush, timed, keeps the monitor's
// rate; nullptr otherwise. Keeps dwmapi.dll loaded only when it is used.
typedef HRESULT(WINAPI* DwmFlushFn)();
typedef HRESULT(WINAPI* DwmIsCompositionEnabledFn)(BOOL*);

// GetProcAddress's result as the function it is; going through void(*)()
// tells the compiler the cast is meant.
template <typename Fn>
Fn procedure(HMODULE module, const char* name) {
  return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

DwmFlushFn syncedFlush(Console::Impl& c, int refreshHz) {
  if (refreshHz <= 0) return nullptr;
  c.dwmapi = LoadLibraryA("dwmapi.dll");
  if (!c.dwmapi) return nullptr;
  const auto composing = procedure<DwmIsCompositionEnabledFn>(c.dwmapi, "DwmIsCompositionEnabled");
  const auto flush = procedure<DwmFlushFn>(c.dwmapi, "DwmFlush");
  BOOL on = FALSE;
  if (composing && flush && SUCCEEDED(composing(&on)) && on) {
    bool flushed = true;
    struct Probe {
      DwmFlushFn flush;
      bool* flushed;
    } probe = {flush, &flushed};
    const LiveDisplay flushes = {&probe, clockNow, clockSleep, [](void* p) {
                                   auto& probe = *static_cast<Probe*>(p);
                                   if (FAILED(probe.flush())) *probe.flushed = false;
                                 }};
    if (liveConsoleProbeSync(flushes, refreshHz) && flushed) return flush;
  }
  FreeLibrary(c.dwmapi);
  c.dwmapi = nullptr;
  return nullptr;
}

// How update keeps the pace, and the monitor's rate (0 when unknown).
LivePacing choosePacing(Console::Impl& c, int* refreshHz) {
  c.dwmFlush = nullptr;
  c.fakeRefreshHz = 0;
  const int fakeHz = liveFakeRefreshHz();
  *refreshHz = fakeHz >= 0 ? fakeHz : monitorRefreshHz();
  if (framePacingRefused()) return LivePacing::unpaced;
  if (fakeHz < 0) c.dwmFlush = syncedFlush(c, *refreshHz);
  if (c.dwmFlush) return LivePacing::vsync;
  // Sleeps of a timer, and the fake monitor's, want the 1 ms system timer.
  c.timerRaised = timeBeginPeriod(1) == TIMERR_NOERROR;
  if (fakeHz > 0) {
    c.fakeRefreshHz = fakeHz;
    return LivePacing::vsync;
  }
  return LivePacing::timer;
}

// The pace, and the show clock from the console's opening.
void startClock(Console::Impl& c) {
  int refreshHz = 0;
  const LivePacing pacing = choosePacing(c, &refreshHz);
  const int64_t now = nowNs();
  c.fakeOriginNs = now;
  liveConsoleStart(&c.live, pacing, refreshHz, now);
  c.live.presenter = "GDI";
}

// The preview's window closed with the settings: the show ends as on Escape.
void givenWindowGone(Console::Impl& c) {
  if (!c.given || !c.window || IsWindow(c.window)) return;
  c.window = nullptr;
  pushKey(c, keyEscape);
}

void requireOpen(const Console::Impl& c) {
  if (!c.open) throw DynamicError("console is not open");
}

}  // namespace

void DynamicError::report() const {
  MessageBoxA(nullptr, text, "Error", MB_OK | MB_ICONERROR);
}

Console::Console() : impl(new Impl) {}

Console::~Console() {
  close();
  delete impl;
}

bool Console::option(const char* text) {
  if (std::strcmp(text, "fullscreen output") == 0) {
    impl->fullscreen = true;
    return true;
  }
  if (std::strcmp(text, "windowed output") == 0) {
    impl->fullscreen = false;
    return true;
  }
  if (std::strcmp(text, "hide cursor") == 0) {
    impl->hideCursor = true;
    return true;
  }
  return false;
}

void Console::open(const char* title, int width, int height, const Format& format, int) {
  Impl& c = *impl;
  if (c.open) throw DynamicError("console is already open");
  if (format.bits != 32 || format.r != 0xFF0000 || format.g != 0xFF00 || format.b != 0xFF)
    throw DynamicError("only 32-bit 0x00RRGGBB pixels can be shown");
  if (width <= 0 || height <= 0 || width > 16384 || height > 16384)
    throw DynamicError("console size out of range");

  HINSTANCE instance = GetModuleHandleA(nullptr);
  registerWindowClass(instance);

  c.width = width;
  c.height = height;
  c.picture = new (std::nothrow) uint32_t[static_cast<size_t>(width) * height]();
  if (!c.picture) throw DynamicError("out of memory for the console picture");
  c.bitmapInfo = {};
  c.bitmapInfo.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  c.bitmapInfo.bmiHeader.biWidth = width;
  c.bitmapInfo.bmiHeader.biHeight = -height;  // top row first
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
      delete[] c.picture;
      c.picture = nullptr;
      throw DynamicError("the preview window given is no window");
    }
    c.open = true;
    startClock(c);
    return;
  } else if (c.saver) {
    // Every monitor: the whole virtual screen, topmost.
    style = WS_POPUP;
    exStyle = WS_EX_TOPMOST;
    const int x = GetSystemMetrics(SM_XVIRTUALSCREEN), y = GetSystemMetrics(SM_YVIRTUALSCREEN);
    r = RECT{x, y, x + GetSystemMetrics(SM_CXVIRTUALSCREEN), y + GetSystemMetrics(SM_CYVIRTUALSCREEN)};
    // The picture on the primary monitor, whose corner is the desktop's
    // origin; the window's own origin is the virtual screen's.
    c.pictureArea = RECT{-x, -y, -x + GetSystemMetrics(SM_CXSCREEN), -y + GetSystemMetrics(SM_CYSCREEN)};
  } else if (c.fullscreen) {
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
    style = viewWindowStyle();
    r = viewWindowBounds(c, nullptr);
  }
  c.fullscreenNow = c.fullscreen || c.saver;
  c.windowedRect = RECT{};
  c.layoutStale = true;
  c.scaledStale = true;
  c.window = CreateWindowExA(exStyle, windowClassName, title, style, r.left, r.top, r.right - r.left,
                             r.bottom - r.top, nullptr, nullptr, instance, &c);
  if (!c.window) {
    delete[] c.picture;
    c.picture = nullptr;
    throw DynamicError("could not create the console window");
  }
  c.open = true;
  // The show runs for a quarter of an hour without a key pressed: the
  // display stays on for as long as it does.
  c.displayHeld = !c.saver && !c.given;
  if (c.displayHeld) SetThreadExecutionState(ES_CONTINUOUS | ES_DISPLAY_REQUIRED);
  ShowWindow(c.window, SW_SHOW);
  SetForegroundWindow(c.window);
  SetFocus(c.window);
  // The pointer may already rest over the new window, where no WM_SETCURSOR
  // comes until it moves.
  if (c.hideCursor) SetCursor(nullptr);
  UpdateWindow(c.window);
  serveMessages();
  startClock(c);
}

void Console::close() {
  Impl& c = *impl;
  liveConsoleFinish(&c.live);
  if (c.displayHeld) SetThreadExecutionState(ES_CONTINUOUS);
  c.displayHeld = false;
  if (c.timerRaised) timeEndPeriod(1);
  c.timerRaised = false;
  if (c.dwmapi) FreeLibrary(c.dwmapi);
  c.dwmapi = nullptr;
  c.dwmFlush = nullptr;
  if (c.window && !c.given) {
    DestroyWindow(c.window);
    serveMessages();
  }
  c.window = nullptr;
  delete[] c.picture;
  c.picture = nullptr;
  c.open = false;
  c.live.keys.clear();
}

int Console::width() const {
  requireOpen(*impl);
  return impl->width;
}

int Console::height() const {
  requireOpen(*impl);
  return impl->height;
}

void Console::update() {
  Impl& c = *impl;
  requireOpen(c);
  liveConsoleUpdate(&c.live, LiveDisplay{&c, clockNow, clockSleep, presentPicture});
  serveMessages();
  givenWindowGone(c);
}

bool Console::key() {
  requireOpen(*impl);
  serveMessages();
  givenWindowGone(*impl);
  return impl->live.keys.count > 0;
}

Key Console::read() {
  Impl& c = *impl;
  requireOpen(c);
  serveMessages();
  // Like the library it stands for, reading waits for a key when none is queued.
  int code = 0;
  while (!c.live.keys.pop(code)) {
    WaitMessage();
    serveMessages();
  }
  return Key(code);
}

}  // namespace ptc
