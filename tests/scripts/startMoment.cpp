// morvane_startmoment.exe: waits until a starting Morvane reaches a moment of its start, so that the
// session-end test (sessionEnd_test.sh) can end the Wine session right then, and the slow start test
// (slowStart_test.sh) sees its window come up. Wine's desktop is brought up as Morvane brings it up
// (wineDesktop.h): a desktop that Morvane's start is still waiting for is waited for, never started
// a second time by this watcher.
//   morvane_startmoment MOMENT [SECONDS]   SECONDS: how long it waits at most (30 when not given; the
//                                          test passes its own wait, scaled to how busy the machine is)
//   window   its main window is made (with no sound device set up, the start then holds in its Audio
//            Setup dialog, before it reads its settings)
//   setup    its Audio Setup dialog is shown
//   splash   its Audio Setup dialog closed as its close box does, its start-up splash is shown (the
//            settings are read)
//   input    as splash, then the splash gone and the main window taking input (the start is done)
// Exit 0 at the moment; 1 when it does not come in time (said on stderr); 2: wrong use. Whether Morvane
// ended first is for the caller to see, from Morvane's own process: a look at Windows' list of processes
// that finds no Morvane.exe is no sign of it (where 32-bit Wine starts the 64-bit build, the Morvane.exe
// listed first ends as Wine hands the program to its 64-bit side, and the one that runs it follows).
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "GPSystemEntry.h"
#include "app/morvaneFinder.h"
#include "app/wineDesktop.h"

namespace {

constexpr DWORD kWaitS = 30;  // unless another wait is given
constexpr DWORD kPauseMs = 10;
constexpr char kDialogClass[] = "#32770";
constexpr char kSetupTitle[] = "Audio Setup";
constexpr char kSplashTitle[] = "About VL Morvane 3";

struct Search {
  DWORD pid;
  const char* title;
  HWND found;
};

GP_SYSTEM_ENTRY BOOL CALLBACK findDialog(HWND window, LPARAM param) {
  Search& s = *reinterpret_cast<Search*>(param);
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  if (pid != s.pid || !IsWindowVisible(window)) return TRUE;
  char className[16] = {}, title[64] = {};
  GetClassNameA(window, className, sizeof className);
  GetWindowTextA(window, title, sizeof title);  // another process's window: its caption, nothing sent
  if (std::strcmp(className, kDialogClass) != 0 || std::strcmp(title, s.title) != 0) return TRUE;
  s.found = window;
  return FALSE;
}

// A shown system dialog of process `pid` with that title (null when none).
HWND dialogOf(DWORD pid, const char* title) {
  Search s = {pid, title, nullptr};
  desktopWindowsEach(findDialog, reinterpret_cast<LPARAM>(&s));
  return s.found;
}

struct Watch {
  const char* moment;
  HWND setupClosed = nullptr;  // the Audio Setup dialog told to close
  bool splashSeen = false;
};

bool reached(Watch& w, DWORD pid) {
  if (!pid) return false;
  HWND main = morvaneFindMainWindow(pid);
  if (std::strcmp(w.moment, "window") == 0) return main != nullptr;
  HWND setup = dialogOf(pid, kSetupTitle);
  if (std::strcmp(w.moment, "setup") == 0) return setup != nullptr;
  if (setup && setup != w.setupClosed && PostMessageA(setup, WM_CLOSE, 0, 0)) w.setupClosed = setup;
  const bool splash = dialogOf(pid, kSplashTitle) != nullptr;
  if (std::strcmp(w.moment, "splash") == 0) return splash;
  w.splashSeen = w.splashSeen || splash;
  return w.splashSeen && !splash && main && IsWindowVisible(main) && IsWindowEnabled(main);
}

}  // namespace

int main(int argc, char** argv) {
  const char* moments[] = {"window", "setup", "splash", "input"};
  Watch w = {nullptr};
  for (const char* m : moments)
    if ((argc == 2 || argc == 3) && std::strcmp(argv[1], m) == 0) w.moment = m;
  const long seconds = argc == 3 ? std::strtol(argv[2], nullptr, 10) : kWaitS;
  if (!w.moment || seconds <= 0 || seconds > 86400) {
    std::fputs("usage: morvane_startmoment window|setup|splash|input [SECONDS]\n", stderr);
    return 2;
  }
  const DWORD waitMs = static_cast<DWORD>(seconds) * 1000;
  const DWORD start = GetTickCount();
  wineDesktopBringUp(nullptr, 0);
  do {
    if (reached(w, morvaneFindProcess())) return 0;
    Sleep(kPauseMs);
  } while (GetTickCount() - start < waitMs);
  std::fprintf(stderr, "morvane_startmoment: Morvane did not reach the moment '%s' in %ld s\n", w.moment, seconds);
  return 1;
}
