// The console on the page's <canvas>: the picture goes out as RGBA bytes at
// the browser's animation frames, and key presses come from the document
// while the console is open. The canvas holds the picture as it is
// (1024 x 768), and the browser scales it on the page to the place the rule
// of every backend gives it (view_layout.h) in the screen's own pixels:
// nearest at whole factors (2x blocks on a HiDPI screen), its own smoothing
// otherwise. The conversion to RGBA is the one copy a present makes.
//
// The show's frames tick at the show rate (show_clock.h) whatever the
// animation frames' rate: each animation frame makes the frames due by its
// time (a few at most; after a hidden tab the show goes on from there), and
// only the last of them is drawn. With ?rate=display every animation frame
// makes one frame, as shows of this kind once kept their display's pace.
#include <emscripten/emscripten.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "audio_front.h"
#include "page.h"
#include "ptc.h"
#include "show_clock.h"
#include "view_layout.h"

namespace {

// Frames an animation frame makes at most: a slow one catches up over a few.
constexpr int catchUpFrames = 4;

int64_t msToNs(double ms) { return static_cast<int64_t>(ms * 1e6); }

}  // namespace

namespace ptc {

void DynamicError::report() const { web_report(text); }

Format::Format(int bits_, uint32_t r_, uint32_t g_, uint32_t b_, uint32_t a_)
    : bits(bits_), r(r_), g(g_), b(b_), a(a_) {}
Format::~Format() = default;

Key::Key(int code) : keyCode(code) {}
Key::~Key() = default;

static bool offered(const Format& f) {
  return f.bits == 32 && f.r == 0xFF0000 && f.g == 0xFF00 && f.b == 0xFF && f.a == 0;
}

struct Console::Impl {
  bool fullscreen = false;
  bool hideCursor = false;
  bool open = false;
  int width = 0, height = 0;
  // The last picture copied in, 0x00RRGGBB words.
  uint32_t* picture = nullptr;
  // Where it goes: made again when the area does.
  int areaWidth = 0, areaHeight = 0;
  ViewRect place = {};
  // The canvas's picture, width x height, bytes R, G, B, A per pixel.
  std::vector<uint32_t> rgba;
  bool displayRate = false;  // one frame an animation frame
  ShowClock clock = {};
  int pending = 1;  // frames still to make for this animation frame
};

// The picture handed to the canvas, and the canvas placed where the area
// (a resize, full screen) puts it.
static void present(Console::Impl& c) {
  int areaWidth = 0, areaHeight = 0;
  web_view_area(&areaWidth, &areaHeight);
  if (areaWidth != c.areaWidth || areaHeight != c.areaHeight) {
    c.areaWidth = areaWidth;
    c.areaHeight = areaHeight;
    c.place = viewPlace(c.width, c.height, areaWidth, areaHeight);
    if (c.place.w <= 0 || c.place.h <= 0) return;  // a page too small to show anything
    web_canvas_size(c.place.w, c.place.h);
  }
  if (c.place.w <= 0 || c.place.h <= 0) return;
  // 0x00RRGGBB words to the canvas's R, G, B, A bytes (a little-endian word
  // 0xAABBGGRR), opaque.
  uint32_t* to = c.rgba.data();
  const size_t count = c.rgba.size();
  for (size_t i = 0; i < count; ++i) {
    const uint32_t p = c.picture[i];
    to[i] = 0xFF000000u | ((p >> 16) & 0xFFu) | (p & 0xFF00u) | ((p & 0xFFu) << 16);
  }
  web_console_present(to, c.width, c.height);
}

Console::Console() : impl(new Impl) {}

Console::~Console() {
  if (impl->open) web_console_close();
  std::free(impl->picture);
  delete impl;
}

bool Console::option(const char* text) {
  if (!text) return false;
  if (std::strcmp(text, "fullscreen output") == 0) {
    impl->fullscreen = true;
  } else if (std::strcmp(text, "windowed output") == 0) {
    impl->fullscreen = false;
  } else if (std::strcmp(text, "hide cursor") == 0) {
    impl->hideCursor = true;
  } else {
    return false;
  }
  return true;
}

void Console::open(const char*, int width, int height, const Format& format, int) {
  if (impl->open) throw DynamicError("open: the console is already open");
  if (!offered(format)) throw DynamicError("open: only the 32-bit format 0xFF0000/0xFF00/0xFF is offered");
  if (width <= 0 || height <= 0 || width > 8192 || height > 8192)
    throw DynamicError("open: the console size must be between 1 and 8192 pixels a side");
  std::free(impl->picture);
  impl->picture = static_cast<uint32_t*>(std::calloc(static_cast<size_t>(width) * height, 4));
  if (!impl->picture) throw DynamicError("open: out of memory for the picture");
  if (!web_console_open(width, height, impl->fullscreen, impl->hideCursor))
    throw DynamicError("open: this browser gives the page no 2D canvas to draw on");
  impl->width = width;
  impl->height = height;
  impl->rgba.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
  impl->areaWidth = impl->areaHeight = 0;
  impl->open = true;
  const int chosen = web_show_rate();
  impl->displayRate = chosen == showRateDisplay;
  showClockStart(&impl->clock, chosen > 0 ? chosen : showRateDefault, msToNs(emscripten_get_now()));
  impl->pending = 1;
}

void Console::close() {
  if (!impl->open) return;
  web_console_close();
  impl->open = false;
}

int Console::width() const { return impl->width; }
int Console::height() const { return impl->height; }

void Console::update() {
  if (!impl->open) throw DynamicError("update: the console is not open");
  showClockAdvance(&impl->clock);
  web_frame_made(impl->displayRate ? 0 : impl->clock.rate);
  // The page's keys for the next and previous file, between frames.
  for (int steps = web_music_steps(); steps != 0; steps += steps > 0 ? -1 : 1) audioFrontSkip(steps > 0 ? 1 : -1);
  if (--impl->pending > 0) return;  // another frame is due at this animation frame
  present(*impl);
  // Animation frames faster than the show make no frame; the canvas keeps
  // its picture through them.
  while (impl->pending <= 0) {
    const int64_t at = msToNs(web_next_frame());
    impl->pending = impl->displayRate ? 1 : showClockFramesDue(&impl->clock, at, catchUpFrames);
  }
}

bool Console::key() { return impl->open && web_key_pending(); }

Key Console::read() {
  if (!impl->open && !web_key_pending()) throw DynamicError("read: no key press waits and the console is closed");
  return Key(web_key_read());
}

struct Surface::Impl {
  int width, height;
  uint32_t* pixels;
};

Surface::Surface(int width, int height, const Format& format) : impl(nullptr) {
  if (!offered(format)) throw DynamicError("surface: only the 32-bit format 0xFF0000/0xFF00/0xFF is offered");
  if (width <= 0 || height <= 0 || width > 8192 || height > 8192)
    throw DynamicError("surface: the size must be between 1 and 8192 pixels a side");
  uint32_t* pixels = static_cast<uint32_t*>(std::calloc(static_cast<size_t>(width) * height, 4));
  if (!pixels) throw DynamicError("surface: out of memory");
  impl = new Impl{width, height, pixels};
}

Surface::~Surface() {
  std::free(impl->pixels);
  delete impl;
}

void* Surface::lock() { return impl->pixels; }
void Surface::unlock() {}

void Surface::copy(Console& console) {
  Console::Impl& target = *console.impl;
  if (!target.open) throw DynamicError("copy: the console is not open");
  if (target.width != impl->width || target.height != impl->height)
    throw DynamicError("copy: the surface and the console differ in size");
  std::memcpy(target.picture, impl->pixels, sizeof(uint32_t) * static_cast<size_t>(impl->width) * impl->height);
}

}  // namespace ptc
