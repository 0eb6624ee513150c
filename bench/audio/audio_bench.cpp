// What one frame of the show pays for its spectrum, and what decoding costs
// the feeding thread, on a track made on the spot.
#include <benchmark/benchmark.h>
#include <SDL.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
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
    TrackSynth* synth = trackSynthCreate(int64_t(trackFirstHatBar) * trackBarFrames);
    VorbisWriter* w = vorbisWriterOpen(p.c_str(), trackRate, 2, 0.5f, 1);
    std::vector<float> block(2 * 4410);
    for (int i = 0; i < 100; ++i) {
      trackSynthRender(synth, block.data(), 4410);
      vorbisWriterWrite(w, block.data(), 4410);
    }
    vorbisWriterClose(w);
    trackSynthDestroy(synth);
    return p;
  }();
  return path;
}

void BM_SpectrumCompute(benchmark::State& state) {
  AudioSpectrum* spectrum = audioSpectrumCreate();
  std::vector<float> mono(audioFftSize), out(audioSpectrumBins);
  for (int n = 0; n < audioFftSize; ++n) mono[n] = float((n * 7919) % 2001 - 1000) / 1000.0f;
  for (auto _ : state) {
    audioSpectrumCompute(spectrum, mono.data(), out.data());
    benchmark::DoNotOptimize(out.data());
  }
  audioSpectrumDestroy(spectrum);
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
  AudioDecoder* d = audioDecoderOpen(trackPath().c_str());
  std::vector<float> block(2 * 2048);
  for (auto _ : state) benchmark::DoNotOptimize(audioDecoderRead(d, block.data(), 2048, true));
  audioDecoderClose(d);
}
BENCHMARK(BM_Decode2048);

// The same 46 ms of sound from a 48 kHz file, converted to the show's
// 44100 Hz: what the conversion adds to the feeding thread's work.
void BM_Source2048At48k(benchmark::State& state) {
  const std::string path = [] {
    const std::string p = "/tmp/nani_bench_audio_48k_" + std::to_string(getpid()) + ".ogg";
    VorbisWriter* w = vorbisWriterOpen(p.c_str(), 48000, 2, 0.5f, 1);
    std::vector<float> block(2 * 4800);
    for (size_t i = 0; i < block.size(); ++i) block[i] = float((i * 7919) % 2001) / 2000.0f - 0.5f;
    for (int i = 0; i < 100; ++i) vorbisWriterWrite(w, block.data(), 4800);
    vorbisWriterClose(w);
    return p;
  }();
  AudioSource* source = audioSourceOpen(path.c_str(), 44100);
  if (!source) {
    std::remove(path.c_str());
    state.SkipWithError("no 48 kHz track");
    return;
  }
  std::vector<float> block(2 * 2048);
  for (auto _ : state) benchmark::DoNotOptimize(audioSourceRead(source, block.data(), 2048, true));
  audioSourceClose(source);
  std::remove(path.c_str());
}
BENCHMARK(BM_Source2048At48k);

// The same ten seconds in each format the decoder takes, encoded by ffmpeg
// from the synthesised samples as a player would find them (Vorbis at
// quality 5, Opus at 128 kb/s, MP3 at 192 kb/s, FLAC, 16-bit WAV); "" when
// ffmpeg failed.
struct Encoding {
  const char* name;
  const char* options;
};
const Encoding encodings[] = {
    {"vorbis", "-c:a libvorbis -q:a 5 -f ogg"},
    {"opus", "-c:a libopus -b:a 128k -f ogg"},
    {"flac", "-c:a flac -f flac"},
    {"mp3", "-c:a libmp3lame -b:a 192k -f mp3"},
    {"wav", "-c:a pcm_s16le -f wav"},
};
constexpr int encodingCount = sizeof encodings / sizeof encodings[0];
std::string formatPaths[encodingCount];
std::string formatPath(int which) {
  std::string& path = formatPaths[which];
  if (!path.empty()) return path;
  const std::string stem = "/tmp/nani_bench_audio_" + std::to_string(getpid());
  const std::string raw = stem + ".f32";
  FILE* f = std::fopen(raw.c_str(), "wb");
  TrackSynth* synth = trackSynthCreate(int64_t(trackFirstHatBar) * trackBarFrames);
  std::vector<float> block(2 * 4410);
  for (int i = 0; f && i < 100; ++i) {
    trackSynthRender(synth, block.data(), 4410);
    std::fwrite(block.data(), sizeof(float), block.size(), f);
  }
  trackSynthDestroy(synth);
  if (f) std::fclose(f);
  const std::string out = stem + "." + encodings[which].name;
  const std::string command = "ffmpeg -nostdin -v error -y -f f32le -ar " + std::to_string(trackRate) + " -ac 2 -i " +
                              raw + " " + encodings[which].options + " " + out;
  const bool ok = std::system(command.c_str()) == 0;
  std::remove(raw.c_str());
  path = ok ? out : "";
  return path;
}

// Decoding one second of music, in blocks of 2048 frames, looping: the CPU
// time per iteration is the cost per second of music in each format.
void BM_DecodeSecond(benchmark::State& state) {
  const int which = int(state.range(0));
  state.SetLabel(encodings[which].name);
  AudioDecoder* d = audioDecoderOpen(formatPath(which).c_str());
  if (!d) {
    state.SkipWithError("no track in this format (is ffmpeg there?)");
    return;
  }
  const int rate = audioDecoderRate(d);
  std::vector<float> block(2 * 2048);
  for (auto _ : state) {
    for (int done = 0; done < rate; done += 2048) {
      const int want = rate - done < 2048 ? rate - done : 2048;
      benchmark::DoNotOptimize(audioDecoderRead(d, block.data(), want, true));
    }
  }
  audioDecoderClose(d);
}
BENCHMARK(BM_DecodeSecond)->DenseRange(0, encodingCount - 1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::remove(trackPath().c_str());
  for (const std::string& path : formatPaths)
    if (!path.empty()) std::remove(path.c_str());
  return 0;
}
