// A file given on the command line is the music: what Explorer does when a
// file is dropped on nani.exe, or "Open with". The first argument after the
// program's own name counts; the dialog stays as it is.
#include "command_line.h"

#include "audio_front.h"
#include "win.h"  // windows.h, which shellapi.h needs first

#include <shellapi.h>

void win32_name_music_from_command_line() {
  int count = 0;
  LPWSTR* args = CommandLineToArgvW(GetCommandLineW(), &count);
  if (!args) return;
  if (count >= 2 && args[1][0]) {
    // The C library opens files by their name in the system's code page.
    char path[4096];
    const int n = WideCharToMultiByte(CP_ACP, 0, args[1], -1, path, sizeof path, nullptr, nullptr);
    if (n > 0) audio_front_name_music(path);
  }
  LocalFree(args);
}
