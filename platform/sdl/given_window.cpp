// The window a screen saver draws into (given_window.h). xscreensaver stops
// its hack with SIGTERM when the screen wakes and wants it gone before it
// takes its window down: the process ends there and then, with status 0,
// whatever it was doing (SDL's own handler would wait for the next frame,
// and before the display is open SIGTERM's default would kill it with a
// signal's status).
#include "given_window.h"

#include <unistd.h>

#include <csignal>

namespace {

bool chosen = false;
uintptr_t chosenWindow = 0;

void endAtOnce(int) { _exit(0); }

}  // namespace

void givenWindowChoose(uintptr_t window) {
  chosen = true;
  chosenWindow = window;
  struct sigaction action {};
  action.sa_handler = endAtOnce;
  sigemptyset(&action.sa_mask);
  sigaction(SIGTERM, &action, nullptr);
}

bool givenWindowChosen() { return chosen; }
uintptr_t givenWindow() { return chosenWindow; }
