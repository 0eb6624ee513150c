// Stands in for Windows' screen saver settings: a small window, and the
// screen saver started with /p and that window's handle, as Windows starts
// a preview. Once a file "close" appears in the current folder the window
// closes (taking the preview's window with it); the exit status is the
// screen saver's, or 3 when it did not end within a minute of that.
//   preview_host.exe SCREENSAVER
#include <windows.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: preview_host SCREENSAVER\n");
    return 2;
  }
  WNDCLASSA wc = {};
  wc.lpfnWndProc = DefWindowProcA;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  wc.lpszClassName = "nani preview host";
  RegisterClassA(&wc);
  HWND window = CreateWindowExA(0, wc.lpszClassName, "nani preview host", WS_POPUP | WS_VISIBLE, 40, 40, 320, 240,
                                nullptr, nullptr, wc.hInstance, nullptr);
  if (!window) return 4;
  char command[1024];
  std::snprintf(command, sizeof command, "\"%s\" /p %llu", argv[1],
                static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(window)));
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  if (!CreateProcessA(nullptr, command, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) return 5;
  while (GetFileAttributesA("close") == INVALID_FILE_ATTRIBUTES) {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
    Sleep(10);
  }
  DestroyWindow(window);
  if (WaitForSingleObject(process.hProcess, 60000) != WAIT_OBJECT_0) return 3;
  DWORD status = 1;
  GetExitCodeProcess(process.hProcess, &status);
  return static_cast<int>(status);
}
