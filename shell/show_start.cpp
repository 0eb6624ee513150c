#include "show_start.h"

#include <cstdio>
#ifndef _WIN32
#include <unistd.h>
#endif

#include "audio_front.h"
#include "listen.h"
#include "nani_names.h"
#include "show_clock.h"

int showStart(int argc, char** argv) {
  ShowOptions options;
  if (!showOptionsParse(argc, argv, &options)) return 2;
  if (options.help) {
    std::fputs(showUsage, stdout);
    return 0;
  }
  if (options.version) {
    std::printf("nani %s\n", NANI_VERSION);
    return 0;
  }
  if (options.listInputs) return listenListInputs(stdout) ? 0 : 1;
  if (options.listen) listenChoose(options.listenName);
  audioFrontNameMusicList(options.music.data(), static_cast<int>(options.music.size()), options.recursive);
#ifndef _WIN32
  // Nothing named and nothing here under the show's name: the installed demo
  // track, wherever the show was started (a missing file is still reported
  // under the show's name).
  if (options.music.empty() && access(NANI_MUSIC_NAME, F_OK) != 0 && access(NANI_INSTALLED_TRACK, R_OK) == 0)
    audioFrontOwnTrackAt(NANI_INSTALLED_TRACK);
#endif
  audioFrontSetDelayMs(options.audioDelayMs);
  showRateChoose(options.rate);
  return -1;
}
