// The off-screen surface: the show's frame buffer in plain memory, made
// black once and never cleared, uploaded whole to the console on copy.
#include <cstdio>

#include "sdl_internal.h"

struct ptc::Surface::Impl {
  uint32_t* pixels = nullptr;
  int width = 0;
  int height = 0;
};

namespace ptc {

Surface::Surface(int width, int height, const Format& format) : impl(nullptr) {
  if (format.bits != 32 || format.r != 0xFF0000 || format.g != 0xFF00 || format.b != 0xFF)
    throw DynamicError("surface: only the 32-bit format 0xFF0000/0xFF00/0xFF is offered");
  if (width <= 0 || height <= 0 || width > 16384 || height > 16384) {
    char message[96];
    std::snprintf(message, sizeof message, "surface: no surface of %d x %d pixels", width, height);
    throw DynamicError(message);
  }
  // The trailing () zeroes every pixel, so a new surface starts black; the 16384 cap above keeps
  // this allocation at most 16384 x 16384 pixels.
  uint32_t* pixels = new uint32_t[static_cast<size_t>(width) * static_cast<size_t>(height)]();
  impl = new Impl{pixels, width, height};
}

Surface::~Surface() {
  if (!impl) return;
  delete[] impl->pixels;
  delete impl;
}

// Hands out the buffer itself, row by row with `width` pixels a row; nothing is copied, so unlock
// has nothing to do.
void* Surface::lock() { return impl->pixels; }

void Surface::unlock() {}

void Surface::copy(Console& console) {
  Console::Impl& target = *console.impl;
  if (!target.texture && !target.direct) throw DynamicError("copy: the console is not open");
  if (target.width != impl->width || target.height != impl->height)
    throw DynamicError("copy: the surface and the console differ in size");
  // Marks the picture as new, so that under a fake refresh presentPicture sends it out instead of
  // only waiting for the next tick.
  target.freshPicture = true;
  nani_sdl::viewShow(target, impl->pixels);
}

}  // namespace ptc
