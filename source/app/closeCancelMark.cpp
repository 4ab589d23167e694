#include "app/closeCancelMark.h"

#include "app/processMark.h"

namespace {

bool g_made = false;              // this process's mark is made
volatile LONG* g_held = nullptr;  // its value, mapped for writing

}  // namespace

bool closeCancelMarkWrite(unsigned cancels) {
  if (!g_made) g_made = processMarkMake(closeCancelFormat, &g_held);
  if (g_held) InterlockedExchange(g_held, static_cast<LONG>(cancels));
  return g_made;
}

const volatile LONG* closeCancelMarkHold(DWORD pid) { return processMarkHold(closeCancelFormat, pid); }
