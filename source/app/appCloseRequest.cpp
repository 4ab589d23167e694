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
//   Cancelled  the quit query refused (Cancel, or a   forgotten: Idle, and the    refused: the Cancel is kept
//              save that failed)                      close begins                until a close is asked again
//   Leaving    the quit query left (settings saved)   nothing                     nothing
//
// A close without asking is not taken while a click, a key or a posted message waits in the queue
// (closeInputWaits): the system hands a sent request over before queued input, so the user's answer to
// the open question may be there, given first; the requester asks again once it is taken. Every request
// carries the tick count until which its sender waits (lParam): one taken later, whose answer nobody
// reads, is answered 0 and does nothing. Query and Losses change no state.
//
// A Cancel refuses only the close it answered: the watch (Watch, asked while no close of run.sh's is
// under way) forgets it, so that a close begun later is taken. Each Cancel is told once: the watch is
// answered it only when no request was answered it before (a close begun in the window has no other).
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

#include "app/closeLeavingMark.h"
#include "app/closeRequest.h"
#include "app/synthApp.h"
#include "preset/bank.h"
#include "preset/bankFile.h"
#include "uia.h"

namespace {

constexpr char kBeginMessageName[] = "Morvane close begins";

UINT g_message = 0;
UINT g_begin = 0;          // posted to the main window: the close begins
WNDPROC g_next = nullptr;  // the main window's procedure before this one
HWND g_watched = nullptr;
unsigned g_state = closeStateIdle;
bool g_asksNothing = false;
bool g_cancelTold = false;  // a request was answered the Cancel
bool g_started = false;     // the start is done
bool g_posted = false;      // the close's message is on its way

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

unsigned appCloseRequestAnswer(HWND main, unsigned request, DWORD deadline) {
  const bool lists = request == closeRequestUnasked || request == closeRequestLosses;
  const unsigned lost = lists ? losses() : 0;  // (reckoned first: it takes a while)
  if (late(deadline)) return 0;
  const unsigned starting = g_started ? 0u : static_cast<unsigned>(closeStarting);
  if (request == closeRequestWatch && g_state == closeStateCancelled) {
    const unsigned state = g_cancelTold ? closeStateIdle : closeStateCancelled;  // (told once)
    g_state = closeStateIdle;
    g_cancelTold = true;
    return closeAnswerKnown | state | starting;
  }
  if (request == closeRequestUnasked && g_state != closeStateCancelled) {  // (refused once cancelled)
    if (!g_asksNothing && g_state == closeStateAsked && inputWaits())
      return closeAnswerKnown | g_state | starting | closeInputWaits;
    g_asksNothing = true;
  }
  if (request == closeRequestAsk && g_state == closeStateCancelled) g_state = closeStateIdle;
  const bool closing = request == closeRequestAsk || request == closeRequestUnasked;
  // During the start, and while a dialog holds the window (a question not of the close), no close
  // begins: the requester asks again once the start is done and the window takes input.
  if (closing && g_started && g_state == closeStateIdle && IsWindowEnabled(main)) postBegin(main);
  g_cancelTold = g_cancelTold || g_state == closeStateCancelled;
  return closeAnswerKnown | g_state | starting | lost;
}

void appCloseStartDone() { g_started = true; }

void appCloseQueryBegins() { g_state = closeStateAsked; }

bool appCloseAsksNothing() { return g_asksNothing; }

void appCloseQueryEnded(bool leaving) {
  g_state = leaving ? closeStateLeaving : closeStateCancelled;
  g_cancelTold = false;
  if (leaving) closeLeavingMarkWrite(closeAnswerKnown | closeStateLeaving | losses());
}

void appCloseQueryAnswered() { g_state = closeStateIdle; }
