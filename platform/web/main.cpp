// Process entry in the page: run the show's own entry, then tell the page how
// it ended.
#include <cstring>

#include "audio_front.h"
#include "driver.h"
#include "number_text.h"
#include "page.h"
#include "show_clock.h"

// The page passes "--audio-delay MS" for its ?delay=MS (the page checked it);
// its ?rate= it tells when asked (none: the show's own).
int main(int argc, char** argv) {
  const int rate = web_show_rate();
  if (rate >= 0) showRateChoose(rate);
  int delayMs = 0;
  if (argc == 3 && std::strcmp(argv[1], "--audio-delay") == 0 && parseSignedWhole(argv[2], -10000, 10000, &delayMs))
    audioFrontSetDelayMs(delayMs);
  const int status = WinMain(nullptr, nullptr, nullptr, 0);
  web_exit(status);
  return status;
}
