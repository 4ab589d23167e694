#include "app/startProgress.h"

#include <cstdio>

namespace {

HANDLE g_mark = nullptr;          // this process's mark, kept until it ends
volatile LONG* g_held = nullptr;  // its value, mapped for writing
LONG g_moments = 0;

void markName(DWORD pid, char (&name)[64]) {
  std::snprintf(name, sizeof name, startProgressFormat, static_cast<unsigned long>(pid));
}

bool ensureMark() {
  if (g_held) return true;
  char name[64];
  markName(GetCurrentProcessId(), name);
  if (!g_mark) g_mark = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(LONG), name);
  if (!g_mark) return false;
  g_held = static_cast<volatile LONG*>(MapViewOfFile(g_mark, FILE_MAP_WRITE, 0, 0, sizeof(LONG)));
  return g_held != nullptr;
}

}  // namespace

bool startProgressPass() {
  if (!ensureMark()) return false;
  InterlockedExchange(g_held, ++g_moments);
  return true;
}

void startProgressEnd() {
  if (ensureMark())
    InterlockedExchange(g_held, static_cast<LONG>(static_cast<unsigned>(g_moments) | startProgressDone));
}

unsigned startProgressRead(DWORD pid) {
  if (!pid) return 0;
  char name[64];
  markName(pid, name);
  HANDLE mark = OpenFileMappingA(FILE_MAP_READ, FALSE, name);
  if (!mark) return 0;
  unsigned value = 0;
  if (const auto* held = static_cast<const volatile LONG*>(MapViewOfFile(mark, FILE_MAP_READ, 0, 0, sizeof(LONG)))) {
    value = static_cast<unsigned>(*held);
    UnmapViewOfFile(const_cast<LONG*>(held));
  }
  CloseHandle(mark);
  return value;
}
