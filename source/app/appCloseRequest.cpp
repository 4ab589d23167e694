// Closes asked for from outside the window. A request starts what the close box starts (the quit query
// with its questions); the state tells the requester whether Morvane asks, was answered Cancel, or
// leaves. The quit query sets it, whichever door began it (the close box, File > Exit, a request), so
// each request is decided here, from the question's own state, in the order Morvane takes the user's
// input and the requests:
//
//   state      set by                                 Ask                         Unasked
//   Idle       the start                              the close begins (posted)   taken: the close begins, and
//                                                                                 its quit query asks nothing
//   Asked      the quit query, as it starts asking    nothing more                taken: the requester closes
//                                                                                 the questions, and the quit
//                                                                                 query leaves; not while the
//                                                                                 user's input waits (below)
//   Cancelled  the quit query refused (Cancel, or a   forgotten: Idle, and the    refused while the requester's
//              save that failed): one Cancel more     close begins                user was not told this Cancel
//                                                                                 (its count of them is not
//                                                                                 Morvane's); once told, the
//                                                                                 Cancel is forgotten: as Idle
//   Leaving    the quit query left (settings saved)   nothing                     nothing
//
// Query and Losses change no state; Query says too whether the user's input waits in the queue (a
// question is not told meanwhile: that input may answer it).
//
// Each Cancel is counted: every answer carries the count, and so does a mark of its own that needs no
// request (closeCancelMark.h: run.sh's watch reads it at each look while no close of its is under way).
// Every request carries the count of Cancels its requester's user was told of (run.sh says each as it
// reads it): a Cancel refuses only closes without asking asked before the user was told of it, whatever
// Morvane was asked meanwhile, so that a close begun after the terminal said it is the close's own.
//
// A close without asking is not taken while a click, a key or a posted message waits in the queue
// (closeInputWaits): the system hands a sent request over before queued input, so the user's answer to
// the open question may be there, given first; the requester asks again once it is taken. Every request
// carries the tick count until which its sender waits (lParam): one taken later, whose answer nobody
// reads, is answered 0 and does nothing.
//
// A test's seam (app/testSeam.h): MORVANE_TEST_CLOSE_TRACE=FILE (a Windows path) has every request noted
// in FILE as it is taken ("request KIND SAID late" for one taken after its sender gave up, else
// "request KIND SAID"), so that a test sees that Morvane received a request, and when.
//
// The close begins with a message of its own, posted to the main window: the close box's command itself
// would be dropped by the system if a dialog took the window before it was handled (a window that takes
// no input ignores it), and nothing would ask again. When the posted message finds the window taking no
// input, the state stays idle and the requester asks again once it does. While Morvane starts (from its
// main window's creation until its start is done, the start-up splash included) no close begins and
// every answer says so: the requester asks again once the start is done (a requester stopped meanwhile,
// by a second Ctrl+C, leaves no close behind that would end Morvane before the next one has said what it
// does).
#include "app/appCloseRequest.h"
#include "GPSystemEntry.h"

#include "app/closeCancelMark.h"
#include "app/closeLeavingMark.h"
#include "app/closeRequest.h"
#include "app/synthApp.h"
#include "app/testSeam.h"
#include "preset/bank.h"
#include "preset/bankFile.h"
#include "uia.h"

#include <cstdio>

namespace {

constexpr char kBeginMessageName[] = "Morvane close begins";

UINT g_message = 0;
UINT g_begin = 0;          // posted to the main window: the close begins
WNDPROC g_next = nullptr;  // the main window's procedure before this one
HWND g_watched = nullptr;
unsigned g_state = closeStateIdle;
bool g_asksNothing = false;
unsigned g_cancels = 0;  // the quit queries refused so far
bool g_started = false;  // the start is done
bool g_posted = false;   // the close's message is on its way

// What a close without asking leaves unsaved.
unsigned losses() {
  SynthApp* app = dynamic_cast<SynthApp*>(uiaApplication());
  if (!app || !app->bank) return 0;
  unsigned lost = 0;
  if (bankDiffersFromFile(app->bank)) lost |= app->bank->file.path[0] ? closeLosesBank : closeLosesNewBank;
  if (app->engine && bankSoundDiffersFromSlot(app->bank, app->engine)) lost |= closeLosesEdits;
  return lost;
}

// Whether the user's input waits in this thread's queue: a click or a key not yet taken, or a message
// posted to a window (a button pressed for the user, as a typed answer is).
bool inputWaits() { return HIWORD(GetQueueStatus(QS_KEY | QS_MOUSEBUTTON | QS_POSTMESSAGE)) != 0; }

bool late(DWORD deadline) { return static_cast<LONG>(GetTickCount() - deadline) >= 0; }

// The test's trace of the requests taken (MORVANE_TEST_CLOSE_TRACE), when its seam is set (lines end in
// \n alone).
void trace(unsigned request, unsigned said, bool isLate) {
  char path[MAX_PATH] = {};
  if (!appTestSeam("MORVANE_TEST_CLOSE_TRACE", path, sizeof path)) return;
  if (FILE* file = std::fopen(path, "ab")) {
    std::fprintf(file, "request %u %u%s\n", request, said, isLate ? " late" : "");
    std::fclose(file);
  }
}

void postBegin(HWND main) {
  if (g_posted || !main) return;
  if (!g_begin) g_begin = RegisterWindowMessageA(kBeginMessageName);
  g_posted = PostMessageA(main, g_begin, 0, 0) != 0;
}

// The posted message has come: the close begins as the close box's does, unless a dialog took the
// window meanwhile (or a close is under way already).
void begin(HWND main) {
  g_posted = false;
  if (g_state == closeStateIdle && IsWindowEnabled(main)) SendMessageA(main, WM_SYSCOMMAND, SC_CLOSE, 0);
}

GP_SYSTEM_ENTRY LRESULT CALLBACK requestProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (g_message && message == g_message)
    return static_cast<LRESULT>(
        appCloseRequestAnswer(window, static_cast<unsigned>(wParam), static_cast<DWORD>(lParam)));
  if (g_begin && message == g_begin) {
    begin(window);
    return 0;
  }
  return CallWindowProcA(g_next, window, message, wParam, lParam);
}

}  // namespace

void appWatchCloseRequests(HWND main) {
  if (!main || g_watched == main) return;
  g_message = RegisterWindowMessageA(closeRequestName);
  g_next = reinterpret_cast<WNDPROC>(SetWindowLongPtrA(main, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(requestProc)));
  g_watched = g_next ? main : nullptr;
}

unsigned appCloseRequestAnswer(HWND main, unsigned wParam, DWORD deadline) {
  const unsigned request = wParam & closeRequestKindMask;
  const unsigned said = wParam >> closeRequestSaidShift & closeCancelsMask;
  const bool lists = request == closeRequestUnasked || request == closeRequestLosses;
  const unsigned lost = lists ? losses() : 0;  // (reckoned first: it takes a while)
  const bool isLate = late(deadline);
  trace(request, said, isLate);
  if (isLate) return 0;
  const unsigned starting = g_started ? 0u : static_cast<unsigned>(closeStarting);
  const unsigned cancels = (g_cancels & closeCancelsMask) << closeAnswerCancelsShift;
  if (request == closeRequestUnasked && g_state == closeStateCancelled && said == (g_cancels & closeCancelsMask))
    g_state = closeStateIdle;  // (a Cancel the user was told of refuses nothing more)
  if (request == closeRequestUnasked && g_state != closeStateCancelled) {  // (refused while not told)
    if (!g_asksNothing && g_state == closeStateAsked && inputWaits())
      return closeAnswerKnown | g_state | starting | closeInputWaits | cancels;
    g_asksNothing = true;
  }
  if (request == closeRequestAsk && g_state == closeStateCancelled) g_state = closeStateIdle;
  const bool closing = request == closeRequestAsk || request == closeRequestUnasked;
  // During the start, and while a dialog holds the window (a question not of the close), no close
  // begins: the requester asks again once the start is done and the window takes input.
  if (closing && g_started && g_state == closeStateIdle && IsWindowEnabled(main)) postBegin(main);
  const unsigned waits = request == closeRequestQuery && inputWaits() ? static_cast<unsigned>(closeInputWaits) : 0u;
  return closeAnswerKnown | g_state | starting | lost | waits | cancels;
}

void appCloseStartDone() { g_started = true; }

void appCloseQueryBegins() { g_state = closeStateAsked; }

bool appCloseAsksNothing() { return g_asksNothing; }

void appCloseQueryEnded(bool leaving) {
  if (!leaving) closeCancelMarkWrite(++g_cancels);
  g_state = leaving ? closeStateLeaving : closeStateCancelled;
  if (leaving) closeLeavingMarkWrite(closeAnswerKnown | closeStateLeaving | losses());
}

void appCloseQueryAnswered() { g_state = closeStateIdle; }
