// Keeps Wine's desktop process alive for a whole test run: one hidden window pumping messages.
// Writes the file named by its argument once the window exists.
//
// The desktop is brought up first as Morvane brings it up (wineDesktop.h): this is the first program of
// a test lane's Wine server, and a window made while that server's desktop process is slow to start
// (a busy machine) would have Wine wait its own 10 s, then make a desktop of its own that takes no
// window from any test program until the server ends.
#include <windows.h>

#include <cstdio>

#include "app/wineDesktop.h"

int main(int argc, char** argv) {
  char why[320];
  if (!wineDesktopBringUp(why, sizeof why)) {
    std::fprintf(stderr, "keepalive: Wine's desktop did not come up: %s.\n", why);
    return 1;
  }
  HWND w = CreateWindowExA(0, "STATIC", "morvane-keepalive", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  if (!w) return 1;
  if (argc > 1) {
    if (FILE* f = std::fopen(argv[1], "w")) std::fclose(f);
  }
  MSG m;
  while (GetMessageA(&m, nullptr, 0, 0) > 0) DispatchMessageA(&m);
  return 0;
}
