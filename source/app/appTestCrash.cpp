#include "app/appTestCrash.h"
#include "GPSystemEntry.h"

#include <windows.h>

#include <cstring>

#include "app/testSeam.h"

namespace {

constexpr char kCrashVariable[] = "MORVANE_TEST_CRASH_AT";
char g_crashAt[16] = {};
bool g_crashAtRead = false;

GP_SYSTEM_ENTRY DWORD WINAPI faultThread(void*) {
  void (*volatile fault)() = nullptr;  // (volatile: the call is made, never left out)
  fault();
  return 0;
}

}  // namespace

void appTestCrashAt(const char* moment) {
  if (!g_crashAtRead) {
    g_crashAtRead = true;
    appTestSeam(kCrashVariable, g_crashAt, sizeof g_crashAt);
  }
  if (!moment || std::strcmp(g_crashAt, moment) != 0) return;
  // The fault is made on a thread of its own, and the asking thread waits for it: an exception that
  // leaves a window's message handling (a close's quit query runs there) is ignored by Wine, as by 64-bit
  // Windows, and the program would run on instead of crashing.
  HANDLE thread = CreateThread(nullptr, 0, faultThread, nullptr, 0, nullptr);
  if (thread) WaitForSingleObject(thread, INFINITE);
}
