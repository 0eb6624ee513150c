// What the SDL pieces of this backend share: the screen's state, the key
// numbering, and the video start-up.
#pragma once
#include <SDL.h>

#include <cstdint>
#include <vector>

#include "display_output.h"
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
// `showFollows`: the chooser's, after which the show's video starts at once
// (see video.cpp).
void stopVideo(bool showFollows = false);

// Where the window lives on an X server: a lost connection to it no longer
// exits the program, it only makes displayLost() true (display_loss_x11.cpp).
void watchDisplayLoss(SDL_Window* window);
bool displayLost();
void markDisplayLost();
// While the console's window is taken down: a loss found then ends the
// process at once, since SDL would wait for the lost server for ever.
void displayReleasing(bool on);

// A window another program made, taken over for the console
// (given_window.h); 0 is the screen's root window. nullptr, with
// SDL_GetError set, when there is no such window.
SDL_Window* openGivenWindow(uintptr_t id);

// The program's icon on a window; nothing when the build carries none.
void setWindowIcon(SDL_Window* window);

// A caption without close, minimise or maximise buttons, where the window
// manager takes such a request.
void withoutWindowButtons(SDL_Window* window);
// The window as the desktop portal names a parent ("x11:1a00003"), or ""
// where it has no such name.
void portalParent(SDL_Window* window, char* out, size_t size);

// The screen the display front end shows the console on
// (display_output_sdl.cpp): one window, or the whole desktop.
struct Screen {
  // Drawing into a window another program made (given_window.h): its size
  // is its own, and the CPU draws into it.
  bool given = false;
  bool videoStarted = false;
  SDL_Window* window = nullptr;
  // An accelerated renderer (display_output_sdl.cpp says when): the picture
  // goes up as it is into `texture`, and the GPU scales it to its place.
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  int textureWidth = 0, textureHeight = 0;
  bool cpuScaled = false;  // the texture holds the picture averaged to a smaller place
  // No renderer: the picture is scaled on the CPU straight into the window's
  // own pixels, which the window system shows.
  bool direct = false;
  int width = 0, height = 0;  // the picture's

  // Where the picture went last, and how it is scaled there; staging holds
  // it where the window's pixels have another format.
  ViewRect place{};
  PictureScaler scaler;
  std::vector<uint32_t> staging;
  // The last picture scaled into the window's pixels, so that the next is
  // scaled and sent to the window system only where its rows changed (a few
  // hundred pixels a frame between two fades); rows and rects are kept for
  // that, sized with the layout.
  std::vector<uint32_t> previous;
  bool previousShown = false;
  bool partial = false;  // the last scaling wrote only the rows in `written`
  std::vector<uint8_t> changed, written;
  std::vector<SDL_Rect> bands;
  bool layoutStale = true;  // the window's pixels or size changed
  bool scalable = false;
  bool wholeWindow = true;  // the next present sends the borders too
  bool fullscreenNow = false;
  SDL_Rect windowedAt{0, 0, 0, 0};  // to go back to from full screen
};
Screen& screen();

// The picture on the screen (console_view.cpp): the size of a window for a
// picture on the desktop of `window` (or the first, before there is one);
// the window's size in pixels; the picture shown at its place; the
// full-screen toggle; and whether a key press is the console's own (F11,
// Alt+Enter, Alt), never to reach the show.
ViewRect windowedSize(int width, int height, SDL_Window* window);
void viewArea(Screen& screen, int* width, int* height);
void viewPresent(Screen& screen, const uint32_t* picture, bool fresh, const ViewRect& place);
void viewToggleFullscreen(Screen& screen);
bool viewTakesKey(Screen& screen, const SDL_KeyboardEvent& key);

}  // namespace nani_sdl
