// The program's entry: the one module object, and WinMain handing the instance to the framework,
// which runs module init, the message loop and module exit.
#include <windows.h>

#include <cstdio>

#include "GPSystemEntry.h"
#include "UIAModule.h"
#include "app/appStartReport.h"
#include "app/synthApp.h"

namespace {
SynthAppModule g_module;
// The status of a run whose message loop ended on a failure, not at its close's quit: its close never
// ran, and whoever started the program must not take it for a close. (What made the wait fail is not
// known here: the line names what can.)
constexpr int kLoopFailedStatus = 2;
}  // namespace

GP_SYSTEM_ENTRY int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  uiaSetInstance(instance);
  uiaRun();
  // A start that failed ends with status 1: its message may have had no window to show in (no
  // display), and whoever started the program can still tell; its step said which on the error output
  // (a line here should none have).
  const UiaModule* module = uiaModule();
  if (module && module->initResult()) {
    if (!module->loopFailure()) return 0;
    char line[256];
    std::snprintf(line, sizeof line,
                  "%s ended without its close: the wait for its next message failed (GetMessage, error %lu); "
                  "under Wine a SEGV sent to its process from outside, for one, can make it fail so.",
                  appProgramName, static_cast<unsigned long>(module->loopFailure()));
    appErrorLine(line);
    return kLoopFailedStatus;
  }
  appStartFailed("its start failed");
  return 1;
}
