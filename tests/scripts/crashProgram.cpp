// morvane_crashprogram.exe: a program that crashes when asked, as a fault of a program's own would (a
// call through a null function pointer), so that crashEnds_test.sh sees what a crash of a test program
// does under Wine: how soon it ends, its status, and what the failed-tests summary says of it.
//   morvane_crashprogram crash   says so on its output, then crashes
//   morvane_crashprogram         says that it was not asked to, and ends with status 0
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  if (argc < 2 || std::strcmp(argv[1], "crash") != 0) {
    std::puts("morvane_crashprogram: not asked to crash");
    return 0;
  }
  std::puts("morvane_crashprogram: crashing now");
  std::fflush(stdout);
  void (*volatile fault)() = nullptr;  // (volatile: the call is made, never left out)
  fault();
  return 0;
}
