// Process entry outside Windows: reads the command line, then hands over to
// the show's own entry.
#include <cstdio>

#include "audio_front.h"
#include "driver.h"
#include "listen.h"
#include "nani_names.h"
#include "show_options.h"

int main(int argc, char** argv) {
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
  audioFrontNameMusic(options.music);
  audioFrontSetDelayMs(options.audioDelayMs);
  showRateChoose(options.rate);
  return WinMain(nullptr, nullptr, nullptr, 0);
}
