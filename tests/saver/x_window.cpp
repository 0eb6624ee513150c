// A plain X window for the screen saver tests to hand the show, as
// xscreensaver or a settings dialog's preview would: made, mapped, its id
// printed, then kept until the program is stopped (which takes the window
// with it).
//   nani-x-window <width> <height>
#include <X11/Xlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {

int side(const char* text) {
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  return *end || value < 1 || value > 8192 ? 0 : static_cast<int>(value);
}

}  // namespace

int main(int argc, char** argv) {
  const int width = argc == 3 ? side(argv[1]) : 0;
  const int height = argc == 3 ? side(argv[2]) : 0;
  if (!width || !height) {
    std::fprintf(stderr, "usage: nani-x-window <width> <height> (1..8192 each)\n");
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "nani-x-window: cannot open the display\n");
    return 1;
  }
  // White, so that what the show leaves black is told from what it never drew.
  const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 10, 10, width, height, 0, 0,
                                            WhitePixel(display, DefaultScreen(display)));
  XStoreName(display, window, "saver test window");
  XSelectInput(display, window, StructureNotifyMask);
  XMapWindow(display, window);
  for (XEvent event;;) {
    XNextEvent(display, &event);
    if (event.type == MapNotify) break;
  }
  std::printf("0x%lx\n", window);
  std::fflush(stdout);
  for (;;) pause();
}
