// The Windows calls of win.h in the page: the settings chooser is an HTML
// dialog run as a modal loop (the program waits for each of its commands),
// the message is the browser's own, the clock the page's.
#include <emscripten/emscripten.h>

#include "page.h"
#include "win.h"

namespace {
// The one chooser; its handle only has to be told apart from no window.
char chooser;
HWND const chooserHandle = &chooser;
bool chooserEnded = false;
INT_PTR chooserResult = 0;
constexpr int settingsTemplate = 101;
}  // namespace

INT_PTR DialogBoxParamA(HINSTANCE, LPCSTR templateName, HWND, DLGPROC proc, LPARAM initParam) {
  if (!proc || templateName != MAKEINTRESOURCEA(settingsTemplate)) return -1;
  chooserEnded = false;
  chooserResult = 0;
  const INT_PTR focusFirst = proc(chooserHandle, WM_INITDIALOG, 0, initParam);
  web_dialog_show(focusFirst != FALSE);
  while (!chooserEnded) {
    const int command = web_dialog_next();
    proc(chooserHandle, WM_COMMAND, static_cast<WPARAM>(command), 0);
  }
  web_dialog_hide();
  return chooserResult;
}

BOOL CheckDlgButton(HWND dialog, int id, UINT check) {
  if (dialog != chooserHandle) return FALSE;
  web_dialog_set(id, check == BST_CHECKED);
  return TRUE;
}

UINT IsDlgButtonChecked(HWND dialog, int id) {
  if (dialog != chooserHandle) return BST_UNCHECKED;
  return web_dialog_checked(id) ? BST_CHECKED : BST_UNCHECKED;
}

BOOL EndDialog(HWND dialog, INT_PTR result) {
  if (dialog != chooserHandle) return FALSE;
  chooserEnded = true;
  chooserResult = result;
  return TRUE;
}

int MessageBoxA(HWND, LPCSTR text, LPCSTR caption, UINT) {
  web_message(text ? text : "", caption ? caption : "");
  return IDOK;
}

HWND GetForegroundWindow() { return nullptr; }

// The page's monotonic clock, wrapping at 2^32 like the system's own.
DWORD timeGetTime() {
  const double ms = emscripten_get_now();
  return static_cast<DWORD>(static_cast<uint64_t>(ms > 0 ? ms : 0));
}
