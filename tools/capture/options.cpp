#include "options.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

const char* const usageText =
    "usage: nani-capture [options] OUTPUT.mp4\n"
    "Plays the show off-line at a fixed frame rate and records it with its music.\n"
    "\n"
    "  --music FILE   Ogg Vorbis track (default: the show's own, in this folder)\n"
    "  --fps N        frames per second, 1..1000 (default 60)\n"
    "  --seconds S    record only the first S seconds (default: the whole show, 934 s)\n"
    "  --frames DIR   write numbered PNG frames to DIR instead of a video\n"
    "  --raw FILE     write raw frames (1024x768 words 0x00RRGGBB, little-endian) instead\n"
    "  --crf N        H.264 quality for ffmpeg, 0..51, lower is better (default 18)\n"
    "  --preset P     H.264 speed preset for ffmpeg (default veryfast)\n"
    "  -h, --help     this text\n";

namespace {

// The show's length; the driver ends it at the first frame past this.
constexpr int64_t showLengthMs = 934000;

const char* const presets[] = {"ultrafast", "superfast", "veryfast", "faster", "fast",
                               "medium",    "slow",      "slower",   "veryslow", "placebo"};

bool parseInt(const char* text, int low, int high, int* out) {
  if (!text || !*text) return false;
  long value = 0;
  for (const char* p = text; *p; ++p) {
    if (*p < '0' || *p > '9') return false;
    value = value * 10 + (*p - '0');
    if (value > high) return false;
  }
  if (value < low) return false;
  *out = static_cast<int>(value);
  return true;
}

// A plain decimal ("12", "2.5", "0.25") to microseconds, exactly: the frame
// count must not depend on how a binary fraction rounds.
bool parseSeconds(const char* text, int64_t* micros) {
  if (!text || !*text) return false;
  int64_t whole = 0;
  const char* p = text;
  int wholeDigits = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    whole = whole * 10 + (*p - '0');
    if (whole > 100000000) return false;
    ++wholeDigits;
  }
  int64_t fraction = 0;
  int fractionDigits = 0;
  if (*p == '.') {
    for (++p; *p >= '0' && *p <= '9'; ++p, ++fractionDigits) {
      if (fractionDigits >= 6) return false;
      fraction = fraction * 10 + (*p - '0');
    }
  }
  if (*p || (wholeDigits == 0 && fractionDigits == 0)) return false;
  for (int i = fractionDigits; i < 6; ++i) fraction *= 10;
  *micros = whole * 1000000 + fraction;
  return *micros > 0;
}

// The value of an option: the next argument.
const char* value(int argc, char** argv, int* i) { return *i + 1 < argc ? argv[++*i] : nullptr; }

}  // namespace

int64_t show_frames(int fps) {
  // The last frame is the first n with n * 1000 / fps (truncated) above the
  // length, i.e. n * 1000 >= (length + 1) * fps; frames 0..n make n + 1.
  const int64_t last = ((showLengthMs + 1) * fps + 999) / 1000;
  return last + 1;
}

int64_t frames_within(int64_t micros, int fps) { return (micros * fps + 999999) / 1000000; }

bool parse_options(int argc, char** argv, CaptureOptions* options, char* error, size_t errorSize) {
  bool endOfOptions = false;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (!endOfOptions && arg[0] == '-' && arg[1]) {
      if (strcmp(arg, "--") == 0) {
        endOfOptions = true;
        continue;
      }
      if (strcmp(arg, "-h") == 0 || strcmp(arg, "--help") == 0) {
        options->help = true;
        continue;
      }
      const char* v = nullptr;
      if (strcmp(arg, "--music") == 0 || strcmp(arg, "--fps") == 0 ||
          strcmp(arg, "--seconds") == 0 || strcmp(arg, "--frames") == 0 ||
          strcmp(arg, "--raw") == 0 || strcmp(arg, "--crf") == 0 || strcmp(arg, "--preset") == 0) {
        v = value(argc, argv, &i);
        if (!v || !*v) {
          snprintf(error, errorSize, "%s needs a value", arg);
          return false;
        }
      } else {
        snprintf(error, errorSize, "unknown option '%s'", arg);
        return false;
      }
      if (strcmp(arg, "--music") == 0) {
        options->music = v;
      } else if (strcmp(arg, "--fps") == 0) {
        if (!parseInt(v, 1, 1000, &options->fps)) {
          snprintf(error, errorSize, "--fps '%s': give a whole number from 1 to 1000", v);
          return false;
        }
      } else if (strcmp(arg, "--seconds") == 0) {
        if (!parseSeconds(v, &options->secondsMicros)) {
          snprintf(error, errorSize, "--seconds '%s': give a number of seconds above 0, like 12 or 2.5", v);
          return false;
        }
      } else if (strcmp(arg, "--frames") == 0) {
        options->framesDir = v;
      } else if (strcmp(arg, "--raw") == 0) {
        options->rawPath = v;
      } else if (strcmp(arg, "--crf") == 0) {
        if (!parseInt(v, 0, 51, &options->crf)) {
          snprintf(error, errorSize, "--crf '%s': give a whole number from 0 to 51", v);
          return false;
        }
      } else if (strcmp(arg, "--preset") == 0) {
        bool known = false;
        for (const char* preset : presets) known = known || strcmp(v, preset) == 0;
        if (!known) {
          snprintf(error, errorSize,
                   "--preset '%s': give one of ultrafast, superfast, veryfast, faster, fast, "
                   "medium, slow, slower, veryslow, placebo", v);
          return false;
        }
        options->preset = v;
      }
      continue;
    }
    if (options->output) {
      snprintf(error, errorSize, "more than one output file: '%s' and '%s'", options->output, arg);
      return false;
    }
    options->output = arg;
  }
  if (options->help) return true;
  const int outputs = (options->output ? 1 : 0) + (options->framesDir ? 1 : 0) + (options->rawPath ? 1 : 0);
  if (outputs == 0) {
    snprintf(error, errorSize, "no output given: name an OUTPUT.mp4 (or use --frames DIR)");
    return false;
  }
  if (outputs > 1) {
    snprintf(error, errorSize, "give only one of OUTPUT.mp4, --frames DIR and --raw FILE");
    return false;
  }
  return true;
}
