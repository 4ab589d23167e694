#include "app/wineDesktop.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>

#include "app/morvaneFinder.h"

namespace {

constexpr char kReadyLine[] = "#desktop ready\n";
constexpr char kDesktopFile[] = "explorer.exe";
// The property a desktop process gives the desktop window it makes: its display driver.
constexpr char kDriverProperty[] = "__wine_display_device_guid";
// A desktop process that ends before it takes input (one killed, one refused as a desktop was made
// already, one found that was closing) is looked for or started again, so many times at most; then the
// desktop is asked for.
constexpr int kEnds = 3;
constexpr DWORD kRetryPauseMs = 100;  // after a wait that failed while the process runs
constexpr unsigned kMostFactor = 99;

void sayLine(const char* text) {
  std::fputs(text, stdout);
  std::fflush(stdout);
}

bool underWine() {
  HMODULE ntdll = GetModuleHandleA("ntdll.dll");
  return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

// The system's words for `error` (its code alone where it has none), in `out`.
void errorWords(unsigned long error, char* out, std::size_t capacity) {
  char words[200] = {};
  const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
                                      words, sizeof words, nullptr);
  DWORD end = length;
  while (end > 0 &&
         (words[end - 1] == '\n' || words[end - 1] == '\r' || words[end - 1] == ' ' || words[end - 1] == '.'))
    --end;
  words[end] = 0;
  if (end)
    std::snprintf(out, capacity, "%s (error %lu)", words, error);
  else
    std::snprintf(out, capacity, "error %lu", error);
}

// The desktop process of this Wine server, when one runs (null when none).
HANDLE runningDesktop() {
  const DWORD pid = processFindByFile(kDesktopFile);
  return pid ? OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION, FALSE, pid) : nullptr;
}

BOOL CALLBACK firstWindow(HWND window, LPARAM found) {
  *reinterpret_cast<HWND*>(found) = window;
  return FALSE;
}

// The desktop window, when one is made: the parent of any window on it. Asked for directly
// (GetDesktopWindow, or EnumWindows, which asks for it) while none is made, Wine would start a desktop
// process itself and make one of its own after 10 s; the list of this desktop's windows starts nothing.
// With `ask` it is asked for all the same: after desktop processes that each ended before they took
// input (a killed one and one refused, as a desktop was made already, both end with status 0), one made
// with no window on it (its maker killed: its windows went with it) is found so.
HWND madeDesktop(bool ask) {
  HWND window = nullptr;
  desktopWindowsEach(firstWindow, reinterpret_cast<LPARAM>(&window));
  if (window) return GetAncestor(window, GA_PARENT);
  return ask ? GetDesktopWindow() : nullptr;
}

// What a made desktop window is: made by a desktop process (it names the display driver that process
// loaded, which every window needs), and the process that made it, when that one still runs.
struct Made {
  bool byDesktopProcess;
  HANDLE maker;  // null when it has ended
};
Made madeBy(HWND desktop) {
  Made made = {GetPropA(desktop, kDriverProperty) != nullptr, nullptr};
  DWORD pid = 0;
  if (GetWindowThreadProcessId(desktop, &pid) && pid)
    made.maker = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION, FALSE, pid);
  return made;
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

// The machine's time factor, as the tests and run.sh take it: the load per core (the last minute's,
// read from /proc through drive Z:), rounded up, at least 1; twice that with fewer than 4 cores.
unsigned timeFactor() {
  SYSTEM_INFO system = {};
  GetSystemInfo(&system);
  const unsigned cores = system.dwNumberOfProcessors ? system.dwNumberOfProcessors : 1;
  unsigned factor = 1;
  if (FILE* file = std::fopen("Z:\\proc\\loadavg", "r")) {
    double load = 0;
    if (std::fscanf(file, "%lf", &load) == 1 && load > 0 && load < 1e6) {
      const double perCore = load / cores;
      factor = static_cast<unsigned>(perCore);
      if (factor < perCore) ++factor;
      if (factor < 1) factor = 1;
    }
    std::fclose(file);
  }
  if (cores < 4) factor *= 2;
  return factor > kMostFactor ? kMostFactor : factor;
}

}  // namespace

unsigned wineDesktopLimitSeconds() { return wineDesktopBaseLimitSeconds * timeFactor(); }

namespace {

enum class Wait { input, ended, late, failed };

// Waits until `process` takes input, within the deadline; `error` holds a failed wait's error, `status`
// the status of a process that ended. The handle is closed.
Wait awaitInput(HANDLE process, ULONGLONG deadline, unsigned long& error, unsigned long& status) {
  const ULONGLONG now = GetTickCount64();
  const DWORD left = now < deadline ? static_cast<DWORD>(deadline - now) : 0;
  const DWORD waited = WaitForInputIdle(process, left);
  error = GetLastError();
  const bool runs = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
  DWORD code = 0;
  if (!runs) GetExitCodeProcess(process, &code);
  status = code;
  CloseHandle(process);
  if (!runs) return Wait::ended;
  if (waited == 0) return Wait::input;
  return waited == WAIT_TIMEOUT ? Wait::late : Wait::failed;
}

}  // namespace

bool wineDesktopBringUp(char* why, std::size_t capacity) {
  char scratch[1];
  if (!why || capacity == 0) why = scratch, capacity = sizeof scratch;
  why[0] = 0;
  if (!underWine()) return true;
  const unsigned limitS = wineDesktopLimitSeconds();
  const ULONGLONG deadline = GetTickCount64() + limitS * 1000ULL;
  int ends = 0;
  for (;;) {
    unsigned long error = 0, status = 0;
    // A desktop made already, by whichever process, is the one to wait for: a desktop process started
    // now would only end, refused. The process that made it is waited for while it runs; one made by
    // a desktop process that has ended since stays and takes windows. One that Wine made itself, after
    // its own 10 s for a desktop process a program of this Wine session asked for, takes none.
    if (HWND desktop = madeDesktop(ends == kEnds)) {
      const Made made = madeBy(desktop);
      if (!made.byDesktopProcess) {
        if (made.maker) CloseHandle(made.maker);
        std::snprintf(why, capacity,
                      "Wine made it itself, without its desktop process (explorer.exe), which did not come up within "
                      "Wine's own 10 s; such a desktop takes no window until this Wine session ends");
        return false;
      }
      if (!made.maker) return true;
      const Wait waited = awaitInput(made.maker, deadline, error, status);
      if (waited == Wait::input) return true;
      if (waited == Wait::ended) continue;  // (looked at again: its window stays)
      if (waited == Wait::late) {
        std::snprintf(why, capacity, "its desktop process (explorer.exe) took no input in %u s", limitS);
        return false;
      }
    } else {
      // None made yet: a desktop process that runs is waited for, else one is started.
      HANDLE process = runningDesktop();
      if (!process) process = startDesktop(error);
      if (!process) {
        char words[240];
        errorWords(error, words, sizeof words);
        std::snprintf(why, capacity, "its desktop process (explorer.exe) could not be started: %s", words);
        return false;
      }
      // Until it takes input, within the limit. Only then is the desktop asked for (by the caller's first
      // window): asked before, Wine would start one itself, with its own 10 s.
      const Wait waited = awaitInput(process, deadline, error, status);
      if (waited == Wait::input) return true;
      if (waited == Wait::late) {
        std::snprintf(why, capacity, "its desktop process (explorer.exe) took no input in %u s", limitS);
        return false;
      }
      if (waited == Wait::ended) {
        if (ends == kEnds) {
          // (Asked for once the ends were counted, the desktop was not there either.)
          std::snprintf(why, capacity,
                        "its desktop process (explorer.exe) ended %d times before it took input, the last with "
                        "status %lu (another desktop may be in the way)",
                        ends + 1, status);
          return false;
        }
        ++ends;  // (the desktop it may have made is looked for first)
        continue;
      }
    }
    // The wait itself failed while the process runs: tried again after a pause, within the limit.
    if (GetTickCount64() >= deadline) {
      char words[240];
      errorWords(error, words, sizeof words);
      std::snprintf(why, capacity, "the wait for its desktop process (explorer.exe) failed: %s", words);
      return false;
    }
    Sleep(kRetryPauseMs);
  }
}

int wineDesktopHold() {
  if (!underWine()) {
    sayLine(kReadyLine);
    return 0;
  }
  char why[320];
  if (!wineDesktopBringUp(why, sizeof why)) {
    std::printf("Wine's desktop did not come up: %s.\n", why);
    std::fflush(stdout);
    return wineDesktopFailed;
  }
  HWND window =
      CreateWindowExA(0, "STATIC", "Morvane's desktop", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  if (!window) {
    char words[240];
    errorWords(GetLastError(), words, sizeof words);
    std::printf("Wine's desktop takes no window: %s.\n", words);
    std::fflush(stdout);
    return wineDesktopFailed;
  }
  sayLine(kReadyLine);
  MSG message;
  while (GetMessageA(&message, nullptr, 0, 0) > 0) DispatchMessageA(&message);
  return 0;
}
