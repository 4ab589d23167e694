/*
 * Finds a running Morvane from outside its process. processFindByFile walks a Toolhelp snapshot of
 * processes, comparing program file names without regard to case. morvaneFindMainWindow then
 * enumerates the top-level windows of the calling thread's desktop and keeps one that belongs to
 * that process and passes morvaneIsMainWindow.
 */
#include "app/morvaneFinder.h"
#include "GPSystemEntry.h"

#include <tlhelp32.h>

#include <cstring>

namespace {

constexpr char kMainClassPrefix[] = "VLNormalWindow";
constexpr char kProgramFile[] = "morvane.exe";

struct Search {
  DWORD pid = 0;
  HWND main = nullptr;
};

// Always returns TRUE, so enumeration runs to the end: when several windows of the process
// qualify, the last one listed wins.
GP_SYSTEM_ENTRY BOOL CALLBACK findMain(HWND window, LPARAM param) {
  Search& s = *reinterpret_cast<Search*>(param);
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  if (pid == s.pid && morvaneIsMainWindow(window)) s.main = window;
  return TRUE;
}

}  // namespace

DWORD processFindByFile(const char* file) {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return 0;
  PROCESSENTRY32 entry = {};
  entry.dwSize = sizeof entry;
  DWORD pid = 0;
  // The loop condition tests pid, so it stops at the first match and a second process of the same
  // file is never reported.
  for (BOOL more = Process32First(snapshot, &entry); more && !pid; more = Process32Next(snapshot, &entry))
    if (lstrcmpiA(entry.szExeFile, file) == 0) pid = entry.th32ProcessID;
  CloseHandle(snapshot);
  return pid;
}

void desktopWindowsEach(WNDENUMPROC each, LPARAM param) {
  EnumDesktopWindows(GetThreadDesktop(GetCurrentThreadId()), each, param);
}

DWORD morvaneFindProcess() { return processFindByFile(kProgramFile); }

bool morvaneIsMainWindow(HWND window) {
  char className[64] = {};
  GetClassNameA(window, className, sizeof className);
  return !GetWindow(window, GW_OWNER) && !(GetWindowLongA(window, GWL_STYLE) & WS_POPUP) &&
         std::strncmp(className, kMainClassPrefix, sizeof kMainClassPrefix - 1) == 0;
}

HWND morvaneFindMainWindow(DWORD pid) {
  Search s;
  s.pid = pid;
  if (pid) desktopWindowsEach(findMain, reinterpret_cast<LPARAM>(&s));
  return s.main;
}
