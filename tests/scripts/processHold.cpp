// morvane_processhold.exe: keeps a handle on the first process of this Wine server with a given file
// name, so that a process killed meanwhile can still be opened by its number, as when another program
// of the session holds it. The slow start test (slowStart_test.sh) holds Wine's desktop process so while
// it is killed once it has made the desktop.
//   morvane_processhold FILE SECONDS   waits up to SECONDS for the process, says "#holding PID" once it
//                                      holds it, then holds it for SECONDS
// Exit 0 after the hold; 1 when no such process came in time (said on stderr); 2: wrong use.
#include <windows.h>

#include <cstdio>
#include <cstdlib>

#include "app/morvaneFinder.h"

namespace {

constexpr DWORD kPauseMs = 10;

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 || std::atoi(argv[2]) <= 0) {
    std::fprintf(stderr, "usage: morvane_processhold FILE SECONDS\n");
    return 2;
  }
  const DWORD waitMs = static_cast<DWORD>(std::atoi(argv[2])) * 1000;
  const ULONGLONG deadline = GetTickCount64() + waitMs;
  HANDLE held = nullptr;
  DWORD pid = 0;
  while (!held) {
    pid = processFindByFile(argv[1]);
    if (pid) held = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION, FALSE, pid);
    if (held) break;
    if (GetTickCount64() >= deadline) {
      std::fprintf(stderr, "no process %s came in %s s\n", argv[1], argv[2]);
      return 1;
    }
    Sleep(kPauseMs);
  }
  std::printf("#holding %lu\n", static_cast<unsigned long>(pid));
  std::fflush(stdout);
  Sleep(waitMs);
  CloseHandle(held);
  return 0;
}
