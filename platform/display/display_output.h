// One screen, as a backend provides it to the display front end
// (display_front.cpp), which gives ptc.h its meaning once for every backend:
// the options, the format and size checks, the surface and its lock, the
// key ring, what an open or a closed console does, the pace of the presents
// (vsync, timer, none, or the faked display of NANI_FAKE_REFRESH), and the
// stats line. A backend supplies only what a small framebuffer window
// library does: open a window (or the whole screen), present a picture at a
// place in it, poll its events, close it, and a clock with a sleep.
//
// One screen at a time. Every call comes from the show's thread; any may
// throw ptc::DynamicError with the backend's own words for what failed.
#pragma once
#include <cstdint>

#include "key_ring.h"
#include "view_layout.h"

struct DisplayRequest {
  const char* title;
  int width, height;  // the picture's size
  bool fullscreen;    // the whole screen, else a window fitting the desktop
  bool hideCursor;    // no mouse pointer over the picture
};

struct DisplayOpened {
  int refreshHz;          // the screen's, as it reports it; 0 when unknown
  bool syncOffered;       // displayOutputSync(true) may make presents wait for it
  bool syncCertain;       // and they then wait for the refresh by their nature,
                          // whatever its rate (the page's animation frames):
                          // nothing to time before trusting them
  bool keysCanCome;       // false where nobody types (a recording)
  bool everyFrame;        // each frame presented once, as soon as made, whatever
                          // the environment asks (a recording: no screen to pace)
  const char* presenter;  // how pictures go out, named for benchmarks
};

// The window is up, showing black; where the picture may go is what the
// first displayOutputPoll reports.
void displayOutputOpen(const DisplayRequest& request, DisplayOpened* opened);

// Presents that wait for the screen's refresh (true), or come back at once
// (false). True when they now promise to wait; the front end times a few
// before it trusts them, and turns them off again when they do not keep the
// rate.
bool displayOutputSync(bool on);

// The picture (width x height 0x00RRGGBB words, pitch width; nullptr for
// black) shown at `place` in the area, black around it. `fresh`: other
// pixels than the last present's; a picture that stays up for another
// refresh comes again with false, and the backend need not scale or upload
// it again.
struct DisplayPicture {
  const uint32_t* pixels;
  int width, height;
  bool fresh;
};
void displayOutputPresent(const DisplayPicture& picture, const ViewRect& place);

// Takes every waiting event: key presses, numbered like the Windows
// virtual-key codes, into `keys` (a request to close the window is Escape;
// keys the backend serves itself, such as a full-screen toggle, never
// arrive); and the area the picture may go on now, in pixels.
void displayOutputPoll(KeyRing* keys, int* areaWidth, int* areaHeight);

// The window goes. `asked`: the show closed the console; false when the
// console went away open, on a failure's way out (a recording then throws its
// unfinished output away; nothing may throw then).
void displayOutputClose(bool asked);

// A monotonic clock in nanoseconds, and a sleep until a time of it.
int64_t displayOutputNow();
void displayOutputSleepUntil(int64_t deadlineNs);
