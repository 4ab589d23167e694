#include "app/wineDesktop.h"

#include <windows.h>

#include <cstdio>

#include "app/morvaneFinder.h"

namespace {

constexpr char kReadyLine[] = "#desktop ready\n";
constexpr char kDesktopFile[] = "explorer.exe";
// A desktop process that ends as it is waited for (one started beside another that runs ends at once,
// one found may be closing) is looked for again, so many times at most.
constexpr int kAttempts = 3;

void sayLine(const char* text) {
  std::fputs(text, stdout);
  std::fflush(stdout);
}

bool underWine() {
  HMODULE ntdll = GetModuleHandleA("ntdll.dll");
  return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

// The desktop process of this Wine server, when one runs (null when none).
HANDLE runningDesktop() {
  const DWORD pid = processFindByFile(kDesktopFile);
  return pid ? OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION, FALSE, pid) : nullptr;
}

// Starts a desktop process (null, the error in `error`, when it cannot be started). Nothing of this
// process is handed on: the desktop outlives it, and a pipe it held open would never end for the reader
// of this one's output.
HANDLE startDesktop(unsigned long& error) {
  char command[] = "C:\\windows\\system32\\explorer.exe /desktop";
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  PROCESS_INFORMATION desktop = {};
  if (!CreateProcessA(nullptr, command, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &desktop)) {
    error = GetLastError();
    return nullptr;
  }
  CloseHandle(desktop.hThread);
  return desktop.hProcess;
}

}  // namespace

unsigned long wineDesktopBringUp() {
  if (!underWine()) return 0;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    unsigned long error = 0;
    HANDLE desktop = runningDesktop();
    if (!desktop) desktop = startDesktop(error);
    if (!desktop) return error;
    // Until it takes input, however long that is. Only then is the desktop asked for (by the caller's
    // first window): asked before, Wine would start one itself, with its limit.
    WaitForInputIdle(desktop, INFINITE);
    const bool runs = WaitForSingleObject(desktop, 0) == WAIT_TIMEOUT;
    CloseHandle(desktop);
    if (runs) return 0;
  }
  return 0;  // (desktop processes that keep ending: Wine's own start of one is all that is left)
}

int wineDesktopHold() {
  if (!underWine()) {
    sayLine(kReadyLine);
    return 0;
  }
  if (const unsigned long error = wineDesktopBringUp()) {
    std::printf("Wine's desktop (explorer.exe) could not be started (error %lu).\n", error);
    std::fflush(stdout);
    return wineDesktopFailed;
  }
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
