// Process entry outside Windows: reads the command line, then hands over to
// the show's own entry.
#include <getopt.h>

#include <cstdio>

#include "driver.h"
#include "listen.h"

int main(int argc, char** argv) {
  enum { optionListen = 256, optionListInputs };
  static const option options[] = {
      {"listen", optional_argument, nullptr, optionListen},
      {"list-inputs", no_argument, nullptr, optionListInputs},
      {nullptr, 0, nullptr, 0},
  };
  bool listInputs = false;
  for (int c; (c = getopt_long(argc, argv, "", options, nullptr)) != -1;) {
    switch (c) {
      case optionListen: listenChoose(optarg); break;
      case optionListInputs: listInputs = true; break;
      default: return 2;
    }
  }
  if (optind < argc) {
    std::fprintf(stderr, "nani: unexpected argument '%s'\n", argv[optind]);
    return 2;
  }
  if (listInputs) return listenListInputs(stdout) ? 0 : 1;
  return WinMain(nullptr, nullptr, nullptr, 0);
}
