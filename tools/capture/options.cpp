/*
 * Turns the command line into CaptureOptions and converts lengths into video frame counts.
 * parseOptions reads options through toolNextOption, checking each value's range as it comes, then
 * checks the line as a whole: at most one positional output, exactly one of video, --frames and
 * --raw, a known video ending, video-only options only with a video, and --master without --scale
 * or --crf. Every refusal goes through toolUsageError, whose return becomes *exitStatus.
 * showFramesFor and framesWithin round up, so a partial frame at the end is still recorded.
 */
#include "options.h"

#include "capture.h"
#include "show_clock.h"
#include "tool_cli.h"
#include "video_command.h"

#include <cstdio>
#include <cstring>

// Tool name, usage line and help text, passed to toolNextOption and to every usage error.
const ToolCli captureCli = {"nani-capture", "[OPTION]... OUTPUT.mp4|.mkv|.mov (or --frames DIR, --raw FILE)",
                            "Plays the show off-line at a fixed frame rate and records it with its music.\n"
                            "\n"
                            "  --music FILE   the music: Ogg Vorbis, Ogg Opus, FLAC, MP3 or WAV, a folder\n"
                            "                 of them (in name order) or a playlist (.m3u, .m3u8, .pls);\n"
                            "                 given again, the next music after it, all in one video\n"
                            "                 (default: the show's own, in this folder or installed)\n"
                            "  --recursive    a folder's sub-folders too\n"
                            "  --fps N        video frames per second, 1..1000 (default 60); each holds\n"
                            "                 the show frame due at its time\n"
                            "  --rate N|display\n"
                            "                 show frames per second, 1..1000 (default 60, as on every\n"
                            "                 screen); display: the video's --fps\n"
                            "  --seconds S    record S seconds (default: the whole show, as long as the\n"
                            "                 music, which starts again for a longer recording; 934 s\n"
                            "                 of the show's own track)\n"
                            "\n"
                            "The video is H.264 through ffmpeg, in the container its name ends with:\n"
                            ".mp4 (MP4), .mkv (Matroska) or .mov (QuickTime).\n"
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
                            "                 .mp4 and .mov) that decodes to the exact pictures, to edit or\n"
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
                            "\n"
                            "  -h, --help     this text\n"
                            "  -V, --version  the version\n"
                            "\n"
                            "Progress goes to standard error: a line kept up to date on a terminal,\n"
                            "otherwise a line every 10 % or 10 s; the last line says what was written.\n"
                            "Exit status: 0 recorded; 1 the recording failed and nothing was kept;\n"
                            "2 a bad command line; 130 interrupted, nothing kept.\n"};

namespace {

// Accepted --preset values, compared exactly; the refusal message spells out the same list, so the
// two must change together.
const char* const presets[] = {"ultrafast", "superfast", "veryfast", "faster",   "fast",
                               "medium",    "slow",      "slower",   "veryslow", "placebo"};

// Far beyond any show, and far from overflowing a frame count.
constexpr int64_t maxSecondsMicros = int64_t{100000000} * 1000000;

}  // namespace

int64_t showFramesFor(int fps, int rate, int64_t lengthMs) {
  // A rate below 1 is replaced by fps, one show frame per video frame.
  if (rate < 1) rate = fps;
  // The last show frame is the first n with n * 1000 / rate (truncated)
  // above the length, i.e. n * 1000 >= (length + 1) * rate; the video holds
  // every frame k whose show frame k * rate / fps is n or before.
  const int64_t last = ((lengthMs + 1) * rate + 999) / 1000;
  // With fps 60, rate 60 and lengthMs 1000: last = (1001*60 + 999) / 1000 = 61, since 61*1000/60 =
  // 1016 is the first above 1000, and the result is (62*60 + 59) / 60 = 62 frames, 0 to 61. At fps
  // 30 it is (62*30 + 59) / 60 = 31, the frames k with 2k at most 61.
  return ((last + 1) * fps + rate - 1) / rate;
}

// Rounds up: 2.5 s at 60 fps is 150 frames, 2.51 s is 151. At the most, 10^14 microseconds times
// 1000 fps is 10^17, well inside int64.
int64_t framesWithin(int64_t micros, int fps) { return (micros * fps + 999999) / 1000000; }

// False tells the caller to exit with *exitStatus, which fail sets; on toolStop it is not set
// here.
bool parseOptions(int argc, char** argv, CaptureOptions* options, int* exitStatus) {
  // Each long option maps to the character the switch handles; the empty entry ends the table, as
  // getopt_long requires.
  static const option longOptions[] = {
      {"music", required_argument, nullptr, 'm'},   {"fps", required_argument, nullptr, 'f'},
      {"seconds", required_argument, nullptr, 's'}, {"frames", required_argument, nullptr, 'F'},
      {"raw", required_argument, nullptr, 'r'},     {"scale", required_argument, nullptr, 'x'},
      {"master", no_argument, nullptr, 'M'},        {"crf", required_argument, nullptr, 'c'},
      {"preset", required_argument, nullptr, 'p'},  {"rate", required_argument, nullptr, 'R'},
      {"recursive", no_argument, nullptr, 'e'},     {}};
  // Stores toolUsageError's return as the exit status and yields false, so each check reads return
  // fail(...).
  auto fail = [&](const char* format, auto... args) {
    *exitStatus = toolUsageError(captureCli, format, args...);
    return false;
  };
  for (int c; (c = toolNextOption(captureCli, argc, argv, longOptions, exitStatus)) != -1;) {
    // toolStop ends parsing with false without touching *exitStatus here.
    if (c == toolStop) return false;
    // optarg of the option just read; --master and --recursive do not use it.
    const char* v = optarg;
    switch (c) {
      // Each --music appends, keeping the order given.
      case 'm': options->music.push_back(v); break;
      case 'e': options->recursive = true; break;
      // Given twice, the last --frames (or --raw) wins; more than one kind of output is refused
      // below.
      case 'F': options->framesDir = v; break;
      case 'r': options->rawPath = v; break;
      case 'M': options->master = true; break;
      case 'f':
        if (!parseWhole(v, 1, 1000, &options->fps)) return fail("--fps '%s': give a whole number from 1 to 1000", v);
        break;
      case 'R':
        if (!showRateParse(v, &options->rate))
          return fail("--rate '%s': give a whole number from 1 to 1000, or display", v);
        break;
      case 's':
        // Exact to the microsecond: the frame count must not depend on how
        // a binary fraction rounds.
        if (!parseDecimal(v, 6, 1, maxSecondsMicros, &options->secondsMicros))
          return fail("--seconds '%s': give a number of seconds above 0, like 12 or 2.5", v);
        break;
      case 'x':
        if (!parseWhole(v, 1, 2, &options->scale))
          return fail("--scale '%s': give 1 (the show's 1024x768) or 2 (doubled)", v);
        // Recorded apart from the value, so naming --scale even at its default is still refused
        // for --frames, --raw and --master.
        options->scaleGiven = true;
        break;
      case 'c':
        if (!parseWhole(v, 0, 51, &options->crf)) return fail("--crf '%s': give a whole number from 0 to 51", v);
        options->crfGiven = true;
        break;
      case 'p': {
        bool known = false;
        // Exact, case-sensitive match against each preset.
        for (const char* preset : presets) known = known || strcmp(v, preset) == 0;
        if (!known)
          return fail(
              "--preset '%s': give one of ultrafast, superfast, veryfast, faster, fast, "
              "medium, slow, slower, veryslow, placebo",
              v);
        options->preset = v;
        options->presetGiven = true;
        break;
      }
    }
  }
  // The usual slip is the music named like the output: say how it is given.
  if (argc - optind > 1)
    return fail("more than one output file: '%s' and '%s' (music is named with --music: --music '%s' '%s')",
                argv[optind], argv[optind + 1], argv[optind], argv[optind + 1]);
  // After the check above, at most one positional is left, and it is the video path.
  if (optind < argc) options->output = argv[optind];
  // Counts the outputs named: OUTPUT.mp4 with --raw gives 2 and is refused.
  const int outputs = (options->output ? 1 : 0) + (options->framesDir ? 1 : 0) + (options->rawPath ? 1 : 0);
  if (outputs == 0) return fail("%s", "no output given: name an OUTPUT.mp4 (or use --frames DIR or --raw FILE)");
  if (outputs > 1) return fail("%s", "give only one of OUTPUT.mp4, --frames DIR and --raw FILE");
  if (options->output && !captureContainer(options->output))
    return fail("'%s': name the video .mp4, .mkv or .mov (the ending picks the container)", options->output);
  // Names the first video-only option in this order: --crf 20 with --preset slow and --frames
  // reports --crf.
  const char* videoOnly = options->master        ? "--master"
                          : options->scaleGiven  ? "--scale"
                          : options->crfGiven    ? "--crf"
                          : options->presetGiven ? "--preset"
                                                 : nullptr;
  if (!options->output && videoOnly)
    return fail("%s is for a video; --frames and --raw write the exact pictures", videoOnly);
  // --preset stays allowed with --master; with both --scale and --crf given, the message names
  // --scale.
  if (options->master && (options->scaleGiven || options->crfGiven))
    return fail("--master is lossless at the show's size: leave out %s", options->scaleGiven ? "--scale" : "--crf");
  // Success leaves *exitStatus as it was.
  return true;
}
