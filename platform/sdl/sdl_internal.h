// What the SDL pieces of this backend share: the console's state (the surface
// uploads into its texture), the key numbering, and the video start-up.
#pragma once
#include <SDL.h>

#include <cstdint>
#include <vector>

#include "live_console.h"
#include "picture_scaler.h"
#include "ptc.h"
#include "view_layout.h"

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

// Where the window lives on an X server: a lost connection to it no longer
// exits the program, it only makes displayLost() true (display_loss_x11.cpp).
void watchDisplayLoss(SDL_Window* window);
bool displayLost();
void markDisplayLost();

// A window another program made, taken over for the console
// (given_window.h); 0 is the screen's root window. nullptr, with
// SDL_GetError set, when there is no such window.
SDL_Window* openGivenWindow(uintptr_t id);

// The program's icon on a window; nothing when the build carries none.
void setWindowIcon(SDL_Window* window);

// A caption without close, minimise or maximise buttons, where the window
// manager takes such a request.
void withoutWindowButtons(SDL_Window* window);

// The console's picture on the screen (console_view.cpp): the size of a
// window for a picture on the desktop of `window` (or the first, before
// there is one); the picture's place and scale, made again when the window
// changed size; the picture copied in and presented; the full-screen toggle;
// and whether a key press is the console's own (F11, Alt+Enter, Alt), never
// to reach the show.
ViewRect windowedSize(int width, int height, SDL_Window* window);
void viewLayout(ptc::Console::Impl& console);
void viewShow(ptc::Console::Impl& console, const uint32_t* picture);
void viewPresent(ptc::Console::Impl& console);
void viewToggleFullscreen(ptc::Console::Impl& console);
bool viewTakesKey(ptc::Console::Impl& console, const SDL_KeyboardEvent& key);

}  // namespace nani_sdl

struct ptc::Console::Impl {
  // Options recorded for open().
  bool fullscreen = false;
  bool hideCursor = false;
  // Drawing into a window another program made: its size is its own.
  bool given = false;

  bool videoStarted = false;
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  // A renderer only where its presents keep the display's pace; its texture
  // holds the scaled picture.
  SDL_Texture* texture = nullptr;
  // No renderer: the picture is scaled straight into the window surface.
  bool direct = false;
  int width = 0;
  int height = 0;

  // The picture's place in the window, in pixels, and its scaling there;
  // staging holds it where the window's pixels have another format.
  ViewRect place{};
  PictureScaler scaler;
  std::vector<uint32_t> staging;
  bool layoutStale = true;
  bool scalable = false;
  bool fullscreenNow = false;
  SDL_Rect windowedAt{0, 0, 0, 0};  // to go back to from full screen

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
