// The window a screen saver's preview draws into (given_window.h): the
// console opens as a child window filling it.
#include "given_window.h"

namespace {

bool chosen = false;
uintptr_t chosenWindow = 0;

}  // namespace

void givenWindowChoose(uintptr_t window) {
  chosen = true;
  chosenWindow = window;
}

bool givenWindowChosen() { return chosen; }
uintptr_t givenWindow() { return chosenWindow; }
