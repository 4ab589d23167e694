#include "app/wineDesktop.h"

#include <windows.h>

#include <cstdio>

namespace {

constexpr char kReadyLine[] = "#desktop ready\n";

void sayLine(const char* text) {
  std::fputs(text, stdout);
  std::fflush(stdout);
}

bool underWine() {
  HMODULE ntdll = GetModuleHandleA("ntdll.dll");
  return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

}  // namespace

int wineDesktopHold() {
  if (!underWine()) {
    sayLine(kReadyLine);
    return 0;
  }
  // Nothing of this process is handed on: the desktop outlives it, and a pipe it held open would never
  // end for the reader of this one's output.
  char command[] = "C:\\windows\\system32\\explorer.exe /desktop";
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  PROCESS_INFORMATION desktop = {};
  if (!CreateProcessA(nullptr, command, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &desktop)) {
    std::printf("Wine's desktop (explorer.exe) could not be started (error %lu).\n", GetLastError());
    std::fflush(stdout);
    return wineDesktopFailed;
  }
  // Until it takes input, however long that is; a desktop process that finds one running ends at once.
  // Only then is the desktop asked for (the window below): asked before, Wine would start one itself.
  WaitForInputIdle(desktop.hProcess, INFINITE);
  CloseHandle(desktop.hThread);
  CloseHandle(desktop.hProcess);
  HWND window =
      CreateWindowExA(0, "STATIC", "Morvane's desktop", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  if (!window) {
    std::printf("Wine's desktop takes no window (error %lu).\n", GetLastError());
    std::fflush(stdout);
    return wineDesktopFailed;
  }
  sayLine(kReadyLine);
  MSG message;
  while (GetMessageA(&message, nullptr, 0, 0) > 0) DispatchMessageA(&message);
  return 0;
}
