#include "app/closeLeavingMark.h"

#include "app/closeRequest.h"
#include "app/processMark.h"

namespace {

bool g_made = false;  // this process's mark is made (it keeps its first answer)

}  // namespace

bool closeLeavingMarkWrite(unsigned answer) {
  if (g_made) return true;
  volatile LONG* view = nullptr;
  g_made = processMarkMake(closeLeavingFormat, &view);
  if (view) InterlockedExchange(view, static_cast<LONG>(answer));
  return g_made;
}

unsigned closeLeavingMarkRead(DWORD pid) {
  // A mark whose answer cannot be read still says that Morvane leaves.
  unsigned answer = 0;
  return processMarkRead(closeLeavingFormat, pid, closeAnswerKnown | closeStateLeaving, &answer) ? answer : 0;
}

const volatile LONG* closeLeavingMarkHold(DWORD pid) { return processMarkHold(closeLeavingFormat, pid); }
