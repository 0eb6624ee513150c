// What the shared scaling costs a frame: the 1024 x 768 picture to the place
// the rule gives it on common screens, full screen (1280 x 1024 and
// 1920 x 1080 hold less than twice it, so it is area-averaged to the largest
// 4:3; 2560 x 1600 holds twice, so whole 2x blocks), and the plain copy of a
// window of its own size.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "picture_scaler.h"
#include "view_layout.h"

namespace {

constexpr int pictureWidth = 1024, pictureHeight = 768;

// A picture like the show's: mostly black, with thin coloured lines.
std::vector<uint32_t> linesPicture() {
  std::vector<uint32_t> p(static_cast<size_t>(pictureWidth) * pictureHeight, 0);
  uint32_t seed = 12345;
  for (int line = 0; line < 1000; ++line) {
    seed = seed * 1664525u + 1013904223u;
    const int x0 = static_cast<int>(seed % pictureWidth), y0 = static_cast<int>((seed >> 10) % pictureHeight);
    const uint32_t colour = 0x0022DDu + (seed & 0x3F3F00u);
    for (int t = 0; t < 200; ++t) {
      const int x = (x0 + t) % pictureWidth, y = (y0 + t / 2) % pictureHeight;
      p[static_cast<size_t>(y) * pictureWidth + x] = colour;
    }
  }
  return p;
}

void scale(benchmark::State& state) {
  const int screenWidth = static_cast<int>(state.range(0)), screenHeight = static_cast<int>(state.range(1));
  const ViewRect place = viewPlace(pictureWidth, pictureHeight, screenWidth, screenHeight);
  PictureScaler scaler;
  if (!pictureScalerSetup(&scaler, pictureWidth, pictureHeight, place.w, place.h)) {
    state.SkipWithError("no scaler for that size");
    return;
  }
  const std::vector<uint32_t> picture = linesPicture();
  std::vector<uint32_t> target(static_cast<size_t>(place.w) * place.h);
  for (auto _ : state) {
    pictureScale(&scaler, picture.data(), target.data(), place.w);
    benchmark::DoNotOptimize(target.data());
    benchmark::ClobberMemory();
  }
  state.counters["w"] = place.w;
  state.counters["h"] = place.h;
  state.counters["whole"] = scaler.whole;
}

}  // namespace

BENCHMARK(scale)
    ->Args({1024, 768})
    ->Args({1280, 1024})
    ->Args({1920, 1080})
    ->Args({2560, 1600})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK_MAIN();
