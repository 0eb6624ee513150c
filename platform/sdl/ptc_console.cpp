// The console on SDL2: one window (or the whole desktop) showing a picture
// of the size asked for, scaled with its aspect kept, and the keyboard.
//
// Full screen takes the desktop as it is (no mode switch); F11 and
// Alt+Enter switch between it and the window. The picture's place, scale
// and window size follow console_view.cpp. Key presses arrive only while the
// show calls update(), key() or read(): the show has no message loop of its
// own. Held keys repeat like any keyboard, so holding U keeps stepping; a
// request to close the window counts as Escape.
//
// update() is one frame of the show clock (live_console.h): every rule of
// the effect counts frames, so the show makes its frames at the show rate
// whatever the display's refresh, and presents each at the refreshes that
// are its own. Where the display reports its refresh rate, an accelerated
// renderer that syncs its presents to it is tried first, and trusted only
// when its first presents are timed at that rate. Everywhere else (a
// virtual screen reports 0 Hz, and a GL driver there throttles at a rate of
// its own while tripling the show's memory) the picture goes out through
// the window system on the CPU, scaled straight into the window's pixels,
// and a timer paces the presents. NANI_UNPACED=1 presents as fast as frames
// are made; NANI_FAKE_REFRESH=HZ stands in for a synchronised display of HZ.
#include <cstdio>

#include "given_window.h"
#include "sdl_internal.h"

namespace {

constexpr int keyEscape = 27;
constexpr const char* lostDisplay = "the connection to the display was lost";

[[noreturn]] void fail(const char* what) {
  char message[256];
  std::snprintf(message, sizeof message, "%s: %s", what, SDL_GetError());
  throw ptc::DynamicError(message);
}

void presentBlack(SDL_Renderer* renderer) {
  SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
  SDL_RenderClear(renderer);
  SDL_RenderPresent(renderer);
}

int64_t clockNow(void*) { return nani_sdl::nowNs(); }
void clockSleep(void*, int64_t deadlineNs) { nani_sdl::sleepUntilNs(deadlineNs); }

// The picture last copied in goes out; again, when it stays up for another
// refresh.
void presentPicture(void* context) {
  auto& c = *static_cast<ptc::Console::Impl*>(context);
  if (c.fakeRefreshHz > 0 && !c.freshPicture) {
    nani_sdl::sleepUntilNs(liveFakeRefreshTickNs(c.fakeRefreshHz, c.fakeOriginNs, nani_sdl::nowNs()));
    return;
  }
  c.freshPicture = false;
  nani_sdl::viewPresent(c);
  if (c.fakeRefreshHz > 0)
    nani_sdl::sleepUntilNs(liveFakeRefreshTickNs(c.fakeRefreshHz, c.fakeOriginNs, nani_sdl::nowNs()));
}

int displayRefreshHz(SDL_Window* window) {
  SDL_DisplayMode mode{};
  const int display = SDL_GetWindowDisplayIndex(window);
  if (display < 0 || SDL_GetCurrentDisplayMode(display, &mode) != 0) return 0;
  return mode.refresh_rate;
}

// An accelerated renderer whose presents wait for the display's refresh, on
// a window already shown; nullptr when there is none, or when its presents,
// timed, do not keep the rate the display reports.
SDL_Renderer* syncedRenderer(SDL_Window* window, int refreshHz) {
  if (refreshHz <= 0) return nullptr;
  SDL_Renderer* renderer =
      SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
  if (!renderer) return nullptr;
  SDL_RendererInfo info{};
  const LiveDisplay black{renderer, clockNow, clockSleep,
                          [](void* r) { presentBlack(static_cast<SDL_Renderer*>(r)); }};
  if (SDL_GetRendererInfo(renderer, &info) == 0 && (info.flags & SDL_RENDERER_PRESENTVSYNC) &&
      liveConsoleProbeSync(black, refreshHz))
    return renderer;
  SDL_DestroyRenderer(renderer);
  return nullptr;
}

}  // namespace

void ptc::Console::Impl::release() {
  liveConsoleFinish(&live);
  if (nani_sdl::displayLost()) {
    // SDL waits for the server's answer when it takes a window down, which
    // a lost display never sends: what is left goes with the process.
    texture = nullptr;
    renderer = nullptr;
    window = nullptr;
    videoStarted = false;
  }
  if (texture) SDL_DestroyTexture(texture);
  if (renderer) SDL_DestroyRenderer(renderer);
  if (window) {
    SDL_DestroyWindow(window);
    SDL_ShowCursor(SDL_ENABLE);
  }
  texture = nullptr;
  renderer = nullptr;
  direct = false;
  window = nullptr;
  width = height = 0;
  if (videoStarted) nani_sdl::stopVideo();
  videoStarted = false;
}

void ptc::Console::Impl::serveEvents() {
  if (!videoStarted) return;
  SDL_Event event;
  while (SDL_PollEvent(&event)) {
    switch (event.type) {
      case SDL_KEYDOWN:
        if (nani_sdl::viewTakesKey(*this, event.key)) break;
        live.keys.push(nani_sdl::virtualKeyOf(event.key.keysym.sym, event.key.keysym.scancode));
        break;
      case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_CLOSE) live.keys.push(keyEscape);
        if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) layoutStale = true;
        break;
      case SDL_QUIT: live.keys.push(keyEscape); break;
      default: break;
    }
  }
}

namespace ptc {

Console::Console() : impl(new Impl) {}

Console::~Console() {
  impl->release();
  delete impl;
}

bool Console::option(const char* text) {
  const auto is = [text](const char* name) { return text && SDL_strcmp(text, name) == 0; };
  if (is("fullscreen output")) impl->fullscreen = true;
  else if (is("windowed output")) impl->fullscreen = false;
  else if (is("hide cursor")) impl->hideCursor = true;
  else if (is("show cursor")) impl->hideCursor = false;
  else return false;
  return true;
}

void Console::open(const char* title, int width, int height, const Format& format, int) {
  if (format.bits != 32 || format.r != 0xFF0000 || format.g != 0xFF00 || format.b != 0xFF)
    throw DynamicError("open: only the 32-bit format 0xFF0000/0xFF00/0xFF is offered");
  if (width <= 0 || height <= 0) throw DynamicError("open: the console size must be positive");
  impl->release();

  if (!nani_sdl::startVideo()) fail("cannot open a display");
  impl->videoStarted = true;

  // Full screen: a window the size of the desktop, so that it covers the
  // screen even where no window manager acts on the full-screen request.
  // A window: the picture's own size where the desktop has room, else
  // scaled down to fit (console_view.cpp).
  // A screen saver's window (given_window.h) is taken as it is, and drawn
  // into on the CPU: a renderer of ours has no business in another
  // program's window.
  impl->given = givenWindowChosen();
  if (impl->given) {
    impl->window = nani_sdl::openGivenWindow(givenWindow());
    if (!impl->window) fail("open: cannot draw into the window given");
  } else {
    const ViewRect fit = nani_sdl::windowedSize(width, height, nullptr);
    int windowWidth = fit.w, windowHeight = fit.h;
    SDL_Rect desktop;
    if (impl->fullscreen && SDL_GetDisplayBounds(0, &desktop) == 0) {
      windowWidth = desktop.w;
      windowHeight = desktop.h;
    }
    // Hidden until it has its icon; shown before its renderer is chosen,
    // since presents to a hidden window need not keep the display's pace.
    const Uint32 flags = SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI |
                         (impl->fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    impl->window = SDL_CreateWindow(title ? title : "", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                    windowWidth, windowHeight, flags);
    if (!impl->window) fail("open: cannot create the window");
    nani_sdl::setWindowIcon(impl->window);
  }
  nani_sdl::watchDisplayLoss(impl->window);
  impl->fullscreenNow = impl->fullscreen && !impl->given;
  impl->windowedAt = SDL_Rect{0, 0, 0, 0};

  if (!impl->given) SDL_ShowWindow(impl->window);
  // The renderer and the pace: see the top of this file.
  LivePacing pacing = LivePacing::unpaced;
  const bool paced = !framePacingRefused();
  const int fakeHz = liveFakeRefreshHz();
  const int displayHz = fakeHz >= 0 ? fakeHz : displayRefreshHz(impl->window);
  impl->fakeRefreshHz = 0;
  if (paced && fakeHz < 0 && !impl->given) impl->renderer = syncedRenderer(impl->window, displayHz);
  if (impl->renderer) {
    pacing = LivePacing::vsync;
  } else if (paced && fakeHz > 0) {
    pacing = LivePacing::vsync;
    impl->fakeRefreshHz = fakeHz;
  } else if (paced) {
    pacing = LivePacing::timer;
  }
  // Without a synchronised renderer the picture goes straight into the
  // window's own pixels, presented through the window system: the frame is
  // made on the CPU anyway, and a GL driver would more than triple the
  // show's memory.
  impl->direct = !impl->renderer;
  impl->width = width;
  impl->height = height;
  impl->layoutStale = true;
  nani_sdl::viewLayout(*impl);
  if (!impl->scalable) fail("open: cannot show the picture in the window");

  // The pointer over another program's window is that program's.
  if (impl->hideCursor && !impl->given) SDL_ShowCursor(SDL_DISABLE);
  // Black until the first picture comes; that present is the show clock's
  // start and the fake display's first tick.
  if (impl->direct) SDL_UpdateWindowSurface(impl->window);
  else presentBlack(impl->renderer);
  if (!impl->given) SDL_RaiseWindow(impl->window);
  const int64_t now = nani_sdl::nowNs();
  impl->fakeOriginNs = now;
  liveConsoleStart(&impl->live, pacing, displayHz, now);
  SDL_RendererInfo info{};
  impl->live.presenter = "window surface";
  if (impl->renderer && SDL_GetRendererInfo(impl->renderer, &info) == 0) impl->live.presenter = info.name;
}

void Console::close() { impl->release(); }

int Console::width() const { return impl->width; }
int Console::height() const { return impl->height; }

void Console::update() {
  if (!impl->renderer && !impl->direct) throw DynamicError("update: the console is not open");
  if (nani_sdl::displayLost()) throw DynamicError(lostDisplay);
  liveConsoleUpdate(&impl->live, LiveDisplay{impl, clockNow, clockSleep, presentPicture});
  impl->serveEvents();
  if (nani_sdl::displayLost()) throw DynamicError(lostDisplay);
}

bool Console::key() {
  impl->serveEvents();
  return impl->live.keys.count > 0;
}

Key Console::read() {
  int code = 0;
  while (!impl->live.keys.pop(code)) {
    if (!impl->window) throw DynamicError("read: no key press waits and the console is closed");
    if (nani_sdl::displayLost()) throw DynamicError(lostDisplay);
    // Polled for the reason the chooser polls (dialog_sdl.cpp).
    SDL_Delay(5);
    impl->serveEvents();
  }
  return Key(code);
}

}  // namespace ptc

void ptc::DynamicError::report() const { std::fprintf(stderr, "display error: %s\n", text); }
