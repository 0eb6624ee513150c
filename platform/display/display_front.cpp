// The display calls of ptc.h, written once for every backend over one screen
// (display_output.h). The rules a show can rely on, whatever the backend:
//
// - Options: "fullscreen output", "windowed output", "hide cursor" and
//   "show cursor" are known (true), anything else is not (false); they take
//   effect at the next open.
// - One format: 32 bits, red 0xFF0000, green 0xFF00, blue 0xFF, no alpha;
//   consoles and surfaces of 1 to 16384 pixels a side.
// - open() on an open console closes it first (its stats line included) and
//   opens it anew, as the library it stands for does. width() and height()
//   are the size asked for at open, and throw on a closed console, as every
//   other call that needs a screen does (update, copy to it); key() of a
//   closed console is false, read() throws.
// - A surface is black at creation and never cleared; lock() on a locked
//   surface, unlock() on an unlocked one and copy() of a locked one throw.
//   copy() hands the surface's pixels to the console without copying them:
//   the next update shows them as they are then.
// - update() is one show frame of the live pace (live_console.h): presents
//   that wait for the refresh where the screen offers them and, timed, keep
//   its rate (untimed where they cannot but wait for it); a timer elsewhere;
//   none with NANI_UNPACED=1; NANI_FAKE_REFRESH=HZ a display of HZ whose
//   presents wait for it. A picture that stays up for another refresh is not
//   sent out again there.
// - read() waits for a key press while the console is open (none ever comes
//   where nobody types: it throws there).
// - One stats line (NANI_STATS=1) when an open console closes or goes away.
#include <cstdio>
#include <new>

#include "display_output.h"
#include "live_console_run.h"
#include "ptc.h"

namespace {

constexpr int largestSide = 16384;
// How often read() looks again for a key press while it waits.
constexpr int64_t keyWaitNs = 5000000;

bool offered(const ptc::Format& f) {
  return f.bits == 32 && f.r == 0xFF0000 && f.g == 0xFF00 && f.b == 0xFF && f.a == 0;
}

bool sizeOffered(int width, int height) {
  return width >= 1 && height >= 1 && width <= largestSide && height <= largestSide;
}

}  // namespace

struct ptc::Surface::Impl {
  uint32_t* pixels;
  int width, height;
  bool locked;
  Console::Impl* shownBy;  // the console whose next picture this is
};

struct ptc::Console::Impl {
  bool fullscreen = false;
  bool hideCursor = false;

  bool open = false;
  int width = 0, height = 0;
  DisplayOpened opened{};
  LiveConsole live{};
  // NANI_FAKE_REFRESH: each present waits for the next tick of a display of
  // this rate, ticking from fakeOriginNs.
  int fakeRefreshHz = 0;
  int64_t fakeOriginNs = 0;

  // The picture: the pixels of the surface last copied in (nullptr: black),
  // and whether they went out since.
  const uint32_t* picture = nullptr;
  Surface::Impl* owner = nullptr;
  bool fresh = false;
  // Where the picture goes: the area the screen last reported.
  int areaWidth = -1, areaHeight = -1;
  ViewRect place{};

  void poll() {
    int w = 0, h = 0;
    displayOutputPoll(&live.keys, &w, &h);
    if (w == areaWidth && h == areaHeight) return;
    areaWidth = w;
    areaHeight = h;
    place = viewPlace(width, height, w, h);
  }

  void present(bool black) {
    const DisplayPicture p{black ? nullptr : picture, width, height, black || fresh};
    displayOutputPresent(p, place);
    fresh = false;
  }

  void forgetPicture() {
    if (owner) owner->shownBy = nullptr;
    owner = nullptr;
    picture = nullptr;
    fresh = false;
  }

  LivePacing choosePacing(int* refreshHz);
  void close(bool asked);
};

namespace {

// The picture last copied in goes out; again, when it stays up for another
// refresh. A faked display keeps a picture it already shows without its
// going out again, as a real one does.
void presentPicture(ptc::Console::Impl& c) {
  if (c.fakeRefreshHz <= 0 || c.fresh) c.present(false);
  if (c.fakeRefreshHz > 0)
    displayOutputSleepUntil(liveFakeRefreshTickNs(c.fakeRefreshHz, c.fakeOriginNs, displayOutputNow()));
}

// The screen as the live pace drives it, every call a direct one: in the
// page a present or a sleep waits by unwinding the stack, which is followed
// through direct calls only.
struct Screen {
  ptc::Console::Impl& c;
  bool black;
  int64_t now() { return displayOutputNow(); }
  void sleepUntil(int64_t deadlineNs) { displayOutputSleepUntil(deadlineNs); }
  void present() {
    if (black)
      c.present(true);
    else
      presentPicture(c);
  }
};

[[noreturn]] void notOpen(const char* call) {
  char message[96];
  std::snprintf(message, sizeof message, "%s: the console is not open", call);
  throw ptc::DynamicError(message);
}

}  // namespace

LivePacing ptc::Console::Impl::choosePacing(int* refreshHz) {
  fakeRefreshHz = 0;
  const int fakeHz = liveFakeRefreshHz();
  *refreshHz = fakeHz >= 0 ? fakeHz : opened.refreshHz;
  if (opened.everyFrame || framePacingRefused()) return LivePacing::unpaced;
  if (fakeHz > 0) {
    fakeRefreshHz = fakeHz;
    return LivePacing::vsync;
  }
  if (fakeHz < 0 && opened.syncOffered && *refreshHz > 0 && displayOutputSync(true)) {
    Screen screen{*this, true};
    if (opened.syncCertain || liveConsoleProbeSyncOn(screen, *refreshHz)) return LivePacing::vsync;
    displayOutputSync(false);
  }
  return LivePacing::timer;
}

void ptc::Console::Impl::close(bool asked) {
  if (!open) return;
  open = false;
  live.keys.clear();
  forgetPicture();
  liveConsoleFinish(&live);
  displayOutputClose(asked);
}

namespace ptc {

Format::Format(int bits_, uint32_t r_, uint32_t g_, uint32_t b_, uint32_t a_)
    : bits(bits_), r(r_), g(g_), b(b_), a(a_) {}
Format::~Format() = default;

Key::Key(int code) : keyCode(code) {}
Key::~Key() = default;

Console::Console() : impl(new Impl) {}

Console::~Console() {
  impl->close(false);
  delete impl;
}

bool Console::option(const char* text) {
  const auto is = [text](const char* name) {
    for (int i = 0;; ++i) {
      if (text[i] != name[i]) return false;
      if (!name[i]) return true;
    }
  };
  if (!text) return false;
  if (is("fullscreen output"))
    impl->fullscreen = true;
  else if (is("windowed output"))
    impl->fullscreen = false;
  else if (is("hide cursor"))
    impl->hideCursor = true;
  else if (is("show cursor"))
    impl->hideCursor = false;
  else
    return false;
  return true;
}

void Console::open(const char* title, int width, int height, const Format& format, int) {
  if (!offered(format)) throw DynamicError("open: only the 32-bit format 0xFF0000/0xFF00/0xFF is offered");
  if (!sizeOffered(width, height)) throw DynamicError("open: the console size must be 1 to 16384 pixels a side");
  Impl& c = *impl;
  c.close(true);
  c.width = width;
  c.height = height;
  c.opened = DisplayOpened{};
  displayOutputOpen(DisplayRequest{title ? title : "", width, height, c.fullscreen, c.hideCursor}, &c.opened);
  c.open = true;
  c.live.keys.clear();
  c.areaWidth = c.areaHeight = -1;
  try {
    c.poll();
    int refreshHz = 0;
    const LivePacing pacing = c.choosePacing(&refreshHz);
    // The black picture now up stands for the frame before the first: the
    // show clock starts here, and so do the faked display's ticks.
    const int64_t now = displayOutputNow();
    c.fakeOriginNs = now;
    liveConsoleStart(&c.live, pacing, refreshHz, now);
    c.live.presenter = c.opened.presenter;
  } catch (...) {
    c.open = false;
    displayOutputClose(false);
    throw;
  }
}

void Console::close() { impl->close(true); }

int Console::width() const {
  if (!impl->open) notOpen("width");
  return impl->width;
}

int Console::height() const {
  if (!impl->open) notOpen("height");
  return impl->height;
}

void Console::update() {
  Impl& c = *impl;
  if (!c.open) notOpen("update");
  Screen screen{c, false};
  liveConsoleUpdateOn(&c.live, screen);
  c.poll();
}

bool Console::key() {
  if (!impl->open) return false;
  impl->poll();
  return impl->live.keys.count > 0;
}

Key Console::read() {
  Impl& c = *impl;
  int code = 0;
  while (!c.live.keys.pop(code)) {
    if (!c.open) throw DynamicError("read: no key press waits and the console is closed");
    if (!c.opened.keysCanCome) throw DynamicError("read: no key press waits, and none will ever come");
    displayOutputSleepUntil(displayOutputNow() + keyWaitNs);
    c.poll();
  }
  return Key(code);
}

Surface::Surface(int width, int height, const Format& format) : impl(nullptr) {
  if (!offered(format)) throw DynamicError("surface: only the 32-bit format 0xFF0000/0xFF00/0xFF is offered");
  if (!sizeOffered(width, height)) {
    char message[96];
    std::snprintf(message, sizeof message, "surface: no surface of %d x %d pixels", width, height);
    throw DynamicError(message);
  }
  uint32_t* pixels = new (std::nothrow) uint32_t[static_cast<size_t>(width) * static_cast<size_t>(height)]();
  if (!pixels) throw DynamicError("surface: out of memory");
  impl = new Impl{pixels, width, height, false, nullptr};
}

Surface::~Surface() {
  if (impl->shownBy) impl->shownBy->forgetPicture();
  delete[] impl->pixels;
  delete impl;
}

void* Surface::lock() {
  if (impl->locked) throw DynamicError("lock: the surface is already locked");
  impl->locked = true;
  return impl->pixels;
}

void Surface::unlock() {
  if (!impl->locked) throw DynamicError("unlock: the surface is not locked");
  impl->locked = false;
}

void Surface::copy(Console& console) {
  Console::Impl& c = *console.impl;
  if (!c.open) notOpen("copy");
  if (impl->locked) throw DynamicError("copy: the surface is locked");
  if (c.width != impl->width || c.height != impl->height)
    throw DynamicError("copy: the surface and the console differ in size");
  if (c.owner != impl) c.forgetPicture();
  c.owner = impl;
  c.picture = impl->pixels;
  c.fresh = true;
  impl->shownBy = &c;
}

}  // namespace ptc
