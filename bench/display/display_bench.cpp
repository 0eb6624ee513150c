// Frames per second of the show's whole frame (render, copy, present) on
// the SDL display, windowed and full screen; and the render alone for
// comparison. Needs an X display:
//   tests/gui/with_xvfb.sh build/bench/display/nani-bench-display --benchmark_repetitions=5
#include <SDL.h>
#include <benchmark/benchmark.h>

#include "effect/line_web.h"
#include "sdl_internal.h"

namespace {

constexpr int width = 1024;
constexpr int height = 768;
SpectrumFrame silence;  // no music: the picture fills up, never fades, and
                        // lines soon stop at their first pixel
SpectrumFrame loud;     // so loud that every frame fades: the most work a frame does

const float* spectrumOf(bool isLoud) {
  if (isLoud) loud[12] = loud[500] = 1e6f;
  return isLoud ? loud : silence;
}

void frames(benchmark::State& state, bool fullscreen, bool isLoud) {
  const float* spectrum = spectrumOf(isLoud);
  try {
    ptc::Console console;
    ptc::Format format(32, 0xFF0000, 0xFF00, 0xFF, 0);
    console.option(fullscreen ? "fullscreen output" : "windowed output");
    console.open("nani", width, height, format, 0);
    ptc::Surface surface(console.width(), console.height(), format);
    static LineWeb effect;
    effect.init(width, height);
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(console.impl->renderer, &info);
    state.SetLabel(info.name);
    for (auto _ : state) {
      uint32_t* pixels = static_cast<uint32_t*>(surface.lock());
      effect.render(pixels, spectrum, 0, 0);
      surface.unlock();
      surface.copy(console);
      console.update();
      while (console.key()) console.read();
    }
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  } catch (const ptc::DynamicError& e) {
    state.SkipWithError(e.message());
  }
}

void renderOnly(benchmark::State& state, bool isLoud) {
  const float* spectrum = spectrumOf(isLoud);
  static uint32_t pixels[width * height];
  static LineWeb effect;
  effect.init(width, height);
  for (auto _ : state) {
    effect.render(pixels, spectrum, 0, 0);
    benchmark::DoNotOptimize(pixels[0]);
  }
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK_CAPTURE(renderOnly, silent, false)->MinTime(2.0)->UseRealTime();
BENCHMARK_CAPTURE(renderOnly, loud, true)->MinTime(2.0)->UseRealTime();
BENCHMARK_CAPTURE(frames, windowed_silent, false, false)->MinTime(2.0)->UseRealTime();
BENCHMARK_CAPTURE(frames, windowed_loud, false, true)->MinTime(2.0)->UseRealTime();
BENCHMARK_CAPTURE(frames, fullscreen_silent, true, false)->MinTime(2.0)->UseRealTime();
BENCHMARK_CAPTURE(frames, fullscreen_loud, true, true)->MinTime(2.0)->UseRealTime();
BENCHMARK_MAIN();
