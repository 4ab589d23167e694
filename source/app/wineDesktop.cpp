#include "app/wineDesktop.h"
#include "GPSystemEntry.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/morvaneFinder.h"
#include "app/registryText.h"
#include "app/testSeam.h"

namespace {

constexpr char kReadyLine[] = "#desktop ready\n";
constexpr char kDesktopFile[] = "explorer.exe";
// The property a desktop process gives the desktop window it makes: its display driver, named by the key
// below (the property's atom is the key's name), where that process says which driver it loaded, or
// in Wine's words why it could load none.
constexpr char kDriverProperty[] = "__wine_display_device_guid";
constexpr char kDriverKey[] = "System\\CurrentControlSet\\Control\\Video\\{%s}\\0000";
// A desktop process that ends before it takes input (one killed, one refused as a desktop was made
// already, one found that was closing) is looked for or started again, so many times at most; then the
// desktop is asked for.
constexpr int kEnds = 3;
// The pause before a desktop is looked at again: after a wait that failed while the process runs, or
// one whose process ended.
constexpr DWORD kRetryPauseMs = 100;
constexpr unsigned kMostFactor = 99;
// The tests' seam (app/testSeam.h), "ends": the process that made a desktop found made is taken as one
// that ended as it was waited for, each time, said on stdout ("#maker ended at MS", the milliseconds
// since the bring-up began), so that a test sees when the desktop is looked at again.
constexpr char kMakerSeam[] = "MORVANE_TEST_DESKTOP_MAKER";

void sayLine(const char* text) {
  std::fputs(text, stdout);
  std::fflush(stdout);
}

bool underWine() {
  HMODULE ntdll = GetModuleHandleA("ntdll.dll");
  return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

// The system's words for `error` (its code alone where it has none), in `out`. A call that failed
// without a code (0, whose words would be "Success") is said as such.
void errorWords(unsigned long error, char* out, std::size_t capacity) {
  if (error == 0) {
    std::snprintf(out, capacity, "Wine gave no error code");
    return;
  }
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

GP_SYSTEM_ENTRY BOOL CALLBACK firstWindow(HWND window, LPARAM found) {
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

// What the desktop process that made `desktop` says of its display driver: the driver it loaded, or,
// when it could load none (it could not open the display), Wine's words for why. Each program of the
// Wine session loads that driver as it makes its first window, and none makes a window without it: a
// desktop whose process loaded none takes no window until the session ends.
struct DriverRecord {
  char driver[64];    // "" when none is named
  char failure[240];  // "" when none is said
};
DriverRecord driverRecord(HWND desktop) {
  DriverRecord record = {};
  const ATOM atom = static_cast<ATOM>(reinterpret_cast<UINT_PTR>(GetPropA(desktop, kDriverProperty)));
  char name[64] = {};
  if (!atom || !GlobalGetAtomNameA(atom, name, sizeof name)) return record;
  char path[160];
  std::snprintf(path, sizeof path, kDriverKey, name);
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return record;
  registryText(key, "GraphicsDriver", record.driver, sizeof record.driver);
  registryText(key, "DriverError", record.failure, sizeof record.failure);
  RegCloseKey(key);
  return record;
}

// Whether a desktop whose process left `record` takes windows; `why` says why not.
bool takesWindows(const DriverRecord& record, char* why, std::size_t capacity) {
  if (!record.failure[0]) return true;
  std::snprintf(why, capacity,
                "its desktop process (explorer.exe) could load no display driver (Wine said: \"%s\"); such a desktop "
                "takes no window until this Wine session ends",
                record.failure);
  return false;
}

// Why a window this program asked for on the desktop was not made, `error` the call's last error (0:
// none). Wine gives none when the program has no display driver: the desktop's process loaded none, or
// this program could not load the one that process did (its display did not open).
void noWindowWords(unsigned long error, char* out, std::size_t capacity) {
  const DriverRecord record = driverRecord(GetDesktopWindow());
  if (error || !record.driver[0] || GetModuleHandleA(record.driver)) {
    if (takesWindows(record, out, capacity)) errorWords(error, out, capacity);
    return;
  }
  char display[120] = {};
  const DWORD length = GetEnvironmentVariableA("DISPLAY", display, sizeof display);
  if (length == 0 || length >= sizeof display)
    std::snprintf(out, capacity, "Wine could not load its display driver (%s) for this program, which has no display",
                  record.driver);
  else
    std::snprintf(out, capacity,
                  "Wine could not load its display driver (%s) for this program: the display %s did not open",
                  record.driver, display);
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

enum class Wait { input, ended, late, failed, unstarted };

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

bool wineDesktopBringUp(char* why, std::size_t capacity, unsigned limitS) {
  char scratch[1];
  if (!why || capacity == 0) why = scratch, capacity = sizeof scratch;
  why[0] = 0;
  if (!underWine()) return true;
  if (limitS == 0) limitS = wineDesktopLimitSeconds();
  const ULONGLONG begun = GetTickCount64(), deadline = begun + limitS * 1000ULL;
  char seam[8];
  const bool makerEnds = appTestSeam(kMakerSeam, seam, sizeof seam) && std::strcmp(seam, "ends") == 0;
  int ends = 0;
  for (;;) {
    unsigned long error = 0, status = 0;
    Wait waited = Wait::failed;
    // A desktop made already, by whichever process, is the one to wait for: a desktop process started
    // now would only end, refused. The process that made it is waited for while it runs; one made by
    // a desktop process that has ended since stays and takes windows. One that Wine made itself, after
    // its own 10 s for a desktop process a program of this Wine session asked for, takes none; nor does
    // one whose process could load no display driver.
    if (HWND desktop = madeDesktop(ends == kEnds)) {
      const Made made = madeBy(desktop);
      if (!made.byDesktopProcess) {
        if (made.maker) CloseHandle(made.maker);
        std::snprintf(why, capacity,
                      "Wine made it itself, without its desktop process (explorer.exe), which did not come up within "
                      "Wine's own 10 s; such a desktop takes no window until this Wine session ends");
        return false;
      }
      if (made.maker && makerEnds) {
        CloseHandle(made.maker);
        waited = Wait::ended;
        std::printf("#maker ended at %lu\n", static_cast<unsigned long>(GetTickCount64() - begun));
        std::fflush(stdout);
      } else {
        waited = made.maker ? awaitInput(made.maker, deadline, error, status) : Wait::input;
      }
      if (waited == Wait::input) return takesWindows(driverRecord(desktop), why, capacity);
      if (waited == Wait::late) {
        std::snprintf(why, capacity, "its desktop process (explorer.exe) took no input in %u s", limitS);
        return false;
      }
    } else {
      // None made yet: a desktop process that runs is waited for, else one is started. One that could
      // not be started counts as one that ended: under Wine a process that ends before Wine has started
      // it (killed, or crashed, as it starts) fails its start with "Internal error".
      HANDLE process = runningDesktop();
      if (!process) process = startDesktop(error);
      // Until it takes input, within the limit. Only then is the desktop asked for (by the caller's first
      // window): asked before, Wine would start one itself, with its own 10 s.
      waited = process ? awaitInput(process, deadline, error, status) : Wait::unstarted;
      if (waited == Wait::input) return takesWindows(driverRecord(GetDesktopWindow()), why, capacity);
      if (waited == Wait::late) {
        std::snprintf(why, capacity, "its desktop process (explorer.exe) took no input in %u s", limitS);
        return false;
      }
      if (waited == Wait::ended || waited == Wait::unstarted) {
        if (ends < kEnds) {
          ++ends;  // (the desktop it may have made is looked for first)
          continue;
        }
        // (Asked for once the ends were counted, the desktop was not there either.)
        if (waited == Wait::unstarted) {
          char words[240];
          errorWords(error, words, sizeof words);
          std::snprintf(why, capacity, "its desktop process (explorer.exe) could not be started: %s", words);
        } else {
          std::snprintf(why, capacity,
                        "its desktop process (explorer.exe) ended, or could not be started, %d times before it "
                        "took input, the last ending with status %lu (another desktop may be in the way)",
                        ends + 1, status);
        }
        return false;
      }
    }
    // The wait failed while the process runs, or the process that made the desktop ended as it was waited
    // for (its window stays): looked at again after a pause, within the limit.
    if (GetTickCount64() >= deadline) {
      if (waited == Wait::ended) {
        std::snprintf(why, capacity,
                      "its desktop process (explorer.exe) ended before it took input, and its desktop was not "
                      "there to take within %u s",
                      limitS);
      } else {
        char words[240];
        errorWords(error, words, sizeof words);
        std::snprintf(why, capacity, "the wait for its desktop process (explorer.exe) failed: %s", words);
      }
      return false;
    }
    Sleep(kRetryPauseMs);
  }
}

int wineDesktopHold(unsigned limitS) {
  if (!underWine()) {
    sayLine(kReadyLine);
    return 0;
  }
  char why[320];
  if (!wineDesktopBringUp(why, sizeof why, limitS)) {
    std::printf("Wine's desktop did not come up: %s.\n", why);
    std::fflush(stdout);
    return wineDesktopFailed;
  }
  SetLastError(0);  // (a window refused without a code leaves the last error as it was)
  HWND window =
      CreateWindowExA(0, "STATIC", "Morvane's desktop", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  if (!window) {
    char words[320];
    noWindowWords(GetLastError(), words, sizeof words);
    std::printf("Wine's desktop takes no window: %s.\n", words);
    std::fflush(stdout);
    return wineDesktopFailed;
  }
  sayLine(kReadyLine);
  MSG message;
  while (GetMessageA(&message, nullptr, 0, 0) > 0) DispatchMessageA(&message);
  return 0;
}
