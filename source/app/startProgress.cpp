/*
 * Makes this process's start mark at the first call and writes a rising count of moments into it.
 * startProgressEnd adds the done bit to the last count: for example, 21 moments become 0x80000015.
 */
#include "app/startProgress.h"

#include "app/processMark.h"

namespace {

bool g_made = false;              // this process's mark is made
volatile LONG* g_held = nullptr;  // its value, mapped for writing
LONG g_moments = 0;

bool ensureMark() {
  if (!g_made) g_made = processMarkMake(startProgressFormat, &g_held);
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
  unsigned value = 0;
  return processMarkRead(startProgressFormat, pid, 0, &value) ? value : 0;
}
