#include "show_start.h"

#include <cstdio>
#include <cstdlib>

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
  if (!options.listen && !options.noListen && !options.music && listenDefaultAvailable())
    listenChoose(nullptr);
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
  audioFrontNameMusic(options.music);
  audioFrontSetDelayMs(options.audioDelayMs);
  showRateChoose(options.rate);
  return -1;
}
