// The console inside a window another program made (given_window.h), on
// an X server: SDL takes the window over without changing it, and the
// console scales its picture into it. SDL asks no events of a window it
// did not make; its size changes are asked for here, so the picture
// follows when the screen saver's window (or the root, with the screen)
// changes size. Should that window go away before the show ends, the X
// error that follows ends the show as a lost display does, instead of
// Xlib's default answer, exit(1).
#include <SDL_syswm.h>

#include "given_window.h"
#include "sdl_internal.h"

#if defined(SDL_VIDEO_DRIVER_X11) && defined(NANI_HAVE_X11)

namespace nani_sdl {

namespace {

Window drawnInto = 0;
XErrorHandler othersHandler = nullptr;

int windowGone(Display* display, XErrorEvent* error) {
  if (error->resourceid == drawnInto &&
      (error->error_code == BadWindow || error->error_code == BadDrawable || error->error_code == BadMatch)) {
    markDisplayLost();
    return 0;
  }
  return othersHandler ? othersHandler(display, error) : 0;
}

Window rootWindow() {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return 0;
  const Window root = DefaultRootWindow(display);
  XCloseDisplay(display);
  return root;
}

}  // namespace

SDL_Window* openGivenWindow(uintptr_t id) {
  const Window window = id ? static_cast<Window>(id) : rootWindow();
  if (!window) {
    SDL_SetError("cannot find the screen's root window");
    return nullptr;
  }
  // Before SDL first asks about it: a wrong id is an error of that window.
  drawnInto = window;
  if (!othersHandler) othersHandler = XSetErrorHandler(windowGone);
  SDL_Window* sdlWindow = SDL_CreateWindowFrom(reinterpret_cast<void*>(static_cast<uintptr_t>(window)));
  if (!sdlWindow) return nullptr;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(sdlWindow, &info) && info.subsystem == SDL_SYSWM_X11) {
    Display* display = info.info.x11.display;
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display, window, &attributes))
      XSelectInput(display, window, attributes.your_event_mask | StructureNotifyMask);
    XSync(display, False);
  }
  if (displayLost()) {
    SDL_DestroyWindow(sdlWindow);
    SDL_SetError("no window 0x%lx on this display", static_cast<unsigned long>(window));
    return nullptr;
  }
  return sdlWindow;
}

}  // namespace nani_sdl

#else

namespace nani_sdl {

SDL_Window* openGivenWindow(uintptr_t id) { return SDL_CreateWindowFrom(reinterpret_cast<void*>(id)); }

}  // namespace nani_sdl

#endif
