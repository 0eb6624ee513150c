#include "chooser_extras.h"

#include <windows.h>
#include <commdlg.h>
#include <shellapi.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "audio_front.h"
#include "listen.h"
#include "settings_dialog.h"
#include "text_wrap.h"

namespace {

constexpr int musicLinesId = 1010;
constexpr int dropHintId = 1011;
constexpr int pickButtonId = 1012;
constexpr int musicLines = 2;
// In the dialog's own units, under the template's 124 x 29.
constexpr int addedHeightDu = 33;
constexpr RECT linesDu = {0, 31, 124, 47};
constexpr RECT hintDu = {0, 50, 92, 60};
constexpr RECT pickDu = {94, 48, 124, 61};

WNDPROC dialogProc = nullptr;

RECT pixels(HWND dialog, RECT du) {
  MapDialogRect(dialog, &du);
  return du;
}

std::wstring wide(const char* utf8, size_t length) {
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8, int(length), nullptr, 0);
  std::wstring out(size_t(n > 0 ? n : 0), L'\0');
  if (n > 0) MultiByteToWideChar(CP_UTF8, 0, utf8, int(length), &out[0], n);
  return out;
}

int textWidth(void* context, const char* text, size_t length) {
  const std::wstring w = wide(text, length);
  SIZE size = {0, 0};
  GetTextExtentPoint32W(static_cast<HDC>(context), w.c_str(), int(w.size()), &size);
  return size.cx;
}

// The file's own name, without its folder.
const char* baseName(const char* path) {
  const char* name = path;
  for (const char* c = path; *c; ++c)
    if (*c == '\\' || *c == '/') name = c + 1;
  return name;
}

// The words for what will play, the file's name losing its middle until
// they fit in the lines' room; written to the lines with their breaks.
void showMusic(HWND dialog) {
  const HWND lines = GetDlgItem(dialog, musicLinesId);
  if (!lines) return;
  RECT room;
  GetClientRect(lines, &room);
  HDC dc = GetDC(lines);
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageA(lines, WM_GETFONT, 0, 0)));
  char text[1024];
  TextPiece pieces[musicLines];
  int count = 0;
  const AudioMusic* music = audioFrontMusic();
  const char* name = listenChosen() ? "" : baseName(music->path);
  const size_t length = std::strlen(name);
  for (size_t keep = length;; keep = keep > 8 ? keep - keep / 8 : 0) {
    char shown[512];
    if (keep >= length || keep + 1 >= sizeof shown)
      std::snprintf(shown, sizeof shown, "%s", name);
    else
      std::snprintf(shown, sizeof shown, "%.*s\u2026%s", int(keep / 2), name, name + length - (keep - keep / 2));
    if (listenChosen())
      std::snprintf(text, sizeof text, "%s", listenStatus());
    else if (!music->path[0])
      std::snprintf(text, sizeof text, "No music");
    else if (music->problem == AudioProblem::none)
      std::snprintf(text, sizeof text, "Music: %s (%ld:%02ld)", shown, long(music->seconds + 0.5) / 60,
                    long(music->seconds + 0.5) % 60);
    else if (music->problem == AudioProblem::missing)
      std::snprintf(text, sizeof text, "No music file \u201c%s\u201d: the show will run silent", shown);
    else
      std::snprintf(text, sizeof text, "\u201c%s\u201d cannot be played: %s", shown, music->reason);
    count = textWrap(text, room.right, musicLines, textWidth, dc, pieces);
    if (count > 0 || keep == 0) break;
  }
  SelectObject(dc, old);
  ReleaseDC(lines, dc);
  std::string broken;
  if (count == 0) broken = text;
  for (int i = 0; i < count; ++i) {
    if (i) broken += "\r\n";
    broken.append(text + pieces[i].start, pieces[i].length);
  }
  SetWindowTextW(lines, wide(broken.c_str(), broken.size()).c_str());
}

void takeMusic(HWND dialog, const char* path) {
  audioFrontReplaceMusic(path);
  showMusic(dialog);
}

// The system's file chooser, for several files; the first one plays.
void pickMusic(HWND dialog) {
  std::vector<char> names(64 * 1024, '\0');
  OPENFILENAMEA pick = {};
  pick.lStructSize = sizeof pick;
  pick.hwndOwner = dialog;
  pick.lpstrFilter =
      "Music\0*.ogg;*.oga;*.opus;*.flac;*.mp3;*.wav;*.m3u;*.m3u8;*.pls\0All files\0*.*\0";
  pick.lpstrFile = names.data();
  pick.nMaxFile = DWORD(names.size());
  pick.lpstrTitle = "Pick music";
  pick.Flags = OFN_ALLOWMULTISELECT | OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY |
               OFN_NOCHANGEDIR;
  if (!GetOpenFileNameA(&pick)) {
    const DWORD error = CommDlgExtendedError();
    if (error) std::fprintf(stderr, "settings chooser: cannot pick music (file chooser error %lu)\n", error);
    return;
  }
  // One file: its whole path. Several: the folder, then each name, each
  // ended by a zero, the list by a second.
  const char* first = names.data();
  const char* second = first + std::strlen(first) + 1;
  if (!*second) return takeMusic(dialog, first);
  std::string path = std::string(first) + "\\" + second;
  takeMusic(dialog, path.c_str());
}

LRESULT CALLBACK extrasProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND:
      if (LOWORD(wParam) == pickButtonId && HIWORD(wParam) == BN_CLICKED) {
        pickMusic(dialog);
        return 0;
      }
      break;
    case WM_DROPFILES: {
      const HDROP drop = reinterpret_cast<HDROP>(wParam);
      char path[MAX_PATH * 4];
      // Several files at once: the first one plays.
      if (DragQueryFileA(drop, 0, path, sizeof path)) takeMusic(dialog, path);
      DragFinish(drop);
      return 0;
    }
    default: break;
  }
  return CallWindowProcA(dialogProc, dialog, message, wParam, lParam);
}

HWND addControl(HWND dialog, const char* kind, const char* text, DWORD style, int id, RECT du) {
  const RECT at = pixels(dialog, du);
  HWND control = CreateWindowExA(0, kind, text, WS_CHILD | WS_VISIBLE | style, at.left, at.top, at.right - at.left,
                                 at.bottom - at.top, dialog, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                 GetModuleHandleA(nullptr), nullptr);
  SendMessageA(control, WM_SETFONT, SendMessageA(dialog, WM_GETFONT, 0, 0), FALSE);
  return control;
}

void extend(HWND dialog) {
  RECT grow = {0, 0, 0, addedHeightDu};
  MapDialogRect(dialog, &grow);
  RECT frame;
  GetWindowRect(dialog, &frame);
  SetWindowPos(dialog, nullptr, frame.left, frame.top - grow.bottom / 2, frame.right - frame.left,
               frame.bottom - frame.top + grow.bottom, SWP_NOZORDER | SWP_NOACTIVATE);
  addControl(dialog, "STATIC", "", SS_LEFT | SS_NOPREFIX, musicLinesId, linesDu);
  addControl(dialog, "STATIC", "Drop files or a folder here", SS_LEFT | SS_NOPREFIX, dropHintId, hintDu);
  // Created last, so Tab reaches it after the boxes.
  addControl(dialog, "BUTTON", "Music...", BS_PUSHBUTTON | WS_TABSTOP, pickButtonId, pickDu);
  showMusic(dialog);
  DragAcceptFiles(dialog, TRUE);
  dialogProc = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrA(dialog, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(extrasProc)));
}

// After each message a dialog procedure has handled: the chooser's first.
LRESULT CALLBACK watch(int code, WPARAM wParam, LPARAM lParam) {
  const CWPRETSTRUCT* m = reinterpret_cast<const CWPRETSTRUCT*>(lParam);
  if (code == HC_ACTION && m->message == WM_INITDIALOG) {
    char caption[32];
    if (GetWindowTextA(m->hwnd, caption, sizeof caption) && std::strcmp(caption, "Velvaron") == 0 &&
        GetDlgItem(m->hwnd, soundBoxId) && !GetDlgItem(m->hwnd, pickButtonId))
      extend(m->hwnd);
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

}  // namespace

void chooserExtrasWatch() { SetWindowsHookExA(WH_CALLWNDPROCRET, watch, nullptr, GetCurrentThreadId()); }
