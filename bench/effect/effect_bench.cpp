// nani-bench-effect: run with --benchmark_repetitions=N and compare medians.
//   BM_Render    the sample trace (every behaviour, loud music with fades) at
//                1024 x 768, timed frame by frame in thread CPU time:
//                ms_per_frame over all frames,
//                ms_no_fade / ms_fade over the frames without / with a fade.
//   BM_Fade      one fade pass over the 3 MiB buffer (a render with no segments)
//   BM_Memcpy    a memcpy of the same 3 MiB, for the ratio to BM_Fade
//   BM_DrawLine  long lines, every pixel written: ns_per_pixel, for x-major (0),
//                y-major (1) and mixed (2) lines
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <string>
#include <vector>

#include "effect/line_web.h"
#include "effect/random.h"
#include "formats/trace.h"

namespace {

constexpr int width = 1024, height = 768;
constexpr size_t pixelCount = size_t{width} * height;

std::vector<TraceFrame> loadSample() {
  std::string text;
  if (FILE* f = fopen(NANI_SAMPLE_TRACE, "rb")) {
    char chunk[65536];
    for (size_t n; (n = fread(chunk, 1, sizeof chunk, f)) > 0;) text.append(chunk, n);
    fclose(f);
  }
  std::vector<TraceFrame> frames;
  TraceError error{};
  if (text.empty() || !parseTrace(text.data(), text.size(), &frames, &error)) {
    fprintf(stderr, "cannot read the sample trace %s\n", NANI_SAMPLE_TRACE);
    exit(1);
  }
  return frames;
}

LineWeb web;
float spectrum[1024];

// The machine is shared: frames are timed by this thread's CPU time, which
// other processes' load disturbs far less than the wall clock.
double threadSeconds() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

void BM_Render(benchmark::State& state) {
  static const std::vector<TraceFrame> frames = loadSample();
  std::vector<uint32_t> pixels(pixelCount);
  double all = 0, noFade = 0, fade = 0;
  long allCount = 0, noFadeCount = 0, fadeCount = 0;
  for (auto _ : state) {
    std::fill(pixels.begin(), pixels.end(), 0u);
    setRandomState(randomStartState);
    web.init(width, height);
    double total = 0;
    for (const TraceFrame& f : frames) {
      spectrum[12] = f.spectrum12;
      spectrum[500] = f.spectrum500;
      const double threshold = web.fadeThreshold;
      const double start = threadSeconds();
      web.render(pixels.data(), spectrum, 0, f.visualMode);
      const double s = threadSeconds() - start;
      total += s;
      if (web.fadeThreshold != threshold) {
        fade += s;
        ++fadeCount;
      } else {
        noFade += s;
        ++noFadeCount;
      }
      ++allCount;
    }
    all += total;
    state.SetIterationTime(total);
  }
  benchmark::DoNotOptimize(pixels.data());
  state.counters["ms_per_frame"] = 1e3 * all / static_cast<double>(allCount);
  state.counters["ms_no_fade"] = noFadeCount ? 1e3 * noFade / static_cast<double>(noFadeCount) : 0.0;
  state.counters["ms_fade"] = fadeCount ? 1e3 * fade / static_cast<double>(fadeCount) : 0.0;
  state.counters["fade_frames"] = static_cast<double>(fadeCount) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_Render)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_Fade(benchmark::State& state) {
  std::vector<uint32_t> pixels(pixelCount);
  for (size_t i = 0; i < pixelCount; ++i) pixels[i] = static_cast<uint32_t>(i * 2654435761u);
  setRandomState(randomStartState);
  web.init(width, height);
  web.segmentCount = 0;
  // Silence gives k = 0, and 0 > -infinity: every call fades, nothing else.
  web.fadeThreshold = -std::numeric_limits<double>::infinity();
  spectrum[12] = spectrum[500] = 0;
  for (auto _ : state) {
    web.render(pixels.data(), spectrum, 0, 1);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(pixelCount * 4));
}
BENCHMARK(BM_Fade)->Unit(benchmark::kMicrosecond);

void BM_Memcpy(benchmark::State& state) {
  std::vector<uint32_t> from(pixelCount, 0x22DDu), to(pixelCount, 1u);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), pixelCount * 4);
    benchmark::ClobberMemory();
  }
  benchmark::DoNotOptimize(to.data());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(pixelCount * 4));
}
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMicrosecond);

// Long lines (at least 400 pixels) with random ends, each drawn in a colour
// of its own so that nothing stops it: every pixel is read and written.
// Argument 0: only x-major lines, 1: only y-major lines, 2: any.
void BM_DrawLine(benchmark::State& state) {
  struct L {
    int x0, y0, x1, y1;
  };
  std::vector<L> lines;
  long pixelsPerPass = 0;
  uint32_t seed = 12345;
  auto below = [&seed](int n) {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<int>((seed >> 8) % static_cast<uint32_t>(n));
  };
  while (lines.size() < 256) {
    const L l = {below(width), below(height), below(width), below(height)};
    const int adx = std::abs(l.x1 - l.x0), ady = std::abs(l.y1 - l.y0);
    const bool xMajor = adx > ady;
    if (std::max(adx, ady) < 400 || (state.range(0) == 0 && !xMajor) || (state.range(0) == 1 && xMajor)) continue;
    lines.push_back(l);
    pixelsPerPass += std::max(adx, ady) + 1;
  }
  std::vector<uint32_t> pixels(pixelCount);
  web.init(width, height);
  uint32_t colour = 1;
  for (auto _ : state) {
    for (const L& l : lines) web.drawLine(l.x0, l.y0, l.x1, l.y1, ++colour, pixels.data());
    benchmark::ClobberMemory();
  }
  state.counters["ns_per_pixel"] =
      benchmark::Counter(static_cast<double>(pixelsPerPass) * 1e-9,
                         benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_DrawLine)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
