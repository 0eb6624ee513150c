// The X server's own screen saver as the MIT-SCREEN-SAVER extension reports
// it: "on" (blanked), "off" (waiting for its timeout) or "disabled".
//   nani-x-saver-state
#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

#include <cstdio>

int main() {
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "nani-x-saver-state: cannot open the display\n");
    return 1;
  }
  int event = 0, error = 0;
  XScreenSaverInfo* info = XScreenSaverAllocInfo();
  if (!info || !XScreenSaverQueryExtension(display, &event, &error) ||
      !XScreenSaverQueryInfo(display, DefaultRootWindow(display), info)) {
    std::fprintf(stderr, "nani-x-saver-state: the server has no MIT-SCREEN-SAVER extension\n");
    return 1;
  }
  std::puts(info->state == ScreenSaverOn ? "on" : info->state == ScreenSaverOff ? "off" : "disabled");
  XFree(info);
  XCloseDisplay(display);
  return 0;
}
