// The Windows calls of the recording platform: message box, foreground
// window, clock, and a scripted settings dialog that drives the real dialog
// procedure the way the dialog manager would.
#include "double_internal.h"

namespace {

// The two handles are fixed, distinct and non-null, so the log shows which window a call was
// handed.
HWND const foregroundWindow = reinterpret_cast<HWND>(0x51);
HWND const dialogWindow = reinterpret_cast<HWND>(0xd1);

// Only control ids 1000 to 1002 have a checkbox state, in record.boxes[0..2] (1001 is slot 1); any
// other id gives -1 and is neither stored nor flipped.
int boxIndex(int id) { return id >= 1000 && id <= 1002 ? id - 1000 : -1; }

}  // namespace

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
  recordLine("MessageBoxA(%p,%s,%s,%u)", owner, text, caption, type);
  return IDOK;
}

HWND GetForegroundWindow() {
  recordLine("GetForegroundWindow=%p", foregroundWindow);
  return foregroundWindow;
}

DWORD timeGetTime() {
  const RecordScript& s = record.script;
  const int n = record.clockCalls++;
  // The n-th call returns the script's n-th clock value while there is one, then adds clockStep to
  // the last: clock {100, 116} with step 16 gives 100, 116, 132, 148.
  record.lastClock = n < s.clockCount ? s.clock[n] : record.lastClock + s.clockStep;
  recordLine("timeGetTime=%u", record.lastClock);
  return record.lastClock;
}

INT_PTR DialogBoxParamA(HINSTANCE instance, LPCSTR templateName, HWND owner, DLGPROC proc, LPARAM initParam) {
  recordLine("DialogBoxParamA(%p,%u,%p,%ld)", instance,
             static_cast<unsigned>(reinterpret_cast<uintptr_t>(templateName)), owner, static_cast<long>(initParam));
  const RecordScript& s = record.script;
  // Stays -1 when the script makes the dialog fail, or when its commands run out before the
  // procedure calls EndDialog.
  INT_PTR result = -1;
  if (!s.dialogFails) {
    record.dialogEnded = false;
    INT_PTR r = proc(dialogWindow, WM_INITDIALOG, 0, initParam);
    recordLine("proc(WM_INITDIALOG)=%ld", static_cast<long>(r));
    for (int i = 0; i < s.commandCount && !record.dialogEnded; ++i) {
      const int id = s.commands[i];
      const int box = boxIndex(id);
      // A click flips its box before the procedure hears of it, so IsDlgButtonChecked in the
      // handler already reads the new state.
      if (box >= 0) record.boxes[box] = record.boxes[box] == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED;
      // A click's notification code (BN_CLICKED, 0) rides in the high half.
      r = proc(dialogWindow, WM_COMMAND, static_cast<WPARAM>(id), 0);
      recordLine("proc(WM_COMMAND,%d)=%ld", id, static_cast<long>(r));
    }
    // EndDialog only marks the end; the dialog's result comes back here, after the command that
    // ended it.
    if (record.dialogEnded) result = record.dialogResult;
  }
  recordLine("DialogBoxParamA=%ld", static_cast<long>(result));
  return result;
}

BOOL CheckDlgButton(HWND dialog, int id, UINT check) {
  recordLine("CheckDlgButton(%p,%d,%u)", dialog, id, check);
  const int box = boxIndex(id);
  if (box >= 0) record.boxes[box] = check;
  return TRUE;
}

UINT IsDlgButtonChecked(HWND dialog, int id) {
  const int box = boxIndex(id);
  // An id with no box reads as unchecked.
  const UINT state = box >= 0 ? record.boxes[box] : BST_UNCHECKED;
  recordLine("IsDlgButtonChecked(%p,%d)=%u", dialog, id, state);
  return state;
}

BOOL EndDialog(HWND dialog, INT_PTR result) {
  recordLine("EndDialog(%p,%ld)", dialog, static_cast<long>(result));
  record.dialogEnded = true;
  record.dialogResult = result;
  return TRUE;
}
