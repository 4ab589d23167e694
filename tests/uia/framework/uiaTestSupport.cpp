/*
 * Starts the libraries once, runs a test body inside a module's init with a RecordingApplication
 * attached, and pumps this thread's Win32 messages. runInApplication stores the body and loop flag
 * in globals that TestModule::init reads, and init hands the loop flag back as its result.
 * RecordingApplication logs each event code, can answer commands or refuse quit requests, and
 * otherwise defers to the base handler.
 */
#include "uiaTestSupport.h"

#include "GPInit.h"
#include "support/timeFactor.h"

namespace {

std::function<void(RecordingApplication&)> g_body;
bool g_loop = false;

class TestModule : public UiaModule {
 public:
  bool init() override {
    RecordingApplication* application = new RecordingApplication;
    if (!attachApplication(application)) return false;
    if (g_body) g_body(*application);
    return g_loop;
  }
  void exit(bool) override { deleteApplication(); }
};

}  // namespace

void startLibraries() {
  static bool started = false;
  if (started) return;
  started = true;
  // The module first: the window classes are named after its instance.
  static TestModule module;
  uiaSetInstance(GetModuleHandleA(nullptr));
  gpInit(GP_VERSION, GP_BUILD);
  uiaInit(UIA_VERSION, UIA_BUILD);
}

bool RecordingApplication::handleEvent(int32_t code, void* data) {
  codes.push_back(code);
  if (code == UIA_EVENT_KEY_DOWN || code == UIA_EVENT_KEY_UP) keys.push_back(*static_cast<uint32_t*>(data));
  if (code == UIA_EVENT_COMMAND) {
    commands.push_back(static_cast<UiaCommandEvent*>(data)->id);
    if (handleCommands) return true;
  }
  // With refuseQuit at 2, the first two quit requests get allow set to 0; the third reaches the
  // base handler.
  if (code == UIA_EVENT_MAY_QUIT && refuseQuit > 0) {
    --refuseQuit;
    static_cast<UiaAllowEvent*>(data)->allow = 0;
    return true;
  }
  return UiaApplication::handleEvent(code, data);
}

void runInApplication(const std::function<void(RecordingApplication&)>& body, bool loop) {
  startLibraries();
  g_body = body;
  g_loop = loop;
  uiaRun();
  // The body is cleared so its captures are not held after the run.
  g_body = nullptr;
}

void pumpMessages(int ms) {
  const DWORD start = GetTickCount();
  do {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageA(&message);
    }
    // Unsigned tick subtraction stays correct across a GetTickCount wraparound; checking after
    // draining means even ms of 0 dispatches once.
    if (GetTickCount() - start >= static_cast<DWORD>(ms)) break;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
  } while (true);
}

bool pumpUntil(const std::function<bool()>& done, int ms) {
  const DWORD start = GetTickCount(), limit = testScaledMs(static_cast<DWORD>(ms));
  while (!done()) {
    // done() is asked once more so a condition met at the deadline still counts.
    if (GetTickCount() - start >= limit) return done();
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageA(&message);
    }
    if (done()) return true;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
  }
  return true;
}
