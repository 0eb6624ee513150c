// The display library of the recording platform: one console, one format and
// one surface at a time, all in static storage.
#include <cstring>

#include "ptc.h"
#include "double_internal.h"

namespace ptc {
struct Console::Impl {
  bool open;
};
struct Surface::Impl {
  uint32_t* pixels;
  int width;
  int height;
};
}  // namespace ptc

namespace {

ptc::Console::Impl consoleImpl;
ptc::Surface::Impl surfaceImpl;

// The surface sits at the end of its pool, so a write past its last pixel
// leaves the array, where the address sanitizer sees it.
constexpr int poolPixels = 1280 * 1024;
uint32_t pool[poolPixels];

const char* formatName(const void* format) { return format == record.liveFormat ? "fmt" : "?fmt"; }

}  // namespace

void ptc::DynamicError::report() const { recordLine("error.report(%s)", text); }

ptc::Format::Format(int bits_, uint32_t r_, uint32_t g_, uint32_t b_, uint32_t a_)
    : bits(bits_), r(r_), g(g_), b(b_), a(a_) {
  recordDisplayCall(recordFormatCreate, "format.create(%d,%x,%x,%x,%x)", bits, r, g, b, a);
  record.liveFormat = this;
}

ptc::Format::~Format() {
  recordLine("format.release");
  record.liveFormat = nullptr;
}

ptc::Key::Key(int code) : keyCode(code) {}
ptc::Key::~Key() { recordLine("key.release(%d)", keyCode); }

ptc::Console::Console() : impl(&consoleImpl) {
  recordDisplayCall(recordConsoleCreate, "console.create");
  impl->open = false;
}

ptc::Console::~Console() { recordLine("console.release"); }

bool ptc::Console::option(const char* text) {
  recordDisplayCall(recordConsoleOption, "console.option(%s)", text);
  return !strcmp(text, "fullscreen output") || !strcmp(text, "windowed output") || !strcmp(text, "hide cursor");
}

void ptc::Console::open(const char* title, int width, int height, const Format& format, int pages) {
  recordDisplayCall(recordConsoleOpen, "console.open(%s,%d,%d,%s,%d)", title, width, height, formatName(&format),
                    pages);
  impl->open = true;
}

void ptc::Console::close() {
  recordDisplayCall(recordConsoleClose, "console.close");
  impl->open = false;
}

// Queries, not logged: the driver may ask for both sizes in either order.
int ptc::Console::width() const { return record.script.consoleWidth; }
int ptc::Console::height() const { return record.script.consoleHeight; }

void ptc::Console::update() {
  recordDisplayCall(recordConsoleUpdate, "console.update");
  recordArrive(record.locks - 1, false);
  record.draining = true;
}

bool ptc::Console::key() {
  const bool waiting = record.queueHead < record.queueTail;
  recordDisplayCall(recordConsoleKey, "console.key=%d", waiting ? 1 : 0);
  if (!waiting && record.draining) {
    // Every key of this frame is read; what the next frame finds waiting
    // arrives now.
    record.draining = false;
    recordArrive(record.locks, true);
  }
  return waiting;
}

ptc::Key ptc::Console::read() {
  if (record.queueHead == record.queueTail) {
    recordLine("console.read=nothing waiting");
    throw DynamicError("console.read with no key waiting");
  }
  const int code = record.queue[record.queueHead];
  recordDisplayCall(recordConsoleRead, "console.read=%d", code);
  ++record.queueHead;
  return Key(code);
}

ptc::Surface::Surface(int width, int height, const Format& format) : impl(&surfaceImpl) {
  recordDisplayCall(recordSurfaceCreate, "surface.create(%d,%d,%s)", width, height, formatName(&format));
  if (width <= 0 || height <= 0 || width > poolPixels / height) throw DynamicError("surface size out of range");
  impl->width = width;
  impl->height = height;
  impl->pixels = pool + (poolPixels - width * height);
  memset(impl->pixels, 0, sizeof(uint32_t) * width * height);
}

ptc::Surface::~Surface() { recordLine("surface.release"); }

void* ptc::Surface::lock() {
  recordDisplayCall(recordSurfaceLock, "surface.lock");
  ++record.locks;
  return impl->pixels;
}

void ptc::Surface::unlock() {
  recordDisplayCall(recordSurfaceUnlock, "surface.unlock");
  if (record.script.onUnlock) record.script.onUnlock(impl->pixels, impl->width, impl->height, record.locks - 1);
}

void ptc::Surface::copy(Console& console) {
  recordDisplayCall(recordSurfaceCopy, "surface.copy(%s)", console.impl == &consoleImpl ? "console" : "?console");
}
