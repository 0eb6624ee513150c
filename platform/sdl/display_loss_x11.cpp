// The X server going away under the show (killed, crashed, the session
// ended). Xlib's default answer is exit(1) from inside whatever call found
// the broken connection: no stats line, and the status that says no show
// was shown. Instead the loss is only recorded there, and the console fails
// on its next update as on any other display error, so the show ends through
// its one way out for those.
//
// Xlib's I/O error handler must not return (Xlib exits when it does), but the
// exit handler that follows it may (libX11 1.7 and later): the connection is
// then marked broken and every later call on it fails at once, which keeps
// SDL's own calls on the dead display harmless until the window is released.
// Both handlers only set a flag; nothing else is safe in there. They stay
// for the rest of the run: the display may report its loss again while the
// window is released, and Xlib's exit then would still cut the show short.
//
// One loss cannot be carried on from: found while the window is being taken
// down (the server went between the show's last look at it and its end, as
// when a session ends and every program is told to quit at once). SDL then
// waits in XIfEvent for the server to confirm, and XIfEvent, on a
// connection marked broken, reads nothing and looks again, for ever, at
// 100% of a CPU. The show is over by then (its stats line said so): the
// process ends there, with the status its way out gives.
#include <SDL_syswm.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "sdl_internal.h"

namespace nani_sdl {

namespace {

std::atomic<bool> lost{false};
std::atomic<bool> releasing{false};

}  // namespace

bool displayLost() { return lost.load(std::memory_order_relaxed); }
void markDisplayLost() { lost.store(true, std::memory_order_relaxed); }
void displayReleasing(bool on) { releasing.store(on, std::memory_order_relaxed); }

}  // namespace nani_sdl

#if defined(SDL_VIDEO_DRIVER_X11) && defined(NANI_HAVE_X11)

namespace nani_sdl {

namespace {

int quietIoError(Display*) {
  lost.store(true, std::memory_order_relaxed);
  return 0;
}

void keepRunning(Display*, void*) {
  lost.store(true, std::memory_order_relaxed);
  if (releasing.load(std::memory_order_relaxed)) {
    std::fflush(nullptr);
    std::_Exit(0);
  }
}

}  // namespace

void watchDisplayLoss(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
  lost.store(false, std::memory_order_relaxed);
  XSetIOErrorExitHandler(info.info.x11.display, keepRunning, nullptr);
  XSetIOErrorHandler(quietIoError);
}

}  // namespace nani_sdl

#else

namespace nani_sdl {

void watchDisplayLoss(SDL_Window*) {}

}  // namespace nani_sdl

#endif
