// The off-screen surface: plain memory, black at creation, never cleared.
#include <cstring>
#include <new>

#include "console.h"

namespace ptc {

// The lock flag only catches a second lock, or an unlock without a lock.
struct Surface::Impl {
  int width;
  int height;
  uint32_t* pixels;
  bool locked;
};

Surface::Surface(int width, int height, const Format& format) : impl(nullptr) {
  if (format.bits != 32) throw DynamicError("surfaces hold 32-bit pixels only");
  // Each side may be at most 16384, so the buffer is at most 16384 × 16384 × 4 bytes, which is 1
  // GiB.
  if (width <= 0 || height <= 0 || width > 16384 || height > 16384)
    throw DynamicError("surface size out of range");
  // The trailing () zero-fills the pixels, which is the black the surface starts with. With
  // nothrow, a failed allocation comes back as null and becomes the error below.
  uint32_t* pixels = new (std::nothrow) uint32_t[static_cast<size_t>(width) * height]();
  if (!pixels) throw DynamicError("out of memory for the surface");
  impl = new Impl{width, height, pixels, false};
}

Surface::~Surface() {
  delete[] impl->pixels;
  delete impl;
}

void* Surface::lock() {
  if (impl->locked) throw DynamicError("surface is already locked");
  impl->locked = true;
  return impl->pixels;
}

void Surface::unlock() {
  if (!impl->locked) throw DynamicError("surface is not locked");
  impl->locked = false;
}

void Surface::copy(Console& console) {
  Console::Impl& c = *console.impl;
  if (!c.open) throw DynamicError("console is not open");
  // Only an exact size match is accepted, because the whole buffer is copied in one memcpy into
  // the console's picture. Setting scaledStale flags that picture as changed.
  if (c.width != impl->width || c.height != impl->height)
    throw DynamicError("surface and console differ in size");
  std::memcpy(c.picture, impl->pixels, sizeof(uint32_t) * static_cast<size_t>(impl->width) * impl->height);
  c.scaledStale = true;
}

}  // namespace ptc
