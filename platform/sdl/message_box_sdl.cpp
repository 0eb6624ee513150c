// A blocking message with one OK button, and the foreground window the audio
// side is handed at start-up (the show has none of its own by then).
#include <SDL.h>

#include <cstdio>

#include "win.h"

int MessageBoxA(HWND, LPCSTR text, LPCSTR caption, UINT) {
  // Needs no SDL start-up: it opens its own connection to the display.
  if (SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, caption ? caption : "", text ? text : "", nullptr) != 0)
    std::fprintf(stderr, "%s: %s\n", caption ? caption : "", text ? text : "");
  return IDOK;
}

HWND GetForegroundWindow() { return nullptr; }
