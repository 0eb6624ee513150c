/*
 * Turns the command line into ShowOptions with getopt_long and holds the help text. Options are
 * read first, with one-dash screen-saver spellings rewritten to two dashes outside Windows. Every
 * remaining argument is then taken as music, and finally the choices that exclude each other are
 * checked. Each mistake goes through mistake, which prints to stderr and yields false, so the
 * parse stops at the first one; unknownOptionWords words an option getopt_long turned down.
 */
#include "show_options.h"

#include <getopt.h>

#include <cstdio>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "nani_names.h"
#include "number_text.h"

// Adjacent string literals join into one text, so the lines between #ifndef _WIN32 and #endif
// appear only in builds outside Windows, and NANI_MUSIC_NAME is spliced in at compile time.
const char* const showUsage =
    "Usage: nani [OPTION]... [MUSIC]...\n"
    "  or:  nani --listen[=NAME] [OPTION]...\n"
    "A web of 1000 lines that piles up, moves and fades in time with music.\n"
    "\n"
    "MUSIC is a file to play: Ogg Vorbis, Ogg Opus, FLAC, MP3 or WAV; a folder\n"
    "(its music files in name order); or a playlist (.m3u, .m3u8, .pls). Several\n"
    "play one after the other without a gap; one that cannot be played is named\n"
    "and left out. Without MUSIC the show plays \"" NANI_MUSIC_NAME
    "\"\n"
    "from the current folder, else the installed one, and runs silent when there\n"
    "is none. Files or a folder dropped on the chooser's window play instead; a\n"
    "line of the chooser says what will play.\n"
    "\n"
    "  --audio-delay MS  show each picture MS milliseconds later, to meet sound\n"
    "                    that arrives late (a Bluetooth speaker: about 150-200);\n"
#ifndef _WIN32
    "                    what a PulseAudio or PipeWire server says it holds of\n"
    "                    the show's sound is waited for already;\n"
#endif
    "                    negative values show it earlier; -10000..10000\n"
    "  --listen[=NAME]   follow a live input instead of music: without NAME what\n"
    "                    the computer plays (the default output's monitor), else\n"
    "                    the input NAME, or the one whose name holds NAME\n"
    "  --list-inputs     print the inputs, the default marked '*', and exit\n"
    "  -r, --recursive   a folder's sub-folders too, each at its place by name\n"
    "  --rate N|display  show frames a second, 1..1000 (default 60, the same show\n"
    "                    on every screen); display: the display's own refresh\n"
#ifndef _WIN32
    "  --root            be a screen saver: draw into the screen's root window\n"
    "                    (or the window XSCREENSAVER_WINDOW names), no chooser,\n"
    "                    no sound, \"loop\" on; the picture follows what the\n"
    "                    computer plays where that can be listened to, else the\n"
    "                    music, silently; SIGTERM ends it with status 0\n"
    "  --window-id ID    the same, into the X window ID (decimal or 0x hex)\n"
    "  --no-listen       as a screen saver, follow the music, not the computer\n"
#endif
    "  -h, --help        print this help and exit\n"
    "  -V, --version     print the version and exit\n"
    "\n"
    "The chooser: \"sound\", \"fullscreen\" and \"loop\", then OK. Tab and Shift+Tab\n"
    "move between the boxes, Space toggles one, Enter is OK, Esc gives up.\n"
    "During the show: Esc ends it; U and I step the way the lines move; F11 or\n"
    "Alt+Enter switches between full screen and a window; N and P (and the\n"
    "media keys) go to the next and the previous file. The show lasts as\n"
    "long as the music, or with \"loop\" on starts it again; with the show's own\n"
    "track it lasts 934 seconds (the track looping within it); listening, until\n"
    "Esc.\n"
    "\n"
    "Environment:\n"
    "  NANI_STATS=1      print one line of figures to stderr when the show ends\n"
    "  NANI_UNPACED=1    show frames as fast as they are made (for benchmarks)\n"
#ifndef _WIN32
    "  NANI_RENDERER     gpu or cpu: where the picture is scaled (unset: the GPU\n"
    "                    where the display is a real one with a GPU)\n"
    "  XSCREENSAVER_WINDOW  with --root, the window to draw into (xscreensaver\n"
    "                    sets it for its hacks)\n"
    "  SDL_AUDIODRIVER   SDL's sound output (e.g. pulseaudio, alsa, dummy); with\n"
    "                    none that opens, the music drives the picture silently\n"
#endif
    "\n"
    "Exit status: 0 when the show ran (or --help, --version, --list-inputs), 1 when\n"
    "the chooser was cancelled, 2 for a mistake on the command line, 3 when\n"
    "--list-inputs found no input or could not ask the system for them.\n";

namespace {

// A fixed buffer for "-x" and its terminator; returned by value, its text lives until the end of
// the full expression that prints it.
struct ShortOption {
  char text[3];
};
ShortOption shortOption(int letter) { return {{'-', static_cast<char>(letter), 0}}; }

// What is wrong with the option `typed` that getopt_long turned down: a long
// name that takes no value but was given one ("--help=foo"), a shortening
// that fits more than one name ("--li"), or no option at all.
const char* unknownOptionWords(const char* typed, const option* longOptions) {
  // A single-dash word such as "-q", or anything not starting with "--", gets the plain wording.
  if (typed[0] != '-' || typed[1] != '-') return "unknown option ";
  const char* equals = std::strchr(typed + 2, '=');
  // Only the name before '=' is matched: "--help=foo" gives a length of 4.
  const size_t length = equals ? static_cast<size_t>(equals - typed - 2) : std::strlen(typed + 2);
  int fits = 0;
  bool exact = false;
  // Counts the long names that start with what was typed, and exact marks a name of that very
  // length. For "--li", listen and list-inputs both fit and neither is exact, so the shortening
  // message follows.
  for (const option* o = longOptions; o->name; ++o) {
    if (std::strncmp(o->name, typed + 2, length) != 0) continue;
    ++fits;
    exact = exact || std::strlen(o->name) == length;
  }
  if ((fits == 1 || exact) && equals) return "this option takes no value: ";
  if (fits > 1 && !exact) return "this shortening fits more than one option: ";
  return "unknown option ";
}

// `detail`, when there is one, is what the person typed, quoted.
bool mistake(const char* what, const char* detail) {
  // With a detail, the typed text is quoted after the message; the hint line follows either way.
  if (detail)
    std::fprintf(stderr, "nani: %s'%s'\nTry 'nani --help' for more information.\n", what, detail);
  else
    std::fprintf(stderr, "nani: %s\nTry 'nani --help' for more information.\n", what);
  // Always false, so each caller can end the parse with return mistake(...).
  return false;
}

#ifndef _WIN32
// xscreensaver's own hacks also take its options with one dash.
void acceptOneDash(int argc, char** argv) {
  // Stops at "--", so a music file named "-root" after it stays a file name; only whole-word
  // matches are rewritten, in argv itself, to point at string literals.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--") == 0) return;
    if (std::strcmp(argv[i], "-root") == 0) argv[i] = const_cast<char*>("--root");
    if (std::strcmp(argv[i], "-window-id") == 0) argv[i] = const_cast<char*>("--window-id");
  }
}
#endif

}  // namespace

bool showWindowIdParse(const char* text, unsigned long* out) {
  // strtoull would itself skip leading space and accept a sign, turning "-1" into a huge number,
  // so these are turned away before it runs.
  if (!text || !*text || *text == '-' || *text == '+' || *text == ' ') return false;
  char* end = nullptr;
  errno = 0;
  // Base 0 reads "0x" as hex and a leading 0 as octal: "0x1c00007" and "29360135" give the same
  // id.
  const unsigned long long value = std::strtoull(text, &end, 0);
  // errno flags a value beyond unsigned long long, and a non-empty end flags trailing text such as
  // "12abc". 0 is refused because windowId 0 means none given, and 0x100000000 fails for being
  // over 32 bits.
  if (errno != 0 || *end != 0 || value == 0 || value > 0xFFFFFFFFull) return false;
  *out = static_cast<unsigned long>(value);
  return true;
}

// Every field starts from its default; after a mistake, the fields read so far stay filled in.
bool showOptionsParse(int argc, char** argv, ShowOptions* options) {
  *options = ShowOptions{};
  // Long-only codes start at 256, above any character, so they never collide with the short
  // letters or with the '?' and ':' getopt_long returns.
  enum { audioDelay = 256, listen, listInputs, rate, root, windowId, noListen };
  static const option longOptions[] = {
      {"audio-delay", required_argument, nullptr, audioDelay},
      {"listen", optional_argument, nullptr, listen},
      {"list-inputs", no_argument, nullptr, listInputs},
      {"rate", required_argument, nullptr, rate},
      {"recursive", no_argument, nullptr, 'r'},
#ifndef _WIN32
      {"root", no_argument, nullptr, root},
      {"window-id", required_argument, nullptr, windowId},
      {"no-listen", no_argument, nullptr, noListen},
#endif
      {"help", no_argument, nullptr, 'h'},
      {"version", no_argument, nullptr, 'V'},
      {nullptr, 0, nullptr, 0},
  };
  // getopt keeps its place between calls; a parse starts from the top.
  optind = 0;
  // Silences getopt's own messages, so every mistake is worded here.
  opterr = 0;
#ifndef _WIN32
  // Runs before the first getopt_long call, which would otherwise read "-root" as a group of short
  // letters.
  acceptOneDash(argc, argv);
#endif
  for (;;) {
    const int c = getopt_long(argc, argv, "hVr", longOptions, nullptr);
    if (c == -1) break;
    switch (c) {
      case 'h': options->help = true; break;
      case 'V': options->version = true; break;
      case 'r': options->recursive = true; break;
      case audioDelay:
        if (!parseSignedWhole(optarg, -10000, 10000, &options->audioDelayMs))
          return mistake("--audio-delay wants whole milliseconds from -10000 to 10000, not ", optarg);
        break;
      case listen:
        // "--listen=" gives an empty optarg and is refused; plain --listen gives nullptr, the
        // default input.
        if (optarg && !optarg[0]) return mistake("--listen= wants the name of an input (see --list-inputs)", nullptr);
        options->listen = true;
        // optarg points into argv, so the name lives as long as argv does.
        options->listenName = optarg;
        break;
      case listInputs: options->listInputs = true; break;
      case rate:
        if (!showRateParse(optarg, &options->rate))
          return mistake("--rate wants a whole number from 1 to 1000, or display, not ", optarg);
        break;
#ifndef _WIN32
      case root: options->root = true; break;
      case windowId:
        if (!showWindowIdParse(optarg, &options->windowId))
          return mistake("--window-id wants an X window's id (decimal, or hex after 0x), not ", optarg);
        break;
      case noListen: options->noListen = true; break;
#endif
      case ':': return mistake("this option wants a value: ", argv[optind - 1]);
      default:
        // For a long option missing its required value, optopt holds that option's code, which
        // picks the message.
        if (optopt == audioDelay) return mistake("--audio-delay wants a value in milliseconds", nullptr);
        if (optopt == rate) return mistake("--rate wants a number of frames a second, or display", nullptr);
#ifndef _WIN32
        if (optopt == windowId) return mistake("--window-id wants an X window's id", nullptr);
#endif
        // Otherwise a rejected letter is named alone, so "-rq" is reported as "-q", while a long
        // option is quoted as typed.
        return mistake(unknownOptionWords(argv[optind - 1], longOptions),
                       optopt && argv[optind - 1][1] != '-' ? shortOption(optopt).text : argv[optind - 1]);
    }
  }
  // "--" lets a file whose name starts with "-" through.
  for (; optind < argc; ++optind) {
    // getopt_long has moved the operands behind the options, so from optind on every argument is
    // music, kept in command-line order.
    if (!argv[optind][0]) return mistake("the music file's name is empty", nullptr);
    options->music.push_back(argv[optind]);
  }
  // Checked after all arguments are read, so the order of --listen and the files does not matter.
  if (!options->music.empty() && options->listen)
    return mistake("--listen plays no music file, so not also ", options->music.front());
#ifndef _WIN32
  // windowId 0 stands for none given, which showWindowIdParse guarantees by refusing 0.
  if (options->root && options->windowId) return mistake("--root or --window-id, not both", nullptr);
  if (options->noListen && !options->root && !options->windowId)
    return mistake("--no-listen is for a screen saver: give --root or --window-id too", nullptr);
  if (options->noListen && options->listen) return mistake("--listen or --no-listen, not both", nullptr);
#endif
  return true;
}
