// SDL video start-up shared by the chooser and the console, and the icon
// both of their windows carry.
#include <cstdlib>
#include <cstring>

#include "given_window.h"
#include "ico_decode.h"
#include "nani_icon_data.h"
#include "sdl_internal.h"

#include <csignal>

#ifdef NANI_HAVE_X11
#include <X11/Xlib.h>
#endif

namespace nani_sdl {

namespace {

// SDL turns SIGINT and SIGTERM into a quit request (Esc in the show, cancel in
// the chooser); a closed terminal's SIGHUP asks the same, so it takes the
// same way out instead of killing the show before its stats line.
void hangUp(int) { std::raise(SIGTERM); }

#ifdef NANI_HAVE_X11
// An X server resets itself when its last client leaves (unless started
// with -noreset), and a client that connects while it does has its
// connection closed before it is set up. On a screen where nani is the only
// client (an X server of its own, a kiosk, a bare virtual screen) the show's
// connection, made a fraction of a millisecond after the chooser's closed,
// met that reset now and then: "x11,wayland,KMSDRM not available" right
// after OK. So a connection of nani's own spans the gap: opened before the
// chooser's video stops, closed once the show's has started.
Display* bridge = nullptr;

void crossGap() {
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!bridge && driver && std::strcmp(driver, "x11") == 0) bridge = XOpenDisplay(nullptr);
}

void gapCrossed() {
  if (bridge) XCloseDisplay(bridge);
  bridge = nullptr;
}
#else
void crossGap() {}
void gapCrossed() {}
#endif

bool startDriver() {
  const bool started = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
  gapCrossed();
  if (!started) return false;
  struct sigaction action {};
  action.sa_handler = hangUp;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGHUP, &action, nullptr);
  return true;
}

// SDL falls back to drivers that draw into memory nobody sees; a chooser
// there waits for ever for a key. They are used only when named.
bool showsNothing(const char* driver) {
  return std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0 ||
         std::strcmp(driver, "evdev") == 0;
}

bool named(const char* value) { return value && *value; }

// SDL's own words name only the drivers it tried ("x11,wayland,KMSDRM not
// available"); the person needs the display they asked for. `driver`: the
// one SDL_VIDEODRIVER names, or nullptr.
void sayWhichDisplay(const char* driver) {
  const char* x = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  char which[512];
  if (!named(x) && !named(wayland))
    SDL_snprintf(which, sizeof which, "DISPLAY is not set, nor WAYLAND_DISPLAY: start nani in a desktop session");
  else if (named(x) && named(wayland))
    SDL_snprintf(which, sizeof which, "neither the X display \"%s\" nor the Wayland display \"%s\" answers", x,
                 wayland);
  else if (named(x))
    SDL_snprintf(which, sizeof which, "the X display \"%s\" (DISPLAY) does not answer", x);
  else
    SDL_snprintf(which, sizeof which, "the Wayland display \"%s\" (WAYLAND_DISPLAY) does not answer", wayland);
  if (driver)
    SDL_SetError("SDL_VIDEODRIVER=%s: %s", driver, which);
  else
    SDL_SetError("%s", which);
}

}  // namespace

bool startVideo() {
  // Windows drawn by the software renderer present through the window
  // system, not through a GL texture: loading GL for that alone costs more
  // memory than the whole show otherwise needs.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (givenWindowChosen()) {
    // SDL keeps the screen saver off while a program of it runs: right for
    // a show someone watches, wrong for one that is the screen saver. Held
    // off, it would ask the desktop to inhibit blanking, and a screen saver
    // that honours such requests would stop the very show it runs.
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    // The window's id is an X window's.
    if (!named(SDL_GetHint(SDL_HINT_VIDEODRIVER))) {
      SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
      const bool started = startDriver();
      SDL_ResetHint(SDL_HINT_VIDEODRIVER);
      return started;
    }
  }
  if (!named(SDL_GetHint(SDL_HINT_VIDEODRIVER))) {
    // Every driver this SDL has that shows a picture, in SDL's order.
    char drivers[256] = "";
    for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
      const char* driver = SDL_GetVideoDriver(i);
      if (!driver || showsNothing(driver)) continue;
      if (drivers[0]) SDL_strlcat(drivers, ",", sizeof drivers);
      SDL_strlcat(drivers, driver, sizeof drivers);
    }
    SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers);
    const bool started = startDriver();
    SDL_ResetHint(SDL_HINT_VIDEODRIVER);
    if (started) return true;
    sayWhichDisplay(nullptr);
    return false;
  }
  if (startDriver()) return true;
  sayWhichDisplay(SDL_GetHint(SDL_HINT_VIDEODRIVER));
  return false;
}

void stopVideo(bool showFollows) {
  if (showFollows) crossGap();
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void setWindowIcon(SDL_Window* window) {
  static uint32_t argb[iconSide * iconSide];
  if (naniIconSize == 0 || !decodeIcon(naniIcon, naniIconSize, argb)) return;
  SDL_Surface* icon =
      SDL_CreateRGBSurfaceWithFormatFrom(argb, iconSide, iconSide, 32, iconSide * 4, SDL_PIXELFORMAT_ARGB8888);
  if (!icon) return;  // the window simply goes without
  SDL_SetWindowIcon(window, icon);
  SDL_FreeSurface(icon);
}

}  // namespace nani_sdl
