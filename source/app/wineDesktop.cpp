#include "app/wineDesktop.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>

#include "app/morvaneFinder.h"

namespace {

constexpr char kReadyLine[] = "#desktop ready\n";
constexpr char kDesktopFile[] = "explorer.exe";
// A desktop process that ends before it takes input (one started beside another that runs ends at
// once, one found may be closing) is looked for or started again, so many times at most.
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

bool wineDesktopBringUp(char* why, std::size_t capacity) {
  char scratch[1];
  if (!why || capacity == 0) why = scratch, capacity = sizeof scratch;
  why[0] = 0;
  if (!underWine()) return true;
  const unsigned limitS = wineDesktopLimitSeconds();
  const ULONGLONG deadline = GetTickCount64() + limitS * 1000ULL;
  int ends = 0;
  for (;;) {
    unsigned long error = 0;
    HANDLE desktop = runningDesktop();
    if (!desktop) desktop = startDesktop(error);
    if (!desktop) {
      char words[240];
      errorWords(error, words, sizeof words);
      std::snprintf(why, capacity, "its desktop process (explorer.exe) could not be started: %s", words);
      return false;
    }
    // Until it takes input, within the limit. Only then is the desktop asked for (by the caller's first
    // window): asked before, Wine would start one itself, with its own 10 s.
    const ULONGLONG now = GetTickCount64();
    const DWORD left = now < deadline ? static_cast<DWORD>(deadline - now) : 0;
    const DWORD waited = WaitForInputIdle(desktop, left);
    const DWORD waitError = GetLastError();
    const bool runs = WaitForSingleObject(desktop, 0) == WAIT_TIMEOUT;
    DWORD status = 0;
    if (!runs) GetExitCodeProcess(desktop, &status);
    CloseHandle(desktop);
    if (runs && waited == 0) return true;
    if (runs && waited == WAIT_TIMEOUT) {
      std::snprintf(why, capacity, "its desktop process (explorer.exe) took no input in %u s", limitS);
      return false;
    }
    if (runs) {
      // The wait itself failed while the process runs: tried again after a pause, within the limit.
      if (GetTickCount64() >= deadline) {
        char words[240];
        errorWords(waitError, words, sizeof words);
        std::snprintf(why, capacity, "the wait for its desktop process (explorer.exe) failed: %s", words);
        return false;
      }
      Sleep(kRetryPauseMs);
      continue;
    }
    if (++ends == kEnds) {
      std::snprintf(why, capacity,
                    "its desktop process (explorer.exe) ended %d times before it took input, the last with status "
                    "%lu (another desktop may be in the way)",
                    kEnds, static_cast<unsigned long>(status));
      return false;
    }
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
