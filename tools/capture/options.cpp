#include "options.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

const char* const usageText =
    "usage: nani-capture [options] OUTPUT.mp4 (or OUTPUT.mkv)\n"
    "Plays the show off-line at a fixed frame rate and records it with its music.\n"
    "\n"
    "  --music FILE   the music: Ogg Vorbis, Ogg Opus, FLAC, MP3 or WAV (default:\n"
    "                 the show's own, in this folder)\n"
    "  --fps N        frames per second, 1..1000 (default 60)\n"
    "  --seconds S    record only the first S seconds (default: the whole show,\n"
    "                 934 s)\n"
    "\n"
    "The video is H.264 through ffmpeg: MP4, or Matroska for a name ending .mkv.\n"
    "Figures at 30 fps on 2 cores, from the calm start to a busy stretch of the\n"
    "show: speed, size, and blue PSNR against the exact pictures.\n"
    "  (default)      every pixel doubled, 2048x1536 yuv420p tagged BT.709: 4:2:0\n"
    "                 colour then has a sample for each show pixel, so the 1-pixel\n"
    "                 blue lines stay thin and blue (44 to 34 dB); plays anywhere,\n"
    "                 browsers too; 2.4x real time, 20 to 260 MB a minute\n"
    "  --scale 1      the show's own 1024x768, for small files: 10 to 120 MB a\n"
    "                 minute, 8x real time; but 4:2:0 colour smears each thin line\n"
    "                 into a greyish band in a blue haze (13 to 16 dB)\n"
    "  --master       lossless RGB (libx264rgb -qp 0; FLAC audio in .mkv, ALAC in\n"
    "                 .mp4) that decodes to the exact pictures, to edit or\n"
    "                 re-encode; few players show it; 6x real time, 15 to 470 MB\n"
    "                 a minute\n"
    "  --crf N        quality, 0..51: lower is better and bigger (default 23)\n"
    "  --preset P     x264 speed: ultrafast, superfast, veryfast, faster, fast,\n"
    "                 medium, slow, slower, veryslow, placebo; slower ones make\n"
    "                 smaller files for the same crf: veryfast about 2/3 the size\n"
    "                 for 2.7x the CPU (default ultrafast)\n"
    "\n"
    "The exact pictures instead of a video:\n"
    "  --frames DIR   numbered PNG frames in DIR (a new or an empty folder)\n"
    "  --raw FILE     raw frames (1024x768 words 0x00RRGGBB, little-endian) to FILE\n"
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
      if (strcmp(arg, "--master") == 0) {
        options->master = true;
        continue;
      }
      const char* v = nullptr;
      if (strcmp(arg, "--music") == 0 || strcmp(arg, "--fps") == 0 ||
          strcmp(arg, "--seconds") == 0 || strcmp(arg, "--frames") == 0 ||
          strcmp(arg, "--raw") == 0 || strcmp(arg, "--crf") == 0 || strcmp(arg, "--preset") == 0 ||
          strcmp(arg, "--scale") == 0) {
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
      } else if (strcmp(arg, "--scale") == 0) {
        if (!parseInt(v, 1, 2, &options->scale)) {
          snprintf(error, errorSize, "--scale '%s': give 1 (the show's 1024x768) or 2 (doubled)", v);
          return false;
        }
        options->scaleGiven = true;
      } else if (strcmp(arg, "--crf") == 0) {
        if (!parseInt(v, 0, 51, &options->crf)) {
          snprintf(error, errorSize, "--crf '%s': give a whole number from 0 to 51", v);
          return false;
        }
        options->crfGiven = true;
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
        options->presetGiven = true;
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
    snprintf(error, errorSize, "no output given: name an OUTPUT.mp4 (or use --frames DIR or --raw FILE)");
    return false;
  }
  if (outputs > 1) {
    snprintf(error, errorSize, "give only one of OUTPUT.mp4, --frames DIR and --raw FILE");
    return false;
  }
  const char* videoOnly = options->master       ? "--master"
                          : options->scaleGiven  ? "--scale"
                          : options->crfGiven    ? "--crf"
                          : options->presetGiven ? "--preset"
                                                 : nullptr;
  if (!options->output && videoOnly) {
    snprintf(error, errorSize, "%s is for a video; --frames and --raw write the exact pictures", videoOnly);
    return false;
  }
  if (options->master && (options->scaleGiven || options->crfGiven)) {
    snprintf(error, errorSize, "--master is lossless at the show's size: leave out %s",
             options->scaleGiven ? "--scale" : "--crf");
    return false;
  }
  return true;
}
