// SDL video start-up shared by the chooser and the console, and the icon
// both of their windows carry.
#include "ico_decode.h"
#include "nani_icon_data.h"
#include "sdl_internal.h"

namespace nani_sdl {

bool startVideo() { return SDL_InitSubSystem(SDL_INIT_VIDEO) == 0; }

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
