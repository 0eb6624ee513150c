// SDL video start-up shared by the chooser and the console, and the icon
// both of their windows carry.
#include <cstdlib>
#include <cstring>

#include "given_window.h"
#include "ico_decode.h"
#include "nani_icon_data.h"
#include "sdl_internal.h"

#include <csignal>

namespace nani_sdl {

namespace {

// SDL turns SIGINT and SIGTERM into a quit request (Esc in the show, cancel in
// the chooser); a closed terminal's SIGHUP asks the same, so it takes the
// same way out instead of killing the show before its stats line.
void hangUp(int) { std::raise(SIGTERM); }

// A display that is there may still refuse a connection for a moment: the
// show's window failed to open right after the chooser's closed, twice in
// about 45 launches on a busy machine ("x11,wayland,KMSDRM not available",
// SDL's word for an XOpenDisplay that failed), and never on a second try.
// So a failed start is tried again a few times, a tenth of a second apart,
// while a display is named; with none named it fails at once.
constexpr int startTries = 10;
constexpr Uint32 retryMs = 100;

bool initVideo() {
  const bool displayNamed = (std::getenv("DISPLAY") && *std::getenv("DISPLAY")) ||
                            (std::getenv("WAYLAND_DISPLAY") && *std::getenv("WAYLAND_DISPLAY"));
  for (int i = 0;; ++i) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) return true;
    if (!displayNamed || i + 1 == startTries) return false;
    SDL_Delay(retryMs);
  }
}

bool startDriver() {
  if (!initVideo()) return false;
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

void stopVideo() { SDL_QuitSubSystem(SDL_INIT_VIDEO); }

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
