// What the SDL pieces of this backend share: the console's state (the surface
// uploads into its texture), the key numbering, and the video start-up.
#pragma once
#include <SDL.h>

#include <cstdint>

#include "live_console.h"
#include "ptc.h"

namespace nani_sdl {

// The key's number in the Windows virtual-key numbering, from SDL's layout
// key (letters and digits follow the keyboard layout there too) and, for
// keys that have no character, its position. 0xFF for keys with no number.
int virtualKeyOf(SDL_Keycode key, SDL_Scancode scancode);

// The monotonic clock the console paces and counts frames by, and a sleep
// until a time of it.
int64_t nowNs();
void sleepUntilNs(int64_t deadlineNs);

// Starts SDL's video (reference counted by SDL); false with SDL_GetError set.
bool startVideo();
void stopVideo();

// The program's icon on a window; nothing when the build carries none.
void setWindowIcon(SDL_Window* window);

// A caption without close, minimise or maximise buttons, where the window
// manager takes such a request.
void withoutWindowButtons(SDL_Window* window);

}  // namespace nani_sdl

struct ptc::Console::Impl {
  // Options recorded for open().
  bool fullscreen = false;
  bool hideCursor = false;

  bool videoStarted = false;
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  // No renderer: the picture is copied straight into the window surface.
  bool direct = false;
  int width = 0;
  int height = 0;
  // The show clock, the pace, the keys and the stats.
  LiveConsole live{};
  // NANI_FAKE_REFRESH: each present waits for the next tick of a display of
  // this rate, ticking from fakeOriginNs; a picture already shown stays
  // there for the refreshes after it without going out again.
  int fakeRefreshHz = 0;
  int64_t fakeOriginNs = 0;
  bool freshPicture = false;  // copied in since the last present

  void release();
  // Takes every waiting window event; key presses go into keys.
  void serveEvents();
};
