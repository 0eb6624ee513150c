// What the SDL pieces of this backend share: the console's state (the surface
// uploads into its texture), the key numbering, and the video start-up.
#pragma once
#include <SDL.h>

#include <cstdint>

#include "frame_pacer.h"
#include "ptc.h"
#include "show_stats.h"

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
