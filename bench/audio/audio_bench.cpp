// What one frame of the show pays for its spectrum, and what decoding costs
// the feeding thread, on a track made on the spot.
#include <benchmark/benchmark.h>
#include <SDL.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "audio_decoder.h"
#include "audio_history.h"
#include "audio_source.h"
#include "audio_spectrum.h"
#include "bass.h"
#include "track_synth.h"
#include "vorbis_writer.h"

namespace {

// Ten seconds of the demo track from its first full section.
const std::string& trackPath() {
  static const std::string path = [] {
    const std::string p = "/tmp/nani_bench_audio_" + std::to_string(getpid()) + ".ogg";
    TrackSynth* synth = track_synth_create(int64_t(TRACK_FIRST_HAT_BAR) * TRACK_BAR_FRAMES);
    VorbisWriter* w = vorbis_writer_open(p.c_str(), TRACK_RATE, 2, 0.5f, 1);
    std::vector<float> block(2 * 4410);
    for (int i = 0; i < 100; ++i) {
      track_synth_render(synth, block.data(), 4410);
      vorbis_writer_write(w, block.data(), 4410);
    }
    vorbis_writer_close(w);
    track_synth_destroy(synth);
    return p;
  }();
  return path;
}

void BM_SpectrumCompute(benchmark::State& state) {
  AudioSpectrum* spectrum = audio_spectrum_create();
  std::vector<float> mono(AUDIO_FFT_SIZE), out(AUDIO_SPECTRUM_BINS);
  for (int n = 0; n < AUDIO_FFT_SIZE; ++n) mono[n] = float((n * 7919) % 2001 - 1000) / 1000.0f;
  for (auto _ : state) {
    audio_spectrum_compute(spectrum, mono.data(), out.data());
    benchmark::DoNotOptimize(out.data());
  }
  audio_spectrum_destroy(spectrum);
}
BENCHMARK(BM_SpectrumCompute);

// The call the frame loop makes, against a playing stream on the dummy
// driver: the locked history copy, the unroll, the FFT and the copy out.
void BM_ChannelGetData(benchmark::State& state) {
  SDL_setenv("SDL_AUDIODRIVER", "dummy", 1);
  if (!BASS_Init(-1, 44100, 0, nullptr)) {
    state.SkipWithError("no dummy audio device");
    return;
  }
  const HSTREAM stream = BASS_StreamCreateFile(0, trackPath().c_str(), 0, 0, 0);
  BASS_StreamPlay(stream, 0, BASS_SAMPLE_LOOP);
  static float spectrum[1024];
  for (auto _ : state) {
    if (BASS_ChannelGetData(stream, spectrum, BASS_DATA_FFT2048) != 4096) {
      state.SkipWithError("fetch failed");
      break;
    }
    benchmark::DoNotOptimize(spectrum);
  }
  BASS_Free();
}
BENCHMARK(BM_ChannelGetData);

// Decoding 2048 frames of the track, looping: the feeding thread's work for
// 46 ms of sound.
void BM_Decode2048(benchmark::State& state) {
  AudioDecoder* d = audio_decoder_open(trackPath().c_str());
  std::vector<float> block(2 * 2048);
  for (auto _ : state) benchmark::DoNotOptimize(audio_decoder_read(d, block.data(), 2048, true));
  audio_decoder_close(d);
}
BENCHMARK(BM_Decode2048);

// The same 46 ms of sound from a 48 kHz file, converted to the show's
// 44100 Hz: what the conversion adds to the feeding thread's work.
void BM_Source2048At48k(benchmark::State& state) {
  const std::string path = [] {
    const std::string p = "/tmp/nani_bench_audio_48k_" + std::to_string(getpid()) + ".ogg";
    VorbisWriter* w = vorbis_writer_open(p.c_str(), 48000, 2, 0.5f, 1);
    std::vector<float> block(2 * 4800);
    for (size_t i = 0; i < block.size(); ++i) block[i] = float((i * 7919) % 2001) / 2000.0f - 0.5f;
    for (int i = 0; i < 100; ++i) vorbis_writer_write(w, block.data(), 4800);
    vorbis_writer_close(w);
    return p;
  }();
  AudioSource* source = audio_source_open(path.c_str(), 44100);
  if (!source) {
    std::remove(path.c_str());
    state.SkipWithError("no 48 kHz track");
    return;
  }
  std::vector<float> block(2 * 2048);
  for (auto _ : state) benchmark::DoNotOptimize(audio_source_read(source, block.data(), 2048, true));
  audio_source_close(source);
  std::remove(path.c_str());
}
BENCHMARK(BM_Source2048At48k);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::remove(trackPath().c_str());
  return 0;
}
