// nani-spectrum-trace: the spectra the audio front end hands the show for one
// music file, one line per fetch: the frame (at 44100 a second) that ends the
// analysed window, then the 1024 magnitudes, each printed so that it reads
// back to the same float. Traces from different builds and outputs are
// compared by compare_traces.py.
//
//   nani-spectrum-trace --clock FRAMES MUSIC   the front end over a clocked
//       output, as a recording drives it: show frame n (60 a second) hears
//       frame n * 44100 / 60. Built by every toolchain.
//   nani-spectrum-trace --direct MUSIC < TRACE the same file read straight
//       through the decoder and converter and analysed at each TRACE line's
//       frame, without the front end: what any output must match.
//   nani-spectrum-trace-sdl --sdl SECONDS MUSIC  the front end over the
//       desktop's SDL output, playing in real time (SDL_AUDIODRIVER=dummy or
//       disk), fetched every 10 ms at whatever frame the output reports.
//   nani-spectrum-trace-waveout --waveout SECONDS MUSIC  the same over the
//       Windows build's waveOut output.
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "audio_format.h"
#include "audio_front.h"
#include "audio_source.h"
#include "audio_spectrum.h"
#include "bass.h"

// A live trace links a platform's own output and inputs; the others get a
// clocked output here, and no inputs (audio_input_none.cpp).
#if defined(NANI_TRACE_SDL) || defined(NANI_TRACE_WAVEOUT)
#define NANI_TRACE_LIVE
#endif
#ifdef NANI_TRACE_SDL
#include <SDL.h>
#elif defined(NANI_TRACE_WAVEOUT)
#include "win.h"
#else
#include "audio_output_clock.h"
#endif

namespace {

// A live trace's option, its output's own clock, and a 10 ms wait between
// fetches.
#ifdef NANI_TRACE_SDL
constexpr const char* liveOption = "--sdl";
uint32_t liveMs() { return SDL_GetTicks(); }
void liveWait() { SDL_Delay(10); }
#elif defined(NANI_TRACE_WAVEOUT)
constexpr const char* liveOption = "--waveout";
uint32_t liveMs() { return timeGetTime(); }
void liveWait() { Sleep(10); }
#endif

constexpr int showRate = 44100;
constexpr int framesPerSecond = 60;

void printLine(uint64_t end, const float* magnitudes) {
  std::printf("%" PRIu64, end);
  for (int i = 0; i < audioSpectrumBins; ++i) std::printf(" %.9g", static_cast<double>(magnitudes[i]));
  std::printf("\n");
}

int usage() {
  std::fprintf(stderr,
               "usage: nani-spectrum-trace --clock FRAMES MUSIC | --direct MUSIC < TRACE"
#ifdef NANI_TRACE_SDL
               " | --sdl SECONDS MUSIC"
#elif defined(NANI_TRACE_WAVEOUT)
               " | --waveout SECONDS MUSIC"
#endif
               "\n");
  return 2;
}

// Opens, plays (looping, as the show does) and fetches through bass.h;
// `next` says when to fetch again and returns false to stop.
template <typename Next>
int traceFrontEnd(const char* music, Next next) {
  if (!BASS_Init(-1, showRate, 0, nullptr)) {
    std::fprintf(stderr, "nani-spectrum-trace: BASS_Init failed\n");
    return 1;
  }
  const HSTREAM stream = BASS_StreamCreateFile(FALSE, music, 0, 0, 0);
  if (!stream || !BASS_Start() || !BASS_StreamPlay(stream, FALSE, BASS_SAMPLE_LOOP)) {
    const AudioMusic* problem = audioFrontMusic();
    std::fprintf(stderr, "nani-spectrum-trace: cannot play %s: %s\n", music, problem->reason);
    BASS_Free();
    return 1;
  }
  static float magnitudes[audioSpectrumBins];
  int lines = 0;
  while (next()) {
    if (BASS_ChannelGetData(stream, magnitudes, BASS_DATA_FFT2048) == BASS_DATA_FAILED) continue;
    PlayPositionReport at{};
    if (!audioFrontLastFetch(&at) || at.rate != showRate) {
      std::fprintf(stderr, "nani-spectrum-trace: the fetch reports rate %d, not %d\n", at.rate, showRate);
      BASS_Free();
      return 1;
    }
    printLine(at.windowEnd, magnitudes);
    ++lines;
  }
  BASS_Stop();
  BASS_Free();
  return lines > 0 ? 0 : 1;
}

// The reference: the track as the converter gives it at 44100 a second, read
// straight through (looping), mixed to mono as the outputs' history mixes it,
// and each window analysed on its own.
int traceDirect(const char* music) {
  std::vector<uint64_t> ends;
  char line[32768];
  while (std::fgets(line, sizeof line, stdin)) {
    char* after = nullptr;
    const unsigned long long end = std::strtoull(line, &after, 10);
    if (after == line) continue;
    ends.push_back(end);
    // The rest of a long line: the trace's magnitudes, not needed here.
    while (!std::strchr(line, '\n') && std::fgets(line, sizeof line, stdin)) {
    }
  }
  uint64_t last = 0;
  for (uint64_t end : ends) last = end > last ? end : last;
  AudioSource* source = audioSourceOpen(music, showRate);
  if (!source) {
    std::fprintf(stderr, "nani-spectrum-trace: cannot open %s\n", music);
    return 1;
  }
  std::vector<float> mono(static_cast<size_t>(last));
  std::vector<float> block(2 * 4096);
  for (uint64_t done = 0; done < last;) {
    const int want = last - done < 4096 ? static_cast<int>(last - done) : 4096;
    const int got = audioSourceRead(source, block.data(), want, true);
    if (got <= 0) {
      std::fprintf(stderr, "nani-spectrum-trace: %s ends after %" PRIu64 " frames\n", music, done);
      audioSourceClose(source);
      return 1;
    }
    for (int i = 0; i < got; ++i) mono[done + static_cast<uint64_t>(i)] = 0.5f * (block[2 * i] + block[2 * i + 1]);
    done += static_cast<uint64_t>(got);
  }
  audioSourceClose(source);
  AudioSpectrum* analysis = audioSpectrumCreate();
  static float window[audioFftSize];
  static float magnitudes[audioSpectrumBins];
  for (uint64_t end : ends) {
    for (int i = 0; i < audioFftSize; ++i) {
      const int64_t at = static_cast<int64_t>(end) - audioFftSize + i;
      window[i] = at < 0 ? 0.0f : mono[static_cast<size_t>(at)];
    }
    audioSpectrumCompute(analysis, window, magnitudes);
    printLine(end, magnitudes);
  }
  audioSpectrumDestroy(analysis);
  return ends.empty() ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--direct") == 0) return traceDirect(argv[2]);
  if (argc != 4) return usage();
  const long count = std::strtol(argv[2], nullptr, 10);
  if (count <= 0 || count > 100000) return usage();
#if !defined(NANI_TRACE_LIVE)
  if (std::strcmp(argv[1], "--clock") != 0) return usage();
  int64_t showFrame = -1;
  return traceFrontEnd(argv[3], [&] {
    audioClockAtFrame(++showFrame, framesPerSecond);
    return showFrame < count;
  });
#else
  if (std::strcmp(argv[1], liveOption) != 0) return usage();
  const uint32_t start = liveMs();
  bool first = true;
  return traceFrontEnd(argv[3], [&] {
    if (!first) liveWait();
    first = false;
    return liveMs() - start < static_cast<uint32_t>(count) * 1000u;
  });
#endif
}
