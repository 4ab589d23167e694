// Finding a running Morvane from another process: the run.sh tests' input tool and the tests' start
// watcher look for it this way.
#pragma once
#include <windows.h>

// A process of this system (under Wine: of this Wine server) whose program file is named `file`,
// in any case (0 when none runs).
DWORD processFindByFile(const char* file);

// Each top-level window of this program's desktop given to `each`, as EnumWindows gives them, until it
// returns false. EnumWindows asks for the desktop, and under Wine, while none is made (Morvane's start
// may still be bringing it up, wineDesktop.h), that has Wine start a desktop process itself and, after
// its own 10 s, make a desktop that takes no window, Morvane's included. This lists none then.
void desktopWindowsEach(WNDENUMPROC each, LPARAM param);

// The process of morvane.exe (0 when none runs).
DWORD morvaneFindProcess();

// Whether a window is Morvane's main window: an unowned, overlapped (not pop-up) top-level window of
// the framework's normal window class. The Record window shares the class but is a pop-up.
bool morvaneIsMainWindow(HWND window);

// The main window of process `pid` (null when it has none, yet or any more).
HWND morvaneFindMainWindow(DWORD pid);
