// Dialog procedure of the settings chooser (dialog template 101).
#pragma once
#include "win.h"

constexpr int settingsDialogId = 101;
constexpr int soundBoxId = 1000;
constexpr int fullscreenBoxId = 1001;
constexpr int loopBoxId = 1002;

INT_PTR CALLBACK SettingsDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
