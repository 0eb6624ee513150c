// SDL video start-up shared by the chooser and the console, and the icon
// both of their windows carry.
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

}  // namespace

bool startVideo() {
  // Windows drawn by the software renderer present through the window
  // system, not through a GL texture: loading GL for that alone costs more
  // memory than the whole show otherwise needs.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
  struct sigaction action {};
  action.sa_handler = hangUp;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGHUP, &action, nullptr);
  return true;
}

void stopVideo() { SDL_QuitSubSystem(SDL_INIT_VIDEO); }

void setWindowIcon(SDL_Window* window) {
  static uint32_t argb[iconSide * iconSide];
  if (naniIconSize == 0 || !decodeIcon(naniIcon, naniIconSize, argb)) return;
  SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(argb, iconSide, iconSide, 32, iconSide * 4,
                                                         SDL_PIXELFORMAT_ARGB8888);
  if (!icon) return;  // the window simply goes without
  SDL_SetWindowIcon(window, icon);
  SDL_FreeSurface(icon);
}

}  // namespace nani_sdl
