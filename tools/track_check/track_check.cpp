// nani-track-check TRACK.ogg [--fps N] [--seconds N] [--window S] [--png-at S --png-dir DIR]
//
// Runs the line web over the show at N frames a second (60 unless told: the
// rate of the display the show keeps pace with) against a music file,
// hearing the looping track the way the off-line capture does (the 2048
// samples before each frame's time) and stepping the mode as the driver
// does. Prints per window: fades, the picture's mean brightness at the
// window's end, the share of frames whose fade chance is above zero, and the
// fade threshold reached. Tells whether a track keeps the picture alive.
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "audio_decoder.h"
#include "audio_format.h"
#include "audio_history.h"
#include "audio_spectrum.h"
#include "effect/convert.h"
#include "effect/line_web.h"
#include "effect/random.h"
#include "pending_file.h"
#include "formats/png_frame.h"

namespace {

constexpr int kWidth = 1024, kHeight = 768;
constexpr int32_t kModeAfterMs = 77000;

int fail(const char* message, const char* detail = "") {
  std::fprintf(stderr, "nani-track-check: %s%s\n", message, detail);
  std::fprintf(stderr,
               "usage: nani-track-check TRACK [--fps N] [--seconds N] [--window S] "
               "[--png-at S[,S...] --png-dir DIR] [--trace FROM_S TO_S]\n");
  return 2;
}

double brightness(const uint32_t* p, int count) {
  uint64_t sum = 0;
  for (int i = 0; i < count; ++i) sum += ((p[i] >> 16) & 255) + ((p[i] >> 8) & 255) + (p[i] & 255);
  return double(sum) / (3.0 * 255.0 * count);
}

bool positive(const char* text, int* out) {
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  if (end == text || *end || v < 1 || v > 100000) return false;
  *out = int(v);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const char* path = nullptr;
  const char* pngDir = nullptr;
  int seconds = 934, window = 30, fps = 60;
  std::vector<int> pngAt;  // seconds whose last frame is written as a PNG
  double traceFrom = -1, traceTo = -1;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const bool hasValue = i + 1 < argc;
    if (a == "--fps" && hasValue) {
      if (!positive(argv[++i], &fps) || fps > 1000) return fail("bad --fps (1 to 1000): ", argv[i]);
    } else if (a == "--seconds" && hasValue) {
      if (!positive(argv[++i], &seconds)) return fail("bad --seconds: ", argv[i]);
    } else if (a == "--window" && hasValue) {
      if (!positive(argv[++i], &window)) return fail("bad --window: ", argv[i]);
    } else if (a == "--trace" && i + 2 < argc) {
      traceFrom = std::atof(argv[++i]);
      traceTo = std::atof(argv[++i]);
    } else if (a == "--png-dir" && hasValue) {
      pngDir = argv[++i];
    } else if (a == "--png-at" && hasValue) {
      for (char* t = std::strtok(argv[++i], ","); t; t = std::strtok(nullptr, ",")) {
        int s;
        if (!positive(t, &s)) return fail("bad --png-at time: ", t);
        pngAt.push_back(s);
      }
    } else if (a[0] == '-' || path) {
      return fail("unexpected argument: ", argv[i]);
    } else {
      path = argv[i];
    }
  }
  if (!path) return fail("no track given");
  if (!pngAt.empty() && !pngDir) return fail("--png-at needs --png-dir");

  AudioOpenFailure why = AudioOpenFailure::none;
  AudioDecoder* decoder = audio_decoder_open(path, &why);
  if (!decoder) return fail((std::string("cannot play ") + path + ": ").c_str(), audio_open_failure_text(why));
  AudioSpectrum* analysis = audio_spectrum_create();
  AudioHistory history;
  audio_history_clear(&history);
  std::vector<float> block(2 * 1024), mono(AUDIO_FFT_SIZE), spectrum(AUDIO_SPECTRUM_BINS);
  std::vector<uint32_t> pixels(size_t(kWidth) * kHeight, 0);
  auto web = std::make_unique<LineWeb>();
  setRandomState(randomStartState);
  web->init(kWidth, kHeight);

  const int rate = audio_decoder_rate(decoder);
  int64_t heard = 0;
  int32_t mode = 0;
  int fades = 0, live = 0, inWindow = 0, framesOnFade = 0, windows = 0, windowsWithFades = 0;
  const char* failed = nullptr;
  std::printf("window_s  fades  frames_k>0  brightness_end  threshold  mode\n");
  const int64_t frames = int64_t(seconds) * fps;
  for (int64_t n = 0; n < frames; ++n) {
    const int64_t position = n * rate / fps;
    while (heard < position) {
      const int want = int(std::min<int64_t>(1024, position - heard));
      const int got = audio_decoder_read(decoder, block.data(), want, true);
      if (got <= 0) break;
      audio_history_push_stereo(&history, block.data(), got);
      heard += got;
    }
    if (heard < position) {
      failed = "the track stopped decoding";
      break;
    }
    audio_history_unroll(&history, mono.data());
    audio_spectrum_compute(analysis, mono.data(), spectrum.data());

    const int32_t elapsedMs = int32_t(n * 1000 / fps);
    const double before = web->fadeThreshold;
    web->render(pixels.data(), spectrum.data(), elapsedMs, mode);
    const int32_t k = truncToInt(double(web->intensity) * (mode == 0 ? 120.0 : 100.0));
    if (k > 0) ++live;
    const bool faded = web->fadeThreshold != before;
    if (faded) ++fades;
    if (n >= traceFrom * fps && n < traceTo * fps)
      std::printf("  %8.3f s  bin12 %.5f  bin500 %.5f  k %3d  mode %d%s\n", double(n) / fps,
                  double(spectrum[12]), double(spectrum[500]), k, mode, faded ? "  FADE" : "");
    if (elapsedMs > kModeAfterMs && double(spectrum[500]) > 0.0001) ++mode;
    if (mode > 2) mode = 0;
    ++inWindow;

    for (int s : pngAt) {
      if (n + 1 != int64_t(s) * fps) continue;
      const std::string file = std::string(pngDir) + "/frame_" + std::to_string(s) + ".png";
      // Replaces an older picture only once the new one is complete.
      static PendingFile picture;
      static char error[PATH_MAX + 256];
      bool written = pending_create(&picture, file.c_str(), pendingStreamable, error, sizeof error);
      if (written) {
        FILE* out = fdopen(dup(picture.fd), "wb");
        char why[256] = "";
        written = out && writePngFrame(out, pixels.data(), kWidth, kHeight, why, sizeof why);
        if (out) written = std::fclose(out) == 0 && written;
        if (!written) snprintf(error, sizeof error, "cannot write '%s': %s", file.c_str(), why[0] ? why : std::strerror(errno));
        written = written && pending_commit(&picture, error, sizeof error);
        pending_discard(&picture);
      }
      if (!written) {
        failed = error;
        break;
      }
    }
    if (failed) break;
    if ((n + 1) % (int64_t(window) * fps) == 0 || n + 1 == frames) {
      std::printf("%4lld-%-4lld %5d  %10.3f  %14.4f  %9.2f  %4d\n",
                  (long long)((n + 1 - inWindow) / fps), (long long)((n + 1) / fps), fades,
                  double(live) / inWindow, brightness(pixels.data(), kWidth * kHeight),
                  web->fadeThreshold, mode);
      if (fades > inWindow / 2) ++framesOnFade;
      ++windows;
      if (fades > 0) ++windowsWithFades;
      fades = live = inWindow = 0;
    }
  }
  audio_spectrum_destroy(analysis);
  audio_decoder_close(decoder);
  if (failed) {
    std::fprintf(stderr, "nani-track-check: %s\n", failed);
    return 1;
  }
  std::printf("windows with fades: %d of %d; with a fade on most frames: %d\n", windowsWithFades,
              windows, framesOnFade);
  return 0;
}
