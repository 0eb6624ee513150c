// What the CPU's scaling costs a frame: the 1024 x 768 picture to the place
// the rule gives it on common screens, full screen (1280 x 1024, 1920 x 1080
// and 2560 x 1440 hold less than twice it, so it is area-averaged to the
// largest 4:3; 3840 x 2160 holds twice, so whole 2x blocks), each beside a
// memcpy of as many bytes as the scaled picture (the least any present of
// that picture costs), and the plain copy of a window of its own size. The
// scaling runs by each kernel this machine has (portable, sse2, ssse3,
// avx2: the last argument), the fastest being the one the show takes. Run
// them all in one go and compare their medians:
//   build/bench/view/nani-bench-scaler
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <utility>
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
  const auto kernel = static_cast<ScalerKernel>(state.range(2));
  const ViewRect place = viewPlace(pictureWidth, pictureHeight, screenWidth, screenHeight);
  PictureScaler scaler;
  if (!pictureScalerSetup(&scaler, pictureWidth, pictureHeight, place.w, place.h)) {
    state.SkipWithError("no scaler for that size");
    return;
  }
  if (!pictureScalerUseKernel(&scaler, kernel)) {
    state.SkipWithError("this machine does not run that kernel");
    return;
  }
  const std::vector<uint32_t> picture = linesPicture();
  // A target that starts on a page, as a window's shared pixels do (where
  // AVX2 streams its stores), or a word past it (where it cannot).
  const bool aligned = state.range(3) != 0;
  std::vector<uint32_t> room(static_cast<size_t>(place.w) * place.h + 1024 + 1);
  uint32_t* target = room.data();
  while (reinterpret_cast<uintptr_t>(target) % 4096 != 0) ++target;
  if (!aligned) ++target;
  for (auto _ : state) {
    pictureScale(&scaler, picture.data(), target, place.w);
    benchmark::DoNotOptimize(target);
    benchmark::ClobberMemory();
  }
  state.counters["w"] = place.w;
  state.counters["h"] = place.h;
  state.counters["whole"] = scaler.whole;
  // The kernel that ran (AVX2 leaves sizes it cannot serve to SSSE3), and
  // whether it rounded rows to whole levels.
  state.counters["kernel"] = static_cast<double>(scaler.kernel);
  state.counters["levels"] = scaler.levels;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * place.w * place.h * 4);
}

// A copy of the scaled picture's size, from memory other than the target.
void copyOfOutput(benchmark::State& state) {
  const int screenWidth = static_cast<int>(state.range(0)), screenHeight = static_cast<int>(state.range(1));
  const ViewRect place = viewPlace(pictureWidth, pictureHeight, screenWidth, screenHeight);
  const size_t bytes = static_cast<size_t>(place.w) * place.h * 4;
  std::vector<uint32_t> from(bytes / 4, 0x123456), target(bytes / 4);
  for (auto _ : state) {
    std::memcpy(target.data(), from.data(), bytes);
    benchmark::DoNotOptimize(target.data());
    benchmark::ClobberMemory();
  }
  state.counters["w"] = place.w;
  state.counters["h"] = place.h;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
}

}  // namespace

const std::pair<int, int> screenSizes[] = {{1024, 768}, {1280, 1024}, {1920, 1080}, {2560, 1440}, {3840, 2160}};

void screens(benchmark::internal::Benchmark* b) {
  for (const auto& size : screenSizes) b->Args({size.first, size.second});
  b->Unit(benchmark::kMillisecond)->MinTime(0.5)->Repetitions(5)->ReportAggregatesOnly(true);
}

void screensByKernel(benchmark::internal::Benchmark* b) {
  for (const ScalerKernel k : {ScalerKernel::portable, ScalerKernel::sse2, ScalerKernel::ssse3, ScalerKernel::avx2})
    if (pictureScalerRuns(k))
      for (const int aligned : {1, 0})
        for (const auto& size : screenSizes) b->Args({size.first, size.second, static_cast<int>(k), aligned});
  b->ArgNames({"w", "h", "kernel", "aligned"});
  b->Unit(benchmark::kMillisecond)->MinTime(0.5)->Repetitions(5)->ReportAggregatesOnly(true);
}

BENCHMARK(scale)->Apply(screensByKernel);
BENCHMARK(copyOfOutput)->Apply(screens);
BENCHMARK_MAIN();
