// The display front end's screen on the page's <canvas>. The canvas holds
// the picture as it is (1024 x 768), and the browser scales it on the page
// to the place the front end gives it, in the screen's own pixels: nearest
// at whole factors (2x blocks on a HiDPI screen), its own smoothing
// otherwise. The conversion to RGBA is the one copy a present makes.
//
// A synchronised present draws and then waits for the browser's next
// animation frame: that is the page's refresh, whatever its rate, so the
// front end need not time it. Its rate is measured at open from a few
// animation frames, since the browser reports none. The page's keys for
// the next and previous file are served at every poll, between frames.
#include <emscripten/emscripten.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "audio_front.h"
#include "display_output.h"
#include "page.h"
#include "ptc.h"
#include "show_clock.h"

namespace {

struct Screen {
  int width = 0, height = 0;
  // The canvas's picture, bytes R, G, B, A per pixel.
  std::vector<uint32_t> rgba;
  bool synced = false;
  int shownWidth = 0, shownHeight = 0;  // the canvas's place on the screen
};
Screen screen;

// The animation frames' rate, from the median of the intervals between a
// few of them (the times the browser gives them, free of our own work).
int animationFramesHz() {
  constexpr int intervals = 5;
  double gapsMs[intervals];
  double last = web_next_frame();
  for (double& gap : gapsMs) {
    const double t = web_next_frame();
    gap = t - last;
    last = t;
  }
  // In order by insertion: a handful, and std::sort would add a kilobyte.
  for (int i = 1; i < intervals; ++i)
    for (int j = i; j > 0 && gapsMs[j] < gapsMs[j - 1]; --j) std::swap(gapsMs[j], gapsMs[j - 1]);
  const double median = gapsMs[intervals / 2];
  if (median * showRateMost <= 1000) return showRateMost;
  return std::max(1, static_cast<int>(1000 / median + 0.5));
}

}  // namespace

void ptc::DynamicError::report() const { web_report(text); }

void displayOutputOpen(const DisplayRequest& request, DisplayOpened* opened) {
  Screen& s = screen;
  if (!web_console_open(request.width, request.height, request.fullscreen, request.hideCursor))
    throw ptc::DynamicError("open: this browser gives the page no 2D canvas to draw on");
  s.width = request.width;
  s.height = request.height;
  s.rgba.assign(static_cast<size_t>(request.width) * static_cast<size_t>(request.height), 0xFF000000u);
  s.synced = false;
  s.shownWidth = s.shownHeight = 0;
  opened->refreshHz = animationFramesHz();
  opened->syncOffered = true;
  opened->syncCertain = true;
  opened->keysCanCome = true;
  opened->everyFrame = false;
  opened->presenter = "canvas 2d";
}

bool displayOutputSync(bool on) {
  screen.synced = on;
  return on;
}

void displayOutputPresent(const DisplayPicture& picture, const ViewRect& place) {
  Screen& s = screen;
  // A page too small to show anything draws nothing.
  const bool shown = place.w > 0 && place.h > 0;
  if (shown && (place.w != s.shownWidth || place.h != s.shownHeight)) {
    web_canvas_size(place.w, place.h);
    s.shownWidth = place.w;
    s.shownHeight = place.h;
  }
  if (shown && picture.fresh) {
    // 0x00RRGGBB words to the canvas's R, G, B, A bytes (a little-endian
    // word 0xAABBGGRR), opaque.
    uint32_t* to = s.rgba.data();
    const size_t count = s.rgba.size();
    if (picture.pixels) {
      for (size_t i = 0; i < count; ++i) {
        const uint32_t p = picture.pixels[i];
        to[i] = 0xFF000000u | ((p >> 16) & 0xFFu) | (p & 0xFF00u) | ((p & 0xFFu) << 16);
      }
    } else {
      std::fill(to, to + count, 0xFF000000u);
    }
    web_console_present(to, s.width, s.height);
  }
  if (s.synced) web_next_frame();
}

void displayOutputPoll(KeyRing* keys, int* areaWidth, int* areaHeight) {
  // Presses beyond the ring wait in the page until the show reads some.
  while (keys->count < KeyRing::capacity) {
    const int code = web_key_take();
    if (code == 0) break;
    keys->push(code);
  }
  for (int steps = web_music_steps(); steps != 0; steps += steps > 0 ? -1 : 1) audioFrontSkip(steps > 0 ? 1 : -1);
  web_view_area(areaWidth, areaHeight);
}

void displayOutputClose(bool) {
  web_console_close();
  screen.synced = false;
}

int64_t displayOutputNow() { return static_cast<int64_t>(emscripten_get_now() * 1e6); }

void displayOutputSleepUntil(int64_t deadlineNs) {
  const int64_t now = displayOutputNow();
  if (deadlineNs > now) web_sleep(static_cast<double>(deadlineNs - now) / 1e6);
}
