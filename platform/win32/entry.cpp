// Process entry on Windows: reads the command line, then hands over to the
// show's own entry. The C runtime calls main for a GUI program too, when the
// program has one; the show's WinMain stays what it is.
#include <windows.h>

#include <getopt.h>

#include <cstdio>

#include "listen.h"

namespace {

// A GUI program has no console of its own: printed text goes to the one it
// was started from, if any (a file or pipe it was given is kept).
void printToParentConsole() {
  const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  if (out && out != INVALID_HANDLE_VALUE) return;
  if (!AttachConsole(ATTACH_PARENT_PROCESS)) return;
  std::freopen("CONOUT$", "w", stdout);
  std::freopen("CONOUT$", "w", stderr);
}

}  // namespace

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
  if (listInputs) {
    printToParentConsole();
    return listenListInputs(stdout) ? 0 : 1;
  }
  return WinMain(GetModuleHandleA(nullptr), nullptr, GetCommandLineA(), SW_SHOWDEFAULT);
}
