// What the SDL pieces of this backend share: the console's state (the surface
// uploads into its texture), the key numbering, and the video start-up.
#pragma once
#include <SDL.h>

#include <cstdint>
#include <vector>

#include "frame_pacer.h"
#include "picture_scaler.h"
#include "ptc.h"
#include "show_stats.h"
#include "view_layout.h"

namespace nani_sdl {

// Pending key presses, oldest first. Fixed size so that serving the window
// never allocates; presses beyond it are dropped until the show reads some.
struct KeyRing {
  static constexpr int capacity = 64;
  int codes[capacity];
  int head = 0;   // oldest
  int count = 0;

  bool push(int code) {
    if (count == capacity) return false;
    codes[(head + count) % capacity] = code;
    ++count;
    return true;
  }
  bool pop(int& code) {
    if (count == 0) return false;
    code = codes[head];
    head = (head + 1) % capacity;
    --count;
    return true;
  }
};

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
  nani_sdl::KeyRing keys;

  // How presents keep the display's pace: the renderer's present waits for
  // the refresh (vsync), update waits for the pacer's next tick (timer), or
  // neither; and the rate kept.
  enum class Pacing { unpaced, timer, vsync } pacing = Pacing::unpaced;
  int refreshHz = 0;
  FramePacer pacer{};
  ShowStats stats{};

  void release();
  // Takes every waiting window event; key presses go into keys.
  void serveEvents();
};
