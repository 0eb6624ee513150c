// The few window-system calls of the show, with no screen: the chooser is
// answered with OK at once, so the run keeps the defaults it starts with,
// but for "loop" when the run asks for it.
#include <cstdio>

#include "capture_run.h"
#include "win.h"

namespace {

struct Chooser {
  UINT boxes[3];  // check boxes 1000..1002
  bool ended;
  INT_PTR result;
};
Chooser chooser;

// Any non-null handle will do: nothing looks behind it.
HWND chooserHandle() { return reinterpret_cast<HWND>(&chooser); }

bool isBox(int id) { return id >= 1000 && id < 1003; }

}  // namespace

int MessageBoxA(HWND, LPCSTR text, LPCSTR caption, UINT) {
  fprintf(stderr, "%s: %s\n", caption ? caption : "", text ? text : "");
  return IDOK;
}

HWND GetForegroundWindow() { return nullptr; }

INT_PTR DialogBoxParamA(HINSTANCE, LPCSTR, HWND, DLGPROC proc, LPARAM initParam) {
  chooser = Chooser{};
  HWND dialog = chooserHandle();
  proc(dialog, WM_INITDIALOG, 0, initParam);
  if (captureRun.config.loop && !chooser.ended) {
    // As a click does: the box flips, then its command.
    chooser.boxes[2] = chooser.boxes[2] == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED;
    proc(dialog, WM_COMMAND, static_cast<WPARAM>(1002), 0);
  }
  if (!chooser.ended) proc(dialog, WM_COMMAND, static_cast<WPARAM>(IDOK), 0);
  // A procedure that ignores OK would keep a real dialog open for ever; here
  // it counts as a dialog that could not be shown.
  return chooser.ended ? chooser.result : -1;
}

BOOL CheckDlgButton(HWND dialog, int id, UINT check) {
  if (dialog != chooserHandle() || !isBox(id)) return FALSE;
  chooser.boxes[id - 1000] = check;
  return TRUE;
}

UINT IsDlgButtonChecked(HWND dialog, int id) {
  if (dialog != chooserHandle() || !isBox(id)) return BST_UNCHECKED;
  return chooser.boxes[id - 1000];
}

BOOL EndDialog(HWND dialog, INT_PTR result) {
  if (dialog != chooserHandle()) return FALSE;
  chooser.ended = true;
  chooser.result = result;
  return TRUE;
}
