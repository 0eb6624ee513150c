#include "chooser_extras.h"

#include <windows.h>
#include <commdlg.h>
#include <shellapi.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "audio_front.h"
#include "music_line.h"
#include "settings_dialog.h"
#include "text_wrap.h"

namespace {

constexpr int musicLinesId = 1010;
constexpr int dropHintId = 1011;
constexpr int pickButtonId = 1012;
// Three, where the other choosers have two: at the template's width and
// font the longest reason takes three.
constexpr int musicLines = 3;
// In the dialog's own units, under the template's 124 x 29.
constexpr int addedHeightDu = 41;
constexpr RECT linesDu = {0, 31, 124, 55};
constexpr RECT hintDu = {0, 58, 92, 68};
constexpr RECT pickDu = {94, 56, 124, 69};

WNDPROC dialogProc = nullptr;

// Music is read on a thread of its own (audio_front.h); the lines say
// "Reading …" meanwhile, and OK then starts the show once it is read: the
// show would only wait for it. A timer looks for the end of the reading.
constexpr UINT_PTR readingTimer = 1;
constexpr UINT readingLookMs = 50;
bool reading = false;
bool startWhenRead = false;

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

// The music lines' room and the device context that measures it.
struct LineRoom {
  HDC dc;
  int width;
};

bool fits(void* context, const char* text) {
  const LineRoom* room = static_cast<const LineRoom*>(context);
  TextPiece lines[musicLines];
  return textWrap(text, room->width, musicLines, textWidth, room->dc, lines) > 0;
}

// The words for what will play, written to the lines with their breaks.
void showMusic(HWND dialog) {
  const HWND lines = GetDlgItem(dialog, musicLinesId);
  if (!lines) return;
  RECT area;
  GetClientRect(lines, &area);
  HDC dc = GetDC(lines);
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageA(lines, WM_GETFONT, 0, 0)));
  char text[1024];
  LineRoom room = {dc, int(area.right)};
  musicLine(fits, &room, text, sizeof text, startWhenRead);
  TextPiece pieces[musicLines];
  const int count = textWrap(text, room.width, musicLines, textWidth, dc, pieces);
  SelectObject(dc, old);
  ReleaseDC(lines, dc);
  std::string broken;
  if (count == 0) broken = text;  // nothing shorter would fit
  for (int i = 0; i < count; ++i) {
    if (i) broken += "\r\n";
    broken.append(text + pieces[i].start, pieces[i].length);
  }
  SetWindowTextW(lines, wide(broken.c_str(), broken.size()).c_str());
}

// Files (or folders) picked or dropped together play one after the other.
void takeMusic(HWND dialog, const std::vector<std::string>& paths) {
  std::vector<const char*> names;
  for (const std::string& path : paths) names.push_back(path.c_str());
  audioFrontReplaceMusicList(names.data(), int(names.size()));
  reading = audioFrontMusicReading() != nullptr;
  showMusic(dialog);
}

// The system's file chooser, for several files.
void pickMusic(HWND dialog) {
  std::vector<char> names(64 * 1024, '\0');
  OPENFILENAMEA pick = {};
  pick.lStructSize = sizeof pick;
  pick.hwndOwner = dialog;
  pick.lpstrFilter = "Music\0*.ogg;*.oga;*.opus;*.flac;*.mp3;*.wav;*.m3u;*.m3u8;*.pls\0All files\0*.*\0";
  pick.lpstrFile = names.data();
  pick.nMaxFile = DWORD(names.size());
  pick.lpstrTitle = "Pick music";
  pick.Flags =
      OFN_ALLOWMULTISELECT | OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_NOCHANGEDIR;
  if (!GetOpenFileNameA(&pick)) {
    const DWORD error = CommDlgExtendedError();
    if (error) std::fprintf(stderr, "settings chooser: cannot pick music (file chooser error %lu)\n", error);
    return;
  }
  // One file: its whole path. Several: the folder, then each name, each
  // ended by a zero, the list by a second.
  const char* first = names.data();
  const char* next = first + std::strlen(first) + 1;
  if (!*next) return takeMusic(dialog, {first});
  std::vector<std::string> paths;
  for (; *next; next += std::strlen(next) + 1) paths.push_back(std::string(first) + "\\" + next);
  takeMusic(dialog, paths);
}

LRESULT CALLBACK extrasProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_TIMER:
      if (wParam != readingTimer) break;
      if (reading && !audioFrontMusicReading()) {
        reading = false;
        showMusic(dialog);
        if (startWhenRead) CallWindowProcA(dialogProc, dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
      }
      return 0;
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK && reading) {
        startWhenRead = true;
        showMusic(dialog);
        return 0;
      }
      if (LOWORD(wParam) == pickButtonId && HIWORD(wParam) == BN_CLICKED) {
        pickMusic(dialog);
        return 0;
      }
      break;
    case WM_DROPFILES: {
      const HDROP drop = reinterpret_cast<HDROP>(wParam);
      char path[MAX_PATH * 4];
      std::vector<std::string> paths;
      const UINT count = DragQueryFileA(drop, 0xFFFFFFFF, nullptr, 0);
      for (UINT i = 0; i < count; ++i)
        if (DragQueryFileA(drop, i, path, sizeof path)) paths.emplace_back(path);
      if (!paths.empty()) takeMusic(dialog, paths);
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
  reading = audioFrontMusicReading() != nullptr;
  showMusic(dialog);
  SetTimer(dialog, readingTimer, readingLookMs, nullptr);
  DragAcceptFiles(dialog, TRUE);
  dialogProc =
      reinterpret_cast<WNDPROC>(SetWindowLongPtrA(dialog, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(extrasProc)));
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
