// The screen on SDL2, for the display front end (display_output.h).
//
// Implemented: a window, or the whole desktop as it is (no mode switch), F11
// and Alt+Enter switching between them; the picture at its place, scaled on
// the GPU or else on the CPU; presents that wait for the refresh (vsync) on
// an accelerated renderer; key presses in the Windows numbering, a close
// request as Escape; the icon; an X server that goes away (display_loss_x11.cpp)
// failing the next call instead of exiting; drawing into another program's
// window (a screen saver's, given_window.h), on the CPU, at its own size.
//
// Where the picture is scaled: an accelerated renderer (SDL_Renderer on a
// GPU) takes the picture as it is into a streaming texture, one copy, and
// the GPU scales it (nearest at whole factors, linear otherwise). It is used
// where the display reports its refresh rate and the renderer is not GL
// drawn by the CPU (Mesa's llvmpipe and its kin: a virtual screen reports
// 0 Hz, and GL there costs more CPU and memory than the CPU scaler it would
// replace). Everywhere else the CPU scales (picture_scaler.h) straight into
// the window's own pixels, and only the picture's part of the window goes
// out again at each present. NANI_RENDERER=gpu or cpu forces either.
#include <cstdio>
#include <cstring>

#include "audio_front.h"
#include "given_window.h"
#include "sdl_internal.h"

namespace nani_sdl {

namespace {

constexpr int keyEscape = 27;
constexpr const char* lostDisplay = "the connection to the display was lost";

Screen theScreen;

[[noreturn]] void fail(const char* what) {
  char message[256];
  std::snprintf(message, sizeof message, "%s: %s", what, SDL_GetError());
  throw ptc::DynamicError(message);
}

int displayRefreshHz(SDL_Window* window) {
  SDL_DisplayMode mode{};
  const int display = SDL_GetWindowDisplayIndex(window);
  if (display < 0 || SDL_GetCurrentDisplayMode(display, &mode) != 0) return 0;
  return mode.refresh_rate;
}

// GL whose drawing the CPU does: Mesa's software rasterisers.
bool drawnByTheCpu(SDL_Renderer* renderer) {
  SDL_RendererInfo info{};
  if (SDL_GetRendererInfo(renderer, &info) != 0 || !(info.flags & SDL_RENDERER_ACCELERATED)) return true;
  if (std::strcmp(info.name, "software") == 0) return true;
  if (std::strncmp(info.name, "opengl", 6) != 0) return false;  // Direct3D, Metal: a GPU
  using GetString = const unsigned char* (*)(unsigned);
  const auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  const unsigned glRenderer = 0x1F01;
  const char* name = getString ? reinterpret_cast<const char*>(getString(glRenderer)) : nullptr;
  if (!name) return true;
  return std::strstr(name, "llvmpipe") || std::strstr(name, "softpipe") || std::strstr(name, "swrast") ||
         std::strstr(name, "Software Rasterizer");
}

// An accelerated renderer, where the top of this file says; nullptr elsewhere.
SDL_Renderer* acceleratedRenderer(Screen& s, int refreshHz) {
  const char* choice = SDL_getenv("NANI_RENDERER");
  const bool forced = choice && std::strcmp(choice, "gpu") == 0;
  if (choice && std::strcmp(choice, "cpu") == 0) return nullptr;
  if (!forced && refreshHz <= 0) return nullptr;
  SDL_Renderer* renderer = SDL_CreateRenderer(s.window, -1, SDL_RENDERER_ACCELERATED);
  if (!renderer) return nullptr;
  if (!forced && drawnByTheCpu(renderer)) {
    SDL_DestroyRenderer(renderer);
    return nullptr;
  }
  return renderer;
}

void release(Screen& s) {
  if (displayLost()) {
    // SDL waits for the server's answer when it takes a window down, which
    // a lost display never sends: what is left goes with the process.
    s = Screen{};
    return;
  }
  // A loss found from here on ends the process (display_loss_x11.cpp).
  displayReleasing(true);
  if (s.texture) SDL_DestroyTexture(s.texture);
  if (s.renderer) SDL_DestroyRenderer(s.renderer);
  if (s.window) {
    SDL_DestroyWindow(s.window);
    SDL_ShowCursor(SDL_ENABLE);
  }
  if (s.videoStarted) stopVideo();
  displayReleasing(false);
  s = Screen{};
}

}  // namespace

Screen& screen() { return theScreen; }

}  // namespace nani_sdl

using nani_sdl::theScreen;

void displayOutputOpen(const DisplayRequest& request, DisplayOpened* opened) {
  nani_sdl::Screen& s = theScreen;
  nani_sdl::release(s);
  if (!nani_sdl::startVideo()) nani_sdl::fail("cannot open a display");
  s.videoStarted = true;
  s.width = request.width;
  s.height = request.height;
  try {
    // A screen saver's window (given_window.h) is taken as it is, and drawn
    // into on the CPU: a renderer of ours has no business in another
    // program's window.
    s.given = givenWindowChosen();
    if (s.given) {
      s.window = nani_sdl::openGivenWindow(givenWindow());
      if (!s.window) nani_sdl::fail("open: cannot draw into the window given");
    } else {
      // Full screen: a window the size of the desktop, so that it covers the
      // screen even where no window manager acts on the full-screen request.
      // A window: the picture's own size where the desktop has room, else
      // scaled down to fit (console_view.cpp).
      const ViewRect fit = nani_sdl::windowedSize(request.width, request.height, nullptr);
      int windowWidth = fit.w, windowHeight = fit.h;
      SDL_Rect desktop;
      if (request.fullscreen && SDL_GetDisplayBounds(0, &desktop) == 0) {
        windowWidth = desktop.w;
        windowHeight = desktop.h;
      }
      // Hidden until it has its icon; shown before its renderer is made,
      // since presents to a hidden window need not keep the display's pace.
      const Uint32 flags = SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI |
                           (request.fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
      s.window = SDL_CreateWindow(request.title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, windowWidth,
                                  windowHeight, flags);
      if (!s.window) nani_sdl::fail("open: cannot create the window");
      nani_sdl::setWindowIcon(s.window);
    }
    nani_sdl::watchDisplayLoss(s.window);
    s.fullscreenNow = request.fullscreen && !s.given;
    if (!s.given) SDL_ShowWindow(s.window);
    const int refreshHz = nani_sdl::displayRefreshHz(s.window);
    s.renderer = s.given ? nullptr : nani_sdl::acceleratedRenderer(s, refreshHz);
    s.direct = !s.renderer;
    if (s.direct && !SDL_GetWindowSurface(s.window)) nani_sdl::fail("open: cannot show the picture in the window");
    // The pointer over another program's window is that program's.
    if (request.hideCursor && !s.given) SDL_ShowCursor(SDL_DISABLE);
    // Black until the first picture comes.
    nani_sdl::viewPresent(s, nullptr, true, ViewRect{0, 0, 0, 0});
    if (!s.given) SDL_RaiseWindow(s.window);

    opened->refreshHz = refreshHz;
    opened->syncOffered = s.renderer != nullptr;
    opened->keysCanCome = true;
    opened->everyFrame = false;
    opened->presenter = "window surface";
    SDL_RendererInfo info{};
    if (s.renderer && SDL_GetRendererInfo(s.renderer, &info) == 0) opened->presenter = info.name;
  } catch (...) {
    nani_sdl::release(s);
    throw;
  }
}

bool displayOutputSync(bool on) {
  nani_sdl::Screen& s = theScreen;
  if (!s.renderer) return false;
  return SDL_RenderSetVSync(s.renderer, on ? 1 : 0) == 0 && on;
}

void displayOutputPresent(const DisplayPicture& picture, const ViewRect& place) {
  if (nani_sdl::displayLost()) throw ptc::DynamicError(nani_sdl::lostDisplay);
  nani_sdl::viewPresent(theScreen, picture.pixels, picture.fresh, place);
}

namespace {

// The next music file (1), the previous one (-1), or 0 for a key of the
// show's: the media keys for the next and previous track, and N and P, are
// the console's own and never reach the show.
int fileStep(const SDL_KeyboardEvent& key) {
  const SDL_Keycode k = key.keysym.sym;
  if (k == SDLK_AUDIONEXT) return 1;
  if (k == SDLK_AUDIOPREV) return -1;
  if (key.keysym.mod & (KMOD_CTRL | KMOD_ALT | KMOD_GUI)) return 0;
  return k == SDLK_n ? 1 : k == SDLK_p ? -1 : 0;
}

}  // namespace

void displayOutputPoll(KeyRing* keys, int* areaWidth, int* areaHeight) {
  nani_sdl::Screen& s = theScreen;
  if (nani_sdl::displayLost()) throw ptc::DynamicError(nani_sdl::lostDisplay);
  SDL_Event event;
  while (s.videoStarted && SDL_PollEvent(&event)) {
    switch (event.type) {
      case SDL_KEYDOWN:
        if (nani_sdl::viewTakesKey(s, event.key)) break;
        if (const int step = fileStep(event.key)) {
          if (!event.key.repeat) audioFrontSkip(step);
          break;
        }
        keys->push(nani_sdl::virtualKeyOf(event.key.keysym.sym, event.key.keysym.scancode));
        break;
      case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_CLOSE) keys->push(nani_sdl::keyEscape);
        if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) s.layoutStale = true;
        if (event.window.event == SDL_WINDOWEVENT_EXPOSED) s.wholeWindow = true;
        break;
      case SDL_QUIT: keys->push(nani_sdl::keyEscape); break;
      default: break;
    }
  }
  if (nani_sdl::displayLost()) throw ptc::DynamicError(nani_sdl::lostDisplay);
  nani_sdl::viewArea(s, areaWidth, areaHeight);
}

void displayOutputClose(bool) { nani_sdl::release(theScreen); }

int64_t displayOutputNow() { return nani_sdl::nowNs(); }
void displayOutputSleepUntil(int64_t deadlineNs) { nani_sdl::sleepUntilNs(deadlineNs); }

void ptc::DynamicError::report() const { std::fprintf(stderr, "display error: %s\n", text); }
