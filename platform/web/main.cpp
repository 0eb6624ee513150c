// Process entry in the page: run the show's own entry, then tell the page how
// it ended.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "audio_front.h"
#include "driver.h"
#include "page.h"

class LineWeb;

// What the effect is handed each frame is the show's own business; the page
// only shows the mode it draws with (window.nani.visualMode), so the program
// is linked with the effect's render reached through this wrapper.
extern "C" void __real__ZN7LineWeb6renderEPjPKfii(LineWeb*, uint32_t*, const float*, int32_t, int32_t);
extern "C" void __wrap__ZN7LineWeb6renderEPjPKfii(LineWeb* web, uint32_t* pixels, const float* spectrum,
                                                  int32_t elapsedMs, int32_t visualMode) {
  web_visual_mode(visualMode);
  __real__ZN7LineWeb6renderEPjPKfii(web, pixels, spectrum, elapsedMs, visualMode);
}

// The page passes "--audio-delay MS" for its ?delay=MS (the page checked it).
int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--audio-delay") == 0) audio_front_set_delay_ms(std::atoi(argv[2]));
  const int status = WinMain(nullptr, nullptr, nullptr, 0);
  web_exit(status);
  return status;
}
