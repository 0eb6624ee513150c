// Frames per second of the show's whole frame (render, copy, present) on
// the SDL display, windowed and full screen, unpaced (NANI_UNPACED=1); the
// render alone for comparison; and a paced windowed show, for the spread of
// its frame intervals. Needs an X display:
//   tests/support/with_xvfb.sh build/bench/display/nani-bench-display --benchmark_repetitions=5
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "effect/line_web.h"
#include "live_console.h"
#include "ptc.h"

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

// fakeHz: the refresh a faked synchronised display reports (0: Xvfb's own,
// which reports none, so a timer keeps the show rate).
void frames(benchmark::State& state, bool fullscreen, bool isLoud, bool paced = false, int fakeHz = 0) {
  const float* spectrum = spectrumOf(isLoud);
  setenv("NANI_UNPACED", paced ? "0" : "1", 1);
  if (fakeHz > 0)
    setenv("NANI_FAKE_REFRESH", std::to_string(fakeHz).c_str(), 1);
  else
    unsetenv("NANI_FAKE_REFRESH");
  std::vector<int64_t> shown;
  shown.reserve(static_cast<size_t>(state.max_iterations));
  try {
    ptc::Console console;
    ptc::Format format(32, 0xFF0000, 0xFF00, 0xFF, 0);
    console.option(fullscreen ? "fullscreen output" : "windowed output");
    console.open("nani", width, height, format, 0);
    ptc::Surface surface(console.width(), console.height(), format);
    static LineWeb effect;
    effect.init(width, height);
    const LiveConsole* live = liveConsoleOpen();
    std::string label = live && live->presenter ? live->presenter : "?";
    for (auto _ : state) {
      uint32_t* pixels = static_cast<uint32_t*>(surface.lock());
      effect.render(pixels, spectrum, 0, 0);
      surface.unlock();
      surface.copy(console);
      console.update();
      if (paced)
        shown.push_back(
            std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
                .count());
      while (console.key()) console.read();
    }
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    if (paced && shown.size() > 2) {
      // Spread of the intervals between the ends of successive updates: one
      // show frame each, so 16.7 ms apart at 60 frames a second whatever the
      // display's refresh.
      double sum = 0, squares = 0;
      const double n = static_cast<double>(shown.size() - 1);
      for (size_t i = 1; i < shown.size(); ++i) sum += static_cast<double>(shown[i] - shown[i - 1]) / 1e6;
      const double mean = sum / n;
      for (size_t i = 1; i < shown.size(); ++i) {
        const double d = static_cast<double>(shown[i] - shown[i - 1]) / 1e6 - mean;
        squares += d * d;
      }
      state.counters["interval_ms"] = mean;
      state.counters["jitter_ms"] = std::sqrt(squares / n);
      // How far the usual and the worst one in a hundred stray from the mean.
      std::vector<double> off;
      for (size_t i = 1; i < shown.size(); ++i)
        off.push_back(std::fabs(static_cast<double>(shown[i] - shown[i - 1]) / 1e6 - mean));
      std::sort(off.begin(), off.end());
      state.counters["off_p50_ms"] = off[off.size() / 2];
      state.counters["off_p99_ms"] = off[off.size() * 99 / 100];
      label += std::string(" ") + (live ? livePacingName(live->pacing) : "?");
    }
    state.SetLabel(label);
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
// Ten seconds of a paced windowed show with music that fades it often: on
// Xvfb's display (no refresh reported: the timer), and on faked synchronised
// displays slower and faster than the show.
BENCHMARK_CAPTURE(frames, windowed_paced, false, true, true)->Iterations(600)->UseRealTime();
BENCHMARK_CAPTURE(frames, windowed_paced_30Hz, false, true, true, 30)->Iterations(600)->UseRealTime();
BENCHMARK_CAPTURE(frames, windowed_paced_144Hz, false, true, true, 144)->Iterations(600)->UseRealTime();
BENCHMARK_MAIN();
