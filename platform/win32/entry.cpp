// Process entry on Windows: reads the command line as the desktop program
// does (show_options.h), then hands over to the show's own entry. The C
// runtime calls main for a GUI program too, when the program has one.
#include <windows.h>

#include <cstdio>

#include "screen_saver_entry.h"
#include "chooser_extras.h"
#include "show_start.h"

namespace {

// A GUI program has no console of its own: what it prints goes to the one
// it was started from, if any; a file or pipe it was given is kept.
void printToParentConsole() {
  const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  if (out && out != INVALID_HANDLE_VALUE) return;
  if (!AttachConsole(ATTACH_PARENT_PROCESS)) return;
  std::freopen("CONOUT$", "w", stdout);
  std::freopen("CONOUT$", "w", stderr);
}

// Windows stretches the windows of a program that does not say it knows the
// screen's scale, blurring the picture; the console scales it itself.
// Looked up at run time: systems before Vista have no such call.
void knowScreenScale() {
  HMODULE user32 = GetModuleHandleA("user32.dll");
  if (!user32) return;
  typedef BOOL(WINAPI * AwareFn)();
  const auto aware =
      reinterpret_cast<AwareFn>(reinterpret_cast<void (*)()>(GetProcAddress(user32, "SetProcessDPIAware")));
  if (aware) aware();
}

}  // namespace

int main(int argc, char** argv) {
  printToParentConsole();
  knowScreenScale();
  const int status = runsAsScreenSaver() ? screenSaverStart(argc, argv) : showStart(argc, argv);
  if (status >= 0) return status;
  chooserExtrasWatch();
  return WinMain(GetModuleHandleA(nullptr), nullptr, GetCommandLineA(), SW_SHOWDEFAULT);
}
