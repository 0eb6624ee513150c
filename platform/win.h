// The few Windows calls the shell makes. On Windows they are the system's own;
// elsewhere a backend of this folder provides them under the same names.
#pragma once

#ifdef _WIN32
#include <windows.h>
#include <mmsystem.h>
#else
#include <cstdint>

typedef void* HWND;
typedef void* HINSTANCE;
typedef uint32_t DWORD;
typedef int BOOL;
typedef unsigned int UINT;
typedef uintptr_t WPARAM;
typedef intptr_t LPARAM;
typedef intptr_t INT_PTR;
typedef char* LPSTR;
typedef const char* LPCSTR;

#define WINAPI
#define CALLBACK
#ifndef TRUE
#define TRUE 1
#define FALSE 0
#endif

typedef INT_PTR (*DLGPROC)(HWND, UINT, WPARAM, LPARAM);

constexpr UINT WM_INITDIALOG = 0x0110;
constexpr UINT WM_COMMAND = 0x0111;
constexpr UINT BST_UNCHECKED = 0;
constexpr UINT BST_CHECKED = 1;
constexpr UINT MB_OK = 0;
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;

inline LPCSTR MAKEINTRESOURCEA(int id) {
  return reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(static_cast<uint16_t>(id)));
}
inline unsigned LOWORD(uintptr_t w) { return static_cast<unsigned>(w & 0xFFFF); }

// A blocking message with one OK button; where no display exists the text goes
// to stderr instead.
int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);
HWND GetForegroundWindow();
// Unsigned 32-bit milliseconds from a monotonic clock.
DWORD timeGetTime();

// The modal settings chooser for dialog template 101: calls proc with
// WM_INITDIALOG, then with WM_COMMAND for each toggle change (id 1000..1002),
// IDOK for OK or Enter and IDCANCEL for Esc or a close request, until proc
// calls EndDialog; returns the value given to EndDialog, or -1 when no dialog
// can be shown at all.
INT_PTR DialogBoxParamA(HINSTANCE instance, LPCSTR templateName, HWND owner, DLGPROC proc, LPARAM initParam);
BOOL CheckDlgButton(HWND dialog, int id, UINT check);
UINT IsDlgButtonChecked(HWND dialog, int id);
BOOL EndDialog(HWND dialog, INT_PTR result);
#endif
