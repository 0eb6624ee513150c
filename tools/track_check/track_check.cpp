// nani-track-check [--rate N] [--seconds N] [--window S] [--png-at S --png-dir DIR] TRACK.ogg
//
// Runs the line web over the show at N frames a second (60 unless told: the
// show's rate on every screen) against a music file, hearing the looping
// track through the audio front end over a clock, at the show's rate, as the
// off-line capture does (the 2048 samples before each frame's time), and
// stepping the mode by the driver's own rule. Prints per window: fades, the picture's mean brightness at the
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

#include "audio_format.h"
#include "audio_front.h"
#include "audio_output_clock.h"
#include "bass.h"
#include "music_length.h"
#include "effect/line_web.h"
#include "effect/random.h"
#include "formats/png_frame.h"
#include "pending_file.h"
#include "shell/show_rules.h"
#include "show_clock.h"
#include "show_length.h"
#include "tool_cli.h"

namespace {

constexpr int checkWidth = 1024, checkHeight = 768;

const ToolCli cli = {"nani-track-check", "[OPTION]... TRACK",
                     "Plays a music file through the show's picture, hearing it as the show does\n"
                     "(at the show's 44100 samples a second, whatever the file's rate) and\n"
                     "stepping the mode as the show does, and prints per window\n"
                     "how the picture fared: does the track keep it alive?\n"
                     "\n"
                     "  --rate N       show frames per second, 1..1000 (default 60, the show's\n"
                     "                 rate on every screen); --fps N is an older name for it\n"
                     "  --seconds N    the first N whole seconds of the show (default: all of it,\n"
                     "                 as long as the track, or 934 for the show's own track,\n"
                     "                 which loops within the show)\n"
                     "  --window S     a line every S seconds (default 30)\n"
                     "  --png-at S,..  write the picture after these whole seconds as\n"
                     "                 DIR/frame_S.png (needs --png-dir)\n"
                     "  --png-dir DIR  the folder for those pictures\n"
                     "  --trace FROM_S TO_S\n"
                     "                 a line per frame between these times (in seconds, to the\n"
                     "                 millisecond): bin12 and bin500, the two spectrum values the\n"
                     "                 picture reads, k, the mode, and FADE where it faded\n"
                     "  -h, --help     this text\n"
                     "  -V, --version  the version\n"
                     "\n"
                     "Columns, one line per window:\n"
                     "  window_s        the window, from-to in show seconds\n"
                     "  fades           frames on which the picture faded\n"
                     "  frames_k>0      share of frames whose fade chance k was above 0 (k is the\n"
                     "                  loudness the picture hears, 0 in silence; a frame fades\n"
                     "                  when a random fraction of k passes the threshold)\n"
                     "  brightness_end  mean brightness of the last frame, 0 black to 1 white\n"
                     "  threshold       the fade threshold at the end, which each fade raises\n"
                     "  mode            the way the segments move at the end, 0 to 2\n"
                     "Then: windows with fades, of all windows, and those that faded on most of\n"
                     "their frames. A track that keeps the picture alive fades it now and then in\n"
                     "every window, without fading it on most frames.\n"
                     "\n"
                     "Exit status: 0 played through; 1 the track cannot be played (the message\n"
                     "says why), stopped decoding, or a picture could not be written; 2 a bad\n"
                     "command line.\n"};

double brightness(const uint32_t* p, int count) {
  uint64_t sum = 0;
  for (int i = 0; i < count; ++i) sum += ((p[i] >> 16) & 255) + ((p[i] >> 8) & 255) + (p[i] & 255);
  return double(sum) / (3.0 * 255.0 * count);
}

}  // namespace

int main(int argc, char** argv) {
  const char* pngDir = nullptr;
  int seconds = 0, window = 30, fps = 60;
  std::vector<int> pngAt;  // seconds whose last frame is written as a PNG
  int64_t traceFromMs = -1, traceToMs = -1;
  constexpr int maxSeconds = 100000;
  static const option longOptions[] = {
      {"rate", required_argument, nullptr, 'f'},    {"fps", required_argument, nullptr, 'f'},
      {"seconds", required_argument, nullptr, 's'}, {"window", required_argument, nullptr, 'w'},
      {"trace", required_argument, nullptr, 't'},   {"png-dir", required_argument, nullptr, 'd'},
      {"png-at", required_argument, nullptr, 'p'},  {}};
  int status = 0;
  for (int c; (c = toolNextOption(cli, argc, argv, longOptions, &status)) != -1;) {
    if (c == toolStop) return status;
    // No display here to take a rate from: a number only.
    if (c == 'f' && (!showRateParse(optarg, &fps) || fps == showRateDisplay))
      return toolUsageError(cli, "--rate '%s': give a whole number from 1 to 1000", optarg);
    if (c == 's' && !parseWhole(optarg, 1, maxSeconds, &seconds))
      return toolUsageError(cli, "--seconds '%s': give a whole number from 1 to %d", optarg, maxSeconds);
    if (c == 'w' && !parseWhole(optarg, 1, maxSeconds, &window))
      return toolUsageError(cli, "--window '%s': give a whole number from 1 to %d", optarg, maxSeconds);
    if (c == 'd') pngDir = optarg;
    if (c == 't') {
      // Two values: the second is the next argument, taken here so that
      // getopt_long carries on after it.
      const char* to = optind < argc ? argv[optind++] : nullptr;
      if (!to) return toolUsageError(cli, "--trace needs two values, FROM_S and TO_S");
      if (!parseDecimal(optarg, 3, 0, int64_t{maxSeconds} * 1000, &traceFromMs) ||
          !parseDecimal(to, 3, 0, int64_t{maxSeconds} * 1000, &traceToMs))
        return toolUsageError(cli, "--trace '%s' '%s': give two times in seconds, like 80 or 80.5", optarg, to);
    }
    if (c == 'p') {
      for (const char* t = optarg; t;) {
        const char* comma = std::strchr(t, ',');
        const std::string part = comma ? std::string(t, size_t(comma - t)) : std::string(t);
        int at = 0;
        if (!parseWhole(part.c_str(), 1, maxSeconds, &at))
          return toolUsageError(cli, "--png-at '%s': give whole seconds from 1 to %d, split by commas", optarg,
                                maxSeconds);
        pngAt.push_back(at);
        t = comma ? comma + 1 : nullptr;
      }
    }
  }
  if (optind == argc) return toolUsageError(cli, "no track given");
  if (argc - optind > 1) return toolUsageError(cli, "more than one track given: '%s'", argv[optind + 1]);
  const char* path = argv[optind];
  if (!pngAt.empty() && !pngDir) return toolUsageError(cli, "--png-at needs --png-dir");

  // The show's own start: the output at the show's rate, the music looping.
  if (!BASS_Init(-1, audioOutputRate, 0, nullptr)) {
    std::fprintf(stderr, "nani-track-check: the audio front end could not start\n");
    return 1;
  }
  // Named as the show names the music brought to it.
  audioFrontNameMusic(path);
  const HSTREAM stream = BASS_StreamCreateFile(FALSE, path, 0, 0, 0);
  if (!stream || !BASS_Start() || !BASS_StreamPlay(stream, FALSE, BASS_SAMPLE_LOOP)) {
    char message[PATH_MAX + 512];
    audioProblemMessage(path, audioFrontMusic()->failure, message, sizeof message);
    std::fprintf(stderr, "nani-track-check: %s\n", message);
    BASS_Free();
    return 1;
  }
  static float spectrum[audioSpectrumBins];
  std::vector<uint32_t> pixels(size_t(checkWidth) * checkHeight, 0);
  auto web = std::make_unique<LineWeb>();
  setRandomState(randomStartState);
  web->init(checkWidth, checkHeight);

  // The whole show: the frames that start before its length is over, as the
  // show has it for this music (its own length, or 934 s for the show's own
  // track, named so).
  const int32_t showMs = musicLengthOf(stream).showMs;
  int32_t mode = 0;
  int fades = 0, live = 0, inWindow = 0, framesOnFade = 0, windows = 0, windowsWithFades = 0;
  const char* failed = nullptr;
  static char decodeError[PATH_MAX + 512];
  std::printf("window_s  fades  frames_k>0  brightness_end  threshold  mode\n");
  const int64_t frames = seconds ? int64_t(seconds) * fps : (int64_t(showMs) * fps + 999) / 1000;
  for (int64_t n = 0; n < frames; ++n) {
    audioClockAtFrame(n, fps);
    if (BASS_ChannelGetData(stream, spectrum, BASS_DATA_FFT2048) == BASS_DATA_FAILED) {
      audioProblemMessage(path, audioFrontMusic()->failure, decodeError, sizeof decodeError);
      failed = decodeError;
      break;
    }

    const int32_t elapsedMs = int32_t(n * 1000 / fps);
    const double before = web->fadeThreshold;
    web->render(pixels.data(), spectrum, elapsedMs, mode);
    const int32_t k = fadeChance(web->intensity, mode);
    if (k > 0) ++live;
    const bool faded = web->fadeThreshold != before;
    if (faded) ++fades;
    // Frame n starts at n / fps seconds: within FROM..TO when
    // FROM <= n * 1000 / fps < TO, in whole-number arithmetic.
    if (n * 1000 >= traceFromMs * fps && n * 1000 < traceToMs * fps)
      std::printf("  %8.3f s  bin12 %.5f  bin500 %.5f  k %3d  mode %d%s\n", double(n) / fps, double(spectrum[12]),
                  double(spectrum[500]), k, mode, faded ? "  FADE" : "");
    mode = modeAfterFrame(mode, elapsedMs, spectrum[500]);
    ++inWindow;

    for (int s : pngAt) {
      if (n + 1 != int64_t(s) * fps) continue;
      const std::string file = std::string(pngDir) + "/frame_" + std::to_string(s) + ".png";
      // Replaces an older picture only once the new one is complete.
      static PendingFile picture;
      static char error[PATH_MAX + 256];
      bool written = pendingCreate(&picture, file.c_str(), pendingStreamable, error, sizeof error);
      if (written) {
        FILE* out = fdopen(dup(picture.fd), "wb");
        char why[256] = "";
        written = out && writePngFrame(out, pixels.data(), checkWidth, checkHeight, why, sizeof why);
        if (out) written = std::fclose(out) == 0 && written;
        if (!written)
          snprintf(error, sizeof error, "cannot write '%s': %s", file.c_str(), why[0] ? why : std::strerror(errno));
        written = written && pendingCommit(&picture, error, sizeof error);
        pendingDiscard(&picture);
      }
      if (!written) {
        failed = error;
        break;
      }
    }
    if (failed) break;
    if ((n + 1) % (int64_t(window) * fps) == 0 || n + 1 == frames) {
      std::printf("%4lld-%-4lld %5d  %10.3f  %14.4f  %9.2f  %4d\n", (long long)((n + 1 - inWindow) / fps),
                  (long long)((n + 1) / fps), fades, double(live) / inWindow,
                  brightness(pixels.data(), checkWidth * checkHeight), web->fadeThreshold, mode);
      if (fades > inWindow / 2) ++framesOnFade;
      ++windows;
      if (fades > 0) ++windowsWithFades;
      fades = live = inWindow = 0;
    }
  }
  BASS_Stop();
  BASS_Free();
  if (failed) {
    std::fprintf(stderr, "nani-track-check: %s\n", failed);
    return 1;
  }
  std::printf("windows with fades: %d of %d; with a fade on most frames: %d\n", windowsWithFades, windows,
              framesOnFade);
  return 0;
}
