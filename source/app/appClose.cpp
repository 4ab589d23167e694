#include "app/appClose.h"

#include "GPSystemEntry.h"
#include "app/closeDialogs.h"
#include "app/synthApp.h"
#include "preset/bank.h"
#include "preset/bankFile.h"
#include "uia.h"

namespace {

constexpr char kBeginMessageName[] = "Morvane close begins";
constexpr UINT_PTR kBeginTimer = 0x4D43;  // (on the main window) the close looks at the window again
constexpr UINT kBeginLookMs = 100;

enum Lost : unsigned { lostBank = 1, lostNewBank = 2, lostEdits = 4 };

const char* const kPhaseNames[] = {"starting", "idle", "asking", "unasked", "leaving"};

ClosePhase g_phase = closePhaseStarting;
unsigned g_signals = 0;
unsigned g_cancels = 0;      // quit queries refused so far
bool g_started = false;      // the start is done
bool g_up = false;           // window 1 has shown
bool g_inQuery = false;      // the quit query's questions run
unsigned g_unaskedLost = 0;  // what the close without asking under way loses (reckoned as it was taken)
unsigned g_leftLost = 0;     // what the close that left did not save
HWND g_main = nullptr;
WNDPROC g_next = nullptr;  // the main window's procedure before this one
UINT g_begin = 0;          // posted to the main window: the close begins
bool g_posted = false;     // (on its way)

// What a close without asking leaves unsaved.
unsigned losses() {
  SynthApp* app = dynamic_cast<SynthApp*>(uiaApplication());
  if (!app || !app->bank) return 0;
  unsigned lost = 0;
  if (bankDiffersFromFile(app->bank)) lost |= app->bank->file.path[0] ? lostBank : lostNewBank;
  if (app->engine && bankSoundDiffersFromSlot(app->bank, app->engine)) lost |= lostEdits;
  return lost;
}

std::string lostList(unsigned lost) {
  constexpr struct {
    Lost bit;
    const char* name;
  } kNames[] = {{lostBank, "\"bank\""}, {lostNewBank, "\"new-bank\""}, {lostEdits, "\"edits\""}};
  std::string list;
  for (const auto& n : kNames)
    if (lost & n.bit) list += (list.empty() ? "" : ",") + std::string(n.name);
  return "[" + list + "]";
}

const char* flag(bool value) { return value ? "true" : "false"; }

// How a signal or close event was taken.
void said(const char* as, unsigned lost = 0, bool saved = false, bool withDialog = false) {
  std::string members = "\"as\":\"" + std::string(as) + "\",\"signals\":" + std::to_string(g_signals) +
                        ",\"starting\":" + flag(!g_started) + ",\"up\":" + flag(g_up) + ",\"lost\":" + lostList(lost) +
                        ",\"saved\":" + flag(saved) + ",\"dialog\":" + (withDialog ? closeDialogInput() : "null");
  closeChannelReport("signal", members);
}

void post() {
  if (g_posted || !g_main) return;
  if (!g_begin) g_begin = RegisterWindowMessageA(kBeginMessageName);
  g_posted = PostMessageA(g_main, g_begin, 0, 0) != 0;
}

// The close begins (asking, unless it is one without asking): in the main window, once it takes input.
void begin() {
  if (g_phase == closePhaseIdle) g_phase = closePhaseAsking;
  post();
}

// The posted message has come (or the window is looked at again): the close box's command once the window
// takes input; else the dialog holding it closed first, unless it is the user's message box.
void beginNow() {
  g_posted = false;
  KillTimer(g_main, kBeginTimer);
  if ((g_phase != closePhaseAsking && g_phase != closePhaseUnasked) || g_inQuery || !IsWindow(g_main)) return;
  if (IsWindowEnabled(g_main)) {
    SendMessageA(g_main, WM_SYSCOMMAND, SC_CLOSE, 0);
    return;
  }
  if (HWND holder = closeDialogHolding())
    if (g_phase == closePhaseUnasked || !closeDialogIsBox(holder)) closeDialogDismiss(holder);
  SetTimer(g_main, kBeginTimer, kBeginLookMs, nullptr);
}

void goUnasked() {
  g_unaskedLost = losses();  // (first: what the dismissals leave is no longer what the user had)
  g_phase = closePhaseUnasked;
  said("second", g_unaskedLost);
  closeDialogsDismiss(true);
  if (!g_inQuery) post();
}

// ---- the table's rows: how a signal (close false) or a close event is taken in each phase

void takeStarting(bool close) {
  if (close && g_signals) return said("none");
  ++g_signals;
  said(g_signals == 1 ? "first" : g_signals == 2 ? "second" : "third", 0, false, g_signals == 1);
  closeDialogsDismiss(g_signals >= 2);  // (the start's dialogs would hold its end)
}

void takeIdle(bool) {
  g_signals = 1;
  said("first", 0, false, true);
  begin();
}

void takeAsking(bool close) {
  if (close) return said("none");
  ++g_signals;
  if (g_signals == 1)
    said("first", 0, false, true);
  else if (g_signals == 2)
    goUnasked();
  else
    said("third", losses());
}

void takeUnasked(bool close) {
  if (close) return said("none");
  ++g_signals;
  said("third", g_unaskedLost);
}

// (Leaving: a second signal finds nothing left to close without asking, the close having left; a third
// stops it, its settings saved already.)
void takeLeaving(bool close) {
  if (close) return said("none");
  ++g_signals;
  if (g_signals <= 2)
    said("second", g_leftLost);
  else
    said("third", g_leftLost, true);
}

using Row = void (*)(bool close);
constexpr Row kRows[] = {takeStarting, takeIdle, takeAsking, takeUnasked, takeLeaving};  // by ClosePhase

void answer(const CloseEvent& event) {
  std::string choices;
  const bool pressed = closeDialogPress(event.id, event.how, &choices);
  std::string members = "\"id\":" + std::to_string(event.id) + ",\"pressed\":" + flag(pressed) + ",\"choices\":";
  closeJsonString(members, choices);
  closeChannelReport("answer", members);
}

GP_SYSTEM_ENTRY LRESULT CALLBACK beginProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if ((g_begin && message == g_begin) || (message == WM_TIMER && wParam == kBeginTimer)) {
    beginNow();
    return 0;
  }
  if (message == WM_DESTROY && g_phase == closePhaseLeaving) closeChannelLast();  // (its close ran to its end)
  return CallWindowProcA(g_next, window, message, wParam, lParam);
}

}  // namespace

void appCloseTake(const CloseEvent& event) {
  if (event.verb == closeVerbAnswer)
    answer(event);
  else
    kRows[g_phase](event.verb == closeVerbClose);
}

std::string appCloseWelcome() {
  return "\"pid\":" + std::to_string(GetCurrentProcessId()) + ",\"phase\":\"" + kPhaseNames[g_phase] +
         "\",\"signals\":" + std::to_string(g_signals) + ",\"up\":" + flag(g_up) + ",\"dialogs\":" + closeDialogsList();
}

void appCloseMoment(unsigned moment) {
  closeChannelPass();
  closeChannelReport("moment", "\"moment\":" + std::to_string(moment));
}

void appCloseWindowUp() {
  if (g_up) return;
  g_up = true;
  closeChannelReport("up", "");
}

void appCloseStartDone() {
  g_started = true;
  closeChannelReport("started", "");
  if (g_phase != closePhaseStarting) return;  // (a close begun in the window meanwhile)
  g_phase = closePhaseIdle;
  if (g_signals >= 2) {
    g_unaskedLost = 0;  // (nothing was the user's yet)
    g_phase = closePhaseUnasked;
    post();
  } else if (g_signals == 1) {
    begin();
  }
}

void appCloseWatch(HWND main) {
  if (!main || g_main == main) return;
  g_next = reinterpret_cast<WNDPROC>(SetWindowLongPtrA(main, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(beginProc)));
  g_main = g_next ? main : nullptr;
  if (!g_begin) g_begin = RegisterWindowMessageA(kBeginMessageName);
}

void appCloseQueryBegins() {
  g_inQuery = true;
  if (g_phase != closePhaseUnasked) g_phase = closePhaseAsking;
}

bool appCloseAsksNothing() { return g_phase == closePhaseUnasked; }

void appCloseQueryEnded(bool leaving) {
  g_inQuery = false;
  if (leaving) {
    g_leftLost = g_phase == closePhaseUnasked ? g_unaskedLost : 0;
    g_phase = closePhaseLeaving;
    closeChannelReport("leaving", "\"lost\":" + lostList(g_leftLost));
    return;
  }
  ++g_cancels;
  g_phase = g_started ? closePhaseIdle : closePhaseStarting;
  g_signals = 0;
  g_unaskedLost = 0;
  closeChannelReport("cancelled", "\"cancels\":" + std::to_string(g_cancels));
}

void appCloseQueryAnswered() {
  g_inQuery = false;
  g_phase = g_started ? closePhaseIdle : closePhaseStarting;
  g_signals = 0;
  g_unaskedLost = 0;
}

bool appCloseQueryRuns() { return g_inQuery; }

void appCloseDialogShown(HWND dialog) {
  if (g_phase == closePhaseUnasked)
    closeDialogDismiss(dialog);
  else if (g_phase == closePhaseStarting && g_signals && (g_signals >= 2 || !closeDialogIsBox(dialog)))
    closeDialogDismiss(dialog);
}

ClosePhase appClosePhase() { return g_phase; }
unsigned appCloseSignals() { return g_signals; }
unsigned appCloseCancels() { return g_cancels; }

void appCloseReset() {
  if (g_main && g_next) SetWindowLongPtrA(g_main, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_next));
  g_phase = closePhaseStarting;
  g_signals = g_cancels = g_unaskedLost = g_leftLost = 0;
  g_started = g_up = g_inQuery = g_posted = false;
  g_main = nullptr;
  g_next = nullptr;
}
