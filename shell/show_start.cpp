#include "show_start.h"

#include <cstdio>
#include <cstdlib>
#ifndef _WIN32
#include <unistd.h>
#endif

#include "audio_front.h"
#include "listen.h"
#include "settings.h"
#include "nani_names.h"
#include "show_clock.h"

#ifndef _WIN32
#include "given_window.h"

namespace {

// A screen saver: the window it draws into, and the flags a screen saver
// wants (no sound, since nobody asked for it; "loop" on, since it runs
// until the screen wakes). The picture follows what the computer plays
// where that can be listened to; else its music, analysed silently.
bool startScreenSaver(const ShowOptions& options) {
  uintptr_t window = options.windowId;
  const char* handed = std::getenv("XSCREENSAVER_WINDOW");
  if (options.root && handed && *handed) {
    unsigned long id = 0;
    if (!showWindowIdParse(handed, &id)) {
      std::fprintf(stderr, "nani: XSCREENSAVER_WINDOW is not a window's id: '%s'\n", handed);
      return false;
    }
    window = id;
  }
  givenWindowChoose(window);
  settingsGive(Settings{true, false, true});
  if (!options.listen && !options.noListen && options.music.empty() && listenDefaultAvailable()) listenChoose(nullptr);
  return true;
}

}  // namespace
#endif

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
  if (options.listInputs) return listenListInputs(stdout) ? 0 : showNoInputsStatus;
#ifndef _WIN32
  if ((options.root || options.windowId) && !startScreenSaver(options)) return 2;
#endif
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
