// The program as a Windows screen saver: nani.scr is nani.exe under the name
// Windows gives screen savers, and Windows starts it with
//   /s         to run: full screen over every monitor, until a key, a click
//              or a real move of the mouse (screen_saver.h);
//   /p HWND    to show its preview inside the settings' small window;
//   /c[:HWND]  (or nothing) to show its settings.
// Its settings are the chooser's three boxes with a screen saver's meaning
// ("sound", "listen" in place of "fullscreen", "loop"), kept where screen
// savers keep theirs, under HKEY_CURRENT_USER\Software\nani.
#include "screen_saver_entry.h"

#include <windows.h>

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "given_window.h"
#include "listen.h"
#include "screen_saver.h"
#include "settings.h"
#include "settings_dialog.h"

namespace {

constexpr char settingsKey[] = "Software\\nani";

struct SaverSettings {
  bool sound;
  bool listen;
  bool loop;
};

// Silent, following its own music, looping: what a screen saver nobody set
// up should do.
SaverSettings saved() {
  SaverSettings s = {false, false, true};
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, settingsKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return s;
  const auto read = [key](const char* name, bool* flag) {
    DWORD value = 0, type = 0, size = sizeof value;
    if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) == ERROR_SUCCESS &&
        type == REG_DWORD && size == sizeof value)
      *flag = value != 0;
  };
  read("sound", &s.sound);
  read("listen", &s.listen);
  read("loop", &s.loop);
  RegCloseKey(key);
  return s;
}

bool save(const SaverSettings& s) {
  HKEY key = nullptr;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, settingsKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) !=
      ERROR_SUCCESS)
    return false;
  bool ok = true;
  const auto write = [key, &ok](const char* name, bool flag) {
    const DWORD value = flag ? 1 : 0;
    ok =
        RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value) == ERROR_SUCCESS &&
        ok;
  };
  write("sound", s.sound);
  write("listen", s.listen);
  write("loop", s.loop);
  RegCloseKey(key);
  return ok;
}

UINT box(bool on) { return on ? BST_CHECKED : BST_UNCHECKED; }
bool checked(HWND dialog, int id) { return IsDlgButtonChecked(dialog, id) == BST_CHECKED; }

// The chooser's template with the screen saver's meaning of its boxes.
INT_PTR CALLBACK settingsProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG: {
      const SaverSettings s = saved();
      SetWindowTextA(dialog, "nani screen saver");
      SetDlgItemTextA(dialog, fullscreenBoxId, "listen");
      CheckDlgButton(dialog, soundBoxId, box(s.sound));
      CheckDlgButton(dialog, fullscreenBoxId, box(s.listen));
      CheckDlgButton(dialog, loopBoxId, box(s.loop));
      return TRUE;
    }
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK) {
        const SaverSettings s = {checked(dialog, soundBoxId), checked(dialog, fullscreenBoxId),
                                 checked(dialog, loopBoxId)};
        if (!save(s)) {
          MessageBoxA(dialog, "The settings could not be kept in the registry (HKEY_CURRENT_USER\\Software\\nani).",
                      "nani screen saver", MB_OK | MB_ICONERROR);
          return TRUE;
        }
        EndDialog(dialog, 1);
      } else if (LOWORD(wParam) == IDCANCEL) {
        EndDialog(dialog, 0);
      }
      return TRUE;
    default: return FALSE;
  }
}

// "/p", "-P", "/p:123": the letter, and the number after a colon, if any.
char optionLetter(const char* arg, const char** after) {
  *after = nullptr;
  if (!arg || (arg[0] != '/' && arg[0] != '-') || !arg[1]) return 0;
  if (arg[2] == ':')
    *after = arg + 3;
  else if (arg[2])
    return 0;
  return static_cast<char>(std::tolower(static_cast<unsigned char>(arg[1])));
}

HWND windowNumber(const char* text) {
  if (!text || !*text) return nullptr;
  char* end = nullptr;
  const unsigned long long value = std::strtoull(text, &end, 10);
  return *end ? nullptr : reinterpret_cast<HWND>(static_cast<uintptr_t>(value));
}

// The music lies beside the program; Windows starts a screen saver elsewhere.
void inProgramFolder() {
  char path[MAX_PATH];
  const DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
  if (n == 0 || n >= sizeof path) return;
  char* slash = std::strrchr(path, '\\');
  if (!slash) return;
  *slash = 0;
  SetCurrentDirectoryA(path);
}

}  // namespace

bool runsAsScreenSaver() {
  char path[MAX_PATH];
  const DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
  return n > 4 && n < sizeof path && _stricmp(path + n - 4, ".scr") == 0;
}

int screenSaverStart(int argc, char** argv) {
  const char* after = nullptr;
  const char letter = argc > 1 ? optionLetter(argv[1], &after) : 'c';
  switch (letter) {
    case 's': {
      inProgramFolder();
      const SaverSettings s = saved();
      settingsGive(Settings{true, s.sound, s.loop});
      if (s.listen && listenDefaultAvailable()) listenChoose(nullptr);
      screenSaverChoose();
      return -1;
    }
    case 'p': {
      const HWND parent = windowNumber(after ? after : argc > 2 ? argv[2] : nullptr);
      if (!parent || !IsWindow(parent)) return 2;
      inProgramFolder();
      givenWindowChoose(reinterpret_cast<uintptr_t>(parent));
      settingsGive(Settings{false, false, true});
      return -1;
    }
    case 'c': {
      const HWND owner = windowNumber(after);
      const INT_PTR done = DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(settingsDialogId),
                                           owner && IsWindow(owner) ? owner : nullptr, settingsProc, 0);
      return done == 1 ? 0 : 1;
    }
    default:
      // "/a" (a password, on systems long gone) and anything else: nothing to do.
      return 0;
  }
}
