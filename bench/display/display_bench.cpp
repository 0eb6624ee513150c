// Frames per second of the show's whole frame (render, copy, present) on
// the SDL display, windowed and full screen, with the renderer the console
// picks and with SDL's software one; and the render alone for comparison. Needs an X display:
//   tests/gui/with_xvfb.sh build/bench/display/nani_display_bench --benchmark_repetitions=5
#include <SDL.h>
#include <benchmark/benchmark.h>

#include "effect/line_web.h"
#include "sdl_internal.h"

namespace {

constexpr int width = 1024;
constexpr int height = 768;
SpectrumFrame silence;  // no music: the picture fills and never fades

void frames(benchmark::State& state, const char* renderer, bool fullscreen) {
  // "" lets the console pick as in the show; "software" forces SDL's own.
  SDL_SetHint(SDL_HINT_RENDER_DRIVER, renderer);
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, *renderer ? "0" : "");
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
      effect.render(pixels, silence, 0, 0);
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

void renderOnly(benchmark::State& state) {
  static uint32_t pixels[width * height];
  static LineWeb effect;
  effect.init(width, height);
  for (auto _ : state) {
    effect.render(pixels, silence, 0, 0);
    benchmark::DoNotOptimize(pixels[0]);
  }
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(renderOnly)->MinTime(2.0)->UseRealTime();
BENCHMARK_CAPTURE(frames, windowed, "", false)->MinTime(2.0)->UseRealTime();
BENCHMARK_CAPTURE(frames, windowed_software, "software", false)->MinTime(2.0)->UseRealTime();
BENCHMARK_CAPTURE(frames, fullscreen, "", true)->MinTime(2.0)->UseRealTime();
BENCHMARK_CAPTURE(frames, fullscreen_software, "software", true)->MinTime(2.0)->UseRealTime();
BENCHMARK_MAIN();
