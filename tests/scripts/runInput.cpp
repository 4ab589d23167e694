// morvane_runinput.exe: what the run.sh tests do to a Morvane that run.sh started, as a user would.
//   bank PATH      writes a bank file (a new bank, as File > Save writes it)
//   command ID     chooses the menu command ID in Morvane's window
//   click X Y      clicks the left button at the point X, Y of the window's client area
//   ready          waits until the main window takes input and its thread has answered a message: the
//                  start is over and the thread waits in its message loop between messages
//   press y|n|c|o  clicks that button (Yes, No, Cancel, OK) of the message box Morvane shows, with the
//                  mouse, through the system's input (it waits in Morvane's queue as a user's click does)
//   closebox       clicks the main window's close box so, once the window takes input
//   answer y|n|c|o presses that button (Yes, No, Cancel, OK) of the dialog taking input as a click does
//                  (WM_COMMAND BN_CLICKED posted to it; a window other than a message box: c alone).
//                  With none, "Morvane asks nothing at the moment."; with no such button, the letters
//                  it has ("Type y (Yes) or n (No), then Enter."): either said on stdout, exit 2
// The other input goes to the main window once it takes input (the start-up splash gone), and the
// command ends when the window has handled it; the clicks end once given (Morvane may not be taking
// input: a process held). Exit 0 when done, 1 when not (said on stderr).
#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "GPSystemEntry.h"
#include "app/morvaneFinder.h"
#include "preset/bank.h"
#include "preset/bankFile.h"
#include "preset/chunk.h"
#include "support/timeFactor.h"

namespace {

// For the window to take input, and for it to handle the input: 30 s on a quiet machine, times the
// run's time factor.
DWORD waitMs() { return testScaledMs(30000); }

// The main window once it takes input (null when it does not within waitMs()).
HWND readyWindow() {
  const DWORD start = GetTickCount();
  do {
    HWND main = morvaneFindMainWindow(morvaneFindProcess());
    if (main && IsWindowVisible(main) && IsWindowEnabled(main)) return main;
    Sleep(100);
  } while (GetTickCount() - start < waitMs());
  return nullptr;
}

bool send(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  DWORD_PTR result = 0;
  return SendMessageTimeoutA(window, message, wParam, lParam, SMTO_NORMAL, waitMs(), &result) != 0;
}

// A click of the left button at a point of the screen, as the user's mouse gives it.
bool clickAt(const RECT& r) {
  const int x = (r.left + r.right) / 2, y = (r.top + r.bottom) / 2;
  INPUT input[3] = {};
  for (INPUT& i : input) {
    i.type = INPUT_MOUSE;
    i.mi.dx = MulDiv(x, 65535, GetSystemMetrics(SM_CXSCREEN) - 1);
    i.mi.dy = MulDiv(y, 65535, GetSystemMetrics(SM_CYSCREEN) - 1);
    i.mi.dwFlags = MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_MOVE;
  }
  input[1].mi.dwFlags |= MOUSEEVENTF_LEFTDOWN;
  input[2].mi.dwFlags |= MOUSEEVENTF_LEFTUP;
  return r.right > r.left && SendInput(3, input, sizeof(INPUT)) == 3;
}

// The button with `id` of Morvane's message box that takes input (a system dialog with its text's
// control), null when there is none.
struct BoxButton {
  DWORD pid;
  int id;
  HWND button;
};

GP_SYSTEM_ENTRY BOOL CALLBACK findBoxButton(HWND window, LPARAM param) {
  BoxButton& b = *reinterpret_cast<BoxButton*>(param);
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  char className[16] = {};
  GetClassNameA(window, className, sizeof className);
  if (pid == b.pid && std::strcmp(className, "#32770") == 0 && IsWindowVisible(window) && IsWindowEnabled(window) &&
      GetDlgItem(window, 0xFFFF))
    b.button = GetDlgItem(window, b.id);
  return !b.button;
}

// The buttons a dialog may have, with the letter typed for each.
constexpr struct {
  char letter;
  int id;
  const char* name;
} kButtons[] = {{'y', IDYES, "Yes"}, {'n', IDNO, "No"}, {'c', IDCANCEL, "Cancel"}, {'o', IDOK, "OK"}};

bool press(char letter) {
  BoxButton b = {morvaneFindProcess(), 0, nullptr};
  for (const auto& k : kButtons)
    if (k.letter == letter) b.id = k.id;
  if (b.pid && b.id) desktopWindowsEach(findBoxButton, reinterpret_cast<LPARAM>(&b));
  RECT r = {};
  return b.button && GetWindowRect(b.button, &r) && clickAt(r);
}

// Morvane's system dialog that takes input (a message box, a file window), null when none does.
struct InputDialog {
  DWORD pid;
  HWND found;
};

GP_SYSTEM_ENTRY BOOL CALLBACK findInputDialog(HWND window, LPARAM param) {
  InputDialog& d = *reinterpret_cast<InputDialog*>(param);
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  char className[16] = {};
  GetClassNameA(window, className, sizeof className);
  if (pid == d.pid && std::strcmp(className, "#32770") == 0 && IsWindowVisible(window) && IsWindowEnabled(window))
    d.found = window;
  return !d.found;
}

bool isBox(HWND dialog) {
  char className[16] = {};
  HWND text = GetDlgItem(dialog, 0xFFFF);
  if (text) GetClassNameA(text, className, sizeof className);
  return lstrcmpiA(className, "Static") == 0;
}

// A button of the dialog that it offers (there, shown and enabled); a window offers its Cancel alone.
HWND offered(HWND dialog, int id) {
  HWND b = GetDlgItem(dialog, id);
  return b && IsWindowVisible(b) && IsWindowEnabled(b) && (id == IDCANCEL || isBox(dialog)) ? b : nullptr;
}

int answer(char letter) {
  InputDialog d = {morvaneFindProcess(), nullptr};
  if (d.pid) desktopWindowsEach(findInputDialog, reinterpret_cast<LPARAM>(&d));
  if (!d.found || (!offered(d.found, IDCANCEL) && !isBox(d.found))) {
    std::puts("Morvane asks nothing at the moment.");
    return 2;
  }
  std::string names[4];
  int count = 0;
  for (const auto& k : kButtons) {
    HWND b = offered(d.found, k.id);
    if (!b) continue;
    if (k.letter == letter) {
      PostMessageA(d.found, WM_COMMAND, MAKEWPARAM(k.id, BN_CLICKED), reinterpret_cast<LPARAM>(b));
      return 0;
    }
    names[count++] = std::string(1, k.letter) + " (" + k.name + ")";
  }
  std::string list;
  for (int i = 0; i < count; ++i) list += (i == 0 ? "" : i + 1 == count ? " or " : ", ") + names[i];
  std::printf("Type %s, then Enter.\n", list.c_str());
  return 2;
}

// The close box is the title bar's last button, at its right end: as wide as the bar is high.
bool clickCloseBox() {
  HWND main = readyWindow();
  TITLEBARINFO bar = {};
  bar.cbSize = sizeof bar;
  if (!main || !GetTitleBarInfo(main, &bar)) return false;
  RECT box = bar.rcTitleBar;
  box.left = box.right - (box.bottom - box.top);
  return clickAt(box);
}

bool writeBank(const char* path) {
  if (!chunkBufferInit(65535)) return false;
  Bank* bank = bankCreate();
  FileSpec file;
  fileSpecClear(&file);
  fileSpecSetPath(&file, path, nullptr);
  const bool written = bank && bankFileWrite(bank, &file);
  if (bank) bankDestroy(bank);
  chunkBufferFree();
  return written;
}

}  // namespace

int main(int argc, char** argv) {
  _setmode(_fileno(stdout), _O_BINARY);  // lines end in \n alone, as run.sh prints them
  const char* verb = argc > 1 ? argv[1] : "";
  bool done = false;
  if (std::strcmp(verb, "bank") == 0 && argc == 3) {
    done = writeBank(argv[2]);
  } else if (std::strcmp(verb, "command") == 0 && argc == 3) {
    HWND main = readyWindow();
    done = main && send(main, WM_COMMAND, static_cast<WPARAM>(std::atoi(argv[2])), 0);
  } else if (std::strcmp(verb, "ready") == 0 && argc == 2) {
    HWND main = readyWindow();
    done = main && send(main, WM_NULL, 0, 0);
  } else if (std::strcmp(verb, "click") == 0 && argc == 4) {
    HWND main = readyWindow();
    const LPARAM at = MAKELPARAM(std::atoi(argv[2]), std::atoi(argv[3]));
    done = main && send(main, WM_LBUTTONDOWN, MK_LBUTTON, at) && send(main, WM_LBUTTONUP, 0, at);
  } else if (std::strcmp(verb, "press") == 0 && argc == 3) {
    done = press(argv[2][0]);
  } else if (std::strcmp(verb, "closebox") == 0 && argc == 2) {
    done = clickCloseBox();
  } else if (std::strcmp(verb, "answer") == 0 && argc == 3 && argv[2][0] && !argv[2][1]) {
    return answer(static_cast<char>(argv[2][0] | 0x20));  // (either case)
  } else {
    std::fputs(
        "usage: morvane_runinput bank PATH | command ID | click X Y | ready | press y|n|c|o | closebox | answer "
        "y|n|c|o\n",
        stderr);
    return 1;
  }
  if (!done) std::fprintf(stderr, "morvane_runinput %s: not done\n", verb);
  return done ? 0 : 1;
}
