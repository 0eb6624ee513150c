// Process entry outside Windows: read the command line, then hand over to
// the show's own entry.
#include <getopt.h>

#include <cstdio>

#include "driver.h"
#include "show_clock.h"

namespace {

const char usage[] =
    "usage: nani [--rate N|display]\n"
    "  --rate N|display  show frames a second, 1..1000 (default 60, the same show\n"
    "                    on every screen); display: the display's own refresh\n";

}  // namespace

int main(int argc, char** argv) {
  const option options[] = {{"rate", required_argument, nullptr, 'r'},
                            {"help", no_argument, nullptr, 'h'},
                            {nullptr, 0, nullptr, 0}};
  int rate = showRateDefault;
  for (int c; (c = getopt_long(argc, argv, "h", options, nullptr)) != -1;) {
    switch (c) {
      case 'r':
        if (!showRateParse(optarg, &rate)) {
          std::fprintf(stderr, "nani: --rate '%s': give a whole number from 1 to 1000, or display\n", optarg);
          return 2;
        }
        break;
      case 'h': std::fputs(usage, stdout); return 0;
      default: std::fputs(usage, stderr); return 2;
    }
  }
  if (optind < argc) {
    std::fprintf(stderr, "nani: unexpected argument '%s'\n%s", argv[optind], usage);
    return 2;
  }
  showRateChoose(rate);
  return WinMain(nullptr, nullptr, nullptr, 0);
}
