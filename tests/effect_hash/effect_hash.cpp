// Renders a fixed run of the line web (a made-up spectrum and a sweep through
// every behaviour) and prints one hash of every frame's pixels. Built both
// for the host and for Windows, the two must print the same line: the picture
// is bit-exact across builds.
#include <cinttypes>
#include <cstdio>
#include <cstdlib>

#include "effect/line_web.h"

namespace {

constexpr int width = 1024, height = 768;
uint32_t pixels[width * height];
float spectrum[spectrumSize];
LineWeb web;

uint64_t fnv1a(uint64_t h, const void* data, size_t n) {
  const auto* p = static_cast<const uint8_t*>(data);
  for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 0x100000001B3ull;
  return h;
}

}  // namespace

int main(int argc, char** argv) {
  const int frames = argc > 1 ? std::atoi(argv[1]) : 240;
  web.init(width, height);
  uint32_t state = 12345;
  uint64_t h = 0xCBF29CE484222325ull;
  for (int f = 0; f < frames; ++f) {
    // Loud and quiet stretches, so fades both pass and fail.
    const float loudness = (f / 20) % 3 == 0 ? 2.0f : 0.05f;
    for (float& v : spectrum) {
      state = state * 1103515245u + 12345u;
      v = static_cast<float>((state >> 8) & 0xFFFF) / 65536.0f * loudness;
    }
    const int32_t mode = (f / 15) % 6 - 1;  // -1, 0, 1, 2, 3, 4
    web.render(pixels, spectrum, f * 16, mode);
    h = fnv1a(h, pixels, sizeof pixels);
  }
  std::printf("%d frames %016" PRIx64 "\n", frames, h);
  return 0;
}
