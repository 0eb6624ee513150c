// Frames per second of the capture without an encoder, and what one frame's
// time is made of: the effect's render, the spectrum at the frame's time, and
// writing a PNG or converting to the video's yuv420p.
//
//   nani-bench-capture [benchmark flags]      run the benchmarks
//   nani-bench-capture --track OUT.ogg SECS   write the benchmark track and stop
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bass.h"
#include "capture.h"
#include "driver.h"
#include "effect/line_web.h"
#include "effect/random.h"
#include "formats/png_frame.h"
#include "ptc.h"
#include "vorbis_writer.h"
#include "yuv_frame.h"

namespace {

constexpr int rate = 44100;

// Something with the show's kind of content: a swelling bass on the fade
// band, a high tone on the mode band that comes and goes, and a little noise.
bool writeTrack(const char* path, int seconds) {
  VorbisWriter* writer = vorbisWriterOpen(path, rate, 2, 0.5f, 11);
  if (!writer) return false;
  const double pi = 3.14159265358979323846;
  std::vector<float> block(2 * 4096);
  uint32_t noise = 1;
  bool ok = true;
  for (int start = 0; start < seconds * rate; start += 4096) {
    for (int i = 0; i < 4096; ++i) {
      const double t = double(start + i) / rate;
      noise = noise * 1664525u + 1013904223u;
      const double hiss = (double(noise >> 8) / 16777216.0 - 0.5) * 0.05;
      const double bass = 0.4 * (0.5 - 0.5 * std::cos(2 * pi * 1.7 * t)) * std::sin(2 * pi * 258.4 * t);
      const double high = std::fmod(t, 3.0) < 2.0 ? 0.15 * std::sin(2 * pi * 10766.6 * t) : 0.0;
      block[2 * i] = float(bass + high + hiss);
      block[2 * i + 1] = float(bass - high + hiss);
    }
    ok = vorbisWriterWrite(writer, block.data(), 4096) && ok;
  }
  return vorbisWriterClose(writer) && ok;
}

std::string madeTrack;

std::string trackPath() {
  std::string& path = madeTrack;
  if (path.empty()) {
    path = "/tmp/nani_capture_bench_" + std::to_string(getpid()) + ".ogg";
    if (!writeTrack(path.c_str(), 20)) {
      fprintf(stderr, "cannot write %s\n", path.c_str());
      exit(1);
    }
  }
  return path;
}

// The whole show through the real driver for `frames` frames.
void runShow(benchmark::State& state, CaptureOutput output, const char* path) {
  const std::string track = trackPath();
  const int64_t frames = state.range(0);
  for (auto _ : state) {
    CaptureConfig config;
    config.musicPath = track.c_str();
    config.fps = 60;
    config.frameLimit = frames;
    config.plannedFrames = frames;
    config.output = output;
    config.outputPath = path;
    captureConfigure(config);
    setRandomState(randomStartState);
    WinMain(nullptr, nullptr, nullptr, 0);
    if (captureFailure()) state.SkipWithError(captureFailure());
  }
  state.SetItemsProcessed(state.iterations() * frames);
}

// Rendering and analysis with the raw frames written to /dev/null.
void BM_ShowRawToDevNull(benchmark::State& state) { runShow(state, CaptureOutput::raw, "/dev/null"); }
BENCHMARK(BM_ShowRawToDevNull)->Arg(1200)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same with the pictures going nowhere: the write's share.
void BM_ShowNoOutput(benchmark::State& state) { runShow(state, CaptureOutput::none, nullptr); }
BENCHMARK(BM_ShowNoOutput)->Arg(1200)->Unit(benchmark::kMillisecond)->UseRealTime();

// One render of the effect, in the steady state of a running show.
void BM_Render(benchmark::State& state) {
  static LineWeb web;
  std::vector<uint32_t> pixels(1024 * 768, 0);
  std::vector<float> spectrum(1024, 0.0f);
  spectrum[12] = 0.05f;
  spectrum[500] = 0.01f;
  setRandomState(randomStartState);
  web.init(1024, 768);
  for (int i = 0; i < 300; ++i) web.render(pixels.data(), spectrum.data(), i * 16, i % 4);
  int32_t frame = 300;
  for (auto _ : state) {
    web.render(pixels.data(), spectrum.data(), frame * 16, frame % 4);
    ++frame;
    benchmark::DoNotOptimize(pixels.data());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Render);

// The spectrum request of one frame: decoding forward to the frame's time
// and the 2048-point analysis.
void BM_SpectrumAtFrame(benchmark::State& state) {
  const std::string track = trackPath();
  CaptureConfig config;
  config.musicPath = track.c_str();
  config.fps = 60;
  captureConfigure(config);
  ptc::Console console;
  ptc::Format format(32, 0xFF0000, 0xFF00, 0xFF, 0);
  console.open("nani", 1024, 768, format, 0);
  const HSTREAM stream = BASS_StreamCreateFile(FALSE, track.c_str(), 0, 0, 0);
  BASS_StreamPlay(stream, FALSE, BASS_SAMPLE_LOOP);
  float spectrum[1024];
  for (auto _ : state) {
    if (BASS_ChannelGetData(stream, spectrum, BASS_DATA_FFT2048) == BASS_DATA_FAILED)
      state.SkipWithError("spectrum failed");
    console.update();  // next frame's time
    benchmark::DoNotOptimize(spectrum);
  }
  BASS_Free();
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SpectrumAtFrame);

// One --frames PNG of a busy picture, written to /dev/null.
void BM_PngFrame(benchmark::State& state) {
  static LineWeb web;
  std::vector<uint32_t> pixels(1024 * 768, 0);
  std::vector<float> spectrum(1024, 0.0f);
  setRandomState(randomStartState);
  web.init(1024, 768);
  for (int i = 0; i < 300; ++i) web.render(pixels.data(), spectrum.data(), i * 16, 0);
  FILE* out = fopen("/dev/null", "wb");
  char error[256];
  for (auto _ : state) {
    if (!writePngFrame(out, pixels.data(), 1024, 768, error, sizeof error)) state.SkipWithError(error);
  }
  fclose(out);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PngFrame)->Unit(benchmark::kMillisecond);

// The conversion of one busy picture to the video's yuv420p frame, doubled
// (the default) and at the show's size: the share of the capture's own thread
// that a video adds.
void BM_YuvFrame(benchmark::State& state) {
  static LineWeb web;
  std::vector<uint32_t> pixels(1024 * 768, 0);
  std::vector<float> spectrum(1024, 0.0f);
  setRandomState(randomStartState);
  web.init(1024, 768);
  for (int i = 0; i < 300; ++i) web.render(pixels.data(), spectrum.data(), i * 16, 0);
  const int scale = int(state.range(0));
  std::vector<uint8_t> out(yuvFrameBytes(1024, 768, scale));
  for (auto _ : state) {
    yuvFrameConvert(pixels.data(), 1024, 768, scale, out.data());
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_YuvFrame)->Arg(2)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && strcmp(argv[1], "--track") == 0) return writeTrack(argv[2], atoi(argv[3])) ? 0 : 1;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (!madeTrack.empty()) unlink(madeTrack.c_str());
  return 0;
}
