#include "settings_dialog.h"

#include "settings.h"

Settings settings;

static UINT boxState(bool flag) { return flag ? BST_CHECKED : BST_UNCHECKED; }

INT_PTR CALLBACK SettingsDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG:
      CheckDlgButton(dialog, fullscreenBoxId, boxState(settings.fullscreen));
      CheckDlgButton(dialog, soundBoxId, boxState(settings.sound));
      CheckDlgButton(dialog, loopBoxId, boxState(settings.loop));
      // TRUE lets the dialog manager focus the first tab stop, "sound".
      return TRUE;

    case WM_COMMAND:
      // Only the command id counts; the notification code and lParam do not.
      // Each flag follows its box at once, so cancel keeps what was changed.
      switch (LOWORD(wParam)) {
        case IDOK: EndDialog(dialog, 1); break;
        case IDCANCEL: EndDialog(dialog, 0); break;
        case soundBoxId: settings.sound = IsDlgButtonChecked(dialog, soundBoxId) == BST_CHECKED; break;
        case fullscreenBoxId: settings.fullscreen = IsDlgButtonChecked(dialog, fullscreenBoxId) == BST_CHECKED; break;
        case loopBoxId: settings.loop = IsDlgButtonChecked(dialog, loopBoxId) == BST_CHECKED; break;
        default: break;
      }
      // FALSE for handled commands too, so default dialog processing follows.
      return FALSE;

    default: return FALSE;
  }
}
