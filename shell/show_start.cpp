#include "show_start.h"

#include <cstdio>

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
  if (options.listInputs) return listenListInputs(stdout) ? 0 : showNoInputsStatus;
  if (options.listen) listenChoose(options.listenName);
  audioFrontNameMusic(options.music);
  audioFrontSetDelayMs(options.audioDelayMs);
  showRateChoose(options.rate);
  return -1;
}
