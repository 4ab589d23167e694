// MorvaneClose.exe: the holder of Wine's desktop that run.sh starts once a run, before Morvane (a
// console program beside Morvane.exe; wineDesktop.h says what it does and prints).
//
//   MorvaneClose [--limit SECONDS] --desktop
//     brings up Wine's desktop, says "#desktop ready" and holds it until the Wine server ends; status 6
//     (a line says why) when there is none to hold. --limit: the bring-up's limit in seconds (1 to
//     86400), as whoever waits for the line counts it; else its own.
//   anything else: status 1 (wrong use).
// What run.sh and Morvane say to each other during a close goes over the close's channel
// (closeChannel.h), not through this program.
#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/wineDesktop.h"

namespace {

constexpr int kUsage = 1;

// SECONDS of --limit: 0 when not a whole number from 1 to 86400.
unsigned limitOf(const char* text) {
  char* end = nullptr;
  const unsigned long seconds = std::strtoul(text, &end, 10);
  return *text && !*end && seconds >= 1 && seconds <= 86400 ? static_cast<unsigned>(seconds) : 0;
}

int usage() {
  std::fputs("usage: MorvaneClose [--limit SECONDS] --desktop\n", stderr);
  return kUsage;
}

}  // namespace

int main(int argc, char** argv) {
  _setmode(_fileno(stdout), _O_BINARY);  // lines end in \n alone, as run.sh prints them
  unsigned limitS = 0;
  int at = 1;
  if (at + 1 < argc && std::strcmp(argv[at], "--limit") == 0) {
    limitS = limitOf(argv[at + 1]);
    if (!limitS) return usage();
    at += 2;
  }
  if (at + 1 != argc || std::strcmp(argv[at], "--desktop") != 0) return usage();
  return wineDesktopHold(limitS);
}
