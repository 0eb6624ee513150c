// Asks the window manager for a caption with no close, minimise or maximise
// button, through the Motif hints that the common X window managers honour.
// Elsewhere (Wayland, or a manager that ignores them) the window keeps its
// buttons, and a close request simply cancels the chooser.
#include <SDL_syswm.h>

#include <cstdio>

#include "sdl_internal.h"

namespace nani_sdl {

void withoutWindowButtons(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11) && defined(NANI_HAVE_X11)
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
  enum : unsigned long { functions = 1, decorations = 2, moveOnly = 1 << 2, border = 1 << 1, title = 1 << 3 };
  // flags, functions, decorations, input mode, status
  const unsigned long hints[5] = {functions | decorations, moveOnly, border | title, 0, 0};
  Display* display = info.info.x11.display;
  const Atom motif = XInternAtom(display, "_MOTIF_WM_HINTS", False);
  XChangeProperty(display, info.info.x11.window, motif, motif, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(hints), 5);
  XFlush(display);
#else
  (void)window;
#endif
}

void portalParent(SDL_Window* window, char* out, size_t size) {
  if (size) out[0] = 0;
#if defined(SDL_VIDEO_DRIVER_X11) && defined(NANI_HAVE_X11)
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11)
    std::snprintf(out, size, "x11:%lx", static_cast<unsigned long>(info.info.x11.window));
#else
  (void)window;
#endif
}

}  // namespace nani_sdl
