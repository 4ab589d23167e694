// MorvaneClose.exe: run.sh's way to close a running Morvane at Ctrl+C or TERM, and to say what happens.
// Each run is one step; run.sh shows what it writes and acts on its status, which counts only with its
// last line "#answer NAME" (a status without it is no answer: a crash, a kill).
//
//   form (after the common options)      status: #answer       what the step does
//   [--answered WINDOW] [VIEW]            0 ended               asks Morvane to close as its close box does
//                                         2 asks                (the close request, closeRequest.h) and waits;
//                                         3 cancelled           2: one line says what it asks and how it is
//                                         4 no-progress         answered, "#told WINDOW" names its window;
//                                         5 leaving-slow        --answered: WINDOW was told, its answer waited for
//   --unasked                             0, 3, 4, 5            closes without asking (the second Ctrl+C)
//   --watch [--answered WINDOW] [VIEW]    0 ended, 2 asks,      beside Morvane while no close is under way:
//                                         3 cancelled           tells each message box it shows, as it comes,
//                                                               each window of a close begun in the window
//                                                               (Save As), and a Cancel not told yet
//   --stopping                            0 ended               one line: what stopping it at once loses
//   --answer y|n|c|o                      0; 2 (a line)         presses that button of the question shown
//   --desktop                             6 (a line): none      brings up Wine's desktop, "#desktop ready", and
//                                                               holds it until the Wine server ends
//                                                               (--limit: the bring-up's limit, else its own)
//   anything else                         1                     (wrong use)
//
//   Morvane (its answers, its marks)   the asking step                        the step --unasked
//   starting (window 1 not yet up)     one line: it closes once started;      one line: closes without asking
//                                      a message box told (the start waits    once started; each message box
//                                      for it); other dialogs closed as their closed as its Cancel does (No, OK
//                                      close boxes do (the splash, Audio      where it has none): nothing is
//                                      Setup)                                 the user's yet
//   no close under way                 asks (Ask; again once the window       Unasked
//                                      takes input after a dialog of its own)
//   its quit query asks (a question,   tells it: 2                            says what is lost, then closes
//   Save As), whichever door began it                                         each question with Cancel (No
//                                                                             where it has none), each dialog;
//                                                                             while input waits in Morvane's
//                                                                             queue, asks again at its next look
//   answered Cancel                    3 (the user's answer, said at once:    3 while the Cancel was not told
//                                      the step waiting for it looks every    (Morvane refuses); one told is
//                                      50 ms and reads the state alone)       forgotten: as no close under way
//   leaving (settings saved)           waits for its end: 0; 5 after the      0 or 5, nothing lost said (the
//                                      limit (alone: a line that it gives up) user's answer); 0 after a request
//                                                                             it had no answer to, Morvane not
//                                                                             leaving (its mark held): what may
//                                                                             be lost
//   no end nor moment of its start     4 (--supervised: "#lost LIST" first;   4
//   for the limit                      alone: a line that this close gives up)
//
//   option              meaning
//   --limit SECONDS     the 40 s a start or a close may pass without progress (run.sh: 40 times the factor)
//   --counted SECONDS   of them the close's earlier steps counted, from the start's progress mark --mark N;
//                       "#progress N" (the count starts again: a moment of the start, its end, the user's
//                       answer) and "#mark N" go to the next step; "#answered": the window told was answered
//   --cancels-said N    the user was told of N of Morvane's Cancels (each answer and its Cancel mark count
//                       them): every request carries N, and a Cancel beyond them is one not told, which a
//                       step says as "#cancel COUNT" as soon as it finds it: with its answer 3, in the same
//                       write as "#answer cancelled"; alone, from the asking step whose first request
//                       forgot it (only with this option); a close without asking is refused only for such
//                       a Cancel
//   --shown             an earlier step saw window 1 up (the first to see it says "#shown"); no start then
//   --launched          Morvane was launched: until Wine has made its process it starts, it has not ended
//   --supervised        run.sh's supervisor acts on the answer (it stops Morvane at 4 and 5): the notes
//                       above are said, and "#lost LIST" ("" nothing, "unknown") in place of giving up
//   VIEW: --unseen DISPLAY (nobody sees the window) --typed (run.sh takes typed answers) --no-ctrl-c-yet (no
//   Ctrl+C started this close: "Ctrl+C", not "Ctrl+C again") --unreached PID (no terminal reaches run.sh:
//   killing PID closes without saving; a step begun before reads it from MORVANE_UNREACHED_FILE)
// A window is told only when it can be told whole, as it is: its words and choices read, and it still
// taking input after they were; and, while Morvane's window is up, Morvane answering that no input of
// the user's waits in its queue (a click there may have answered it already, however long Morvane was
// held or busy). Otherwise it is looked at again.
// The common options may come first in every form; only the close's own waits and the desktop's
// bring-up (--limit) take them. Every request a step sends carries the moment after which Morvane leaves
// it undone (closeRequest.h): a request the step gave up on is never acted on later.
// MORVANE_TEST_CLOSE_CRASH=av|breakpoint|stack (a test's seam, app/testSeam.h): the two closing forms
// crash, with an access violation, a breakpoint or a stack overflow, where they would give their answer
// or wait for the user's. MORVANE_TEST_CLOSE_WAIT_MS=N (another): each request's sender waits N ms for
// its answer (100 to 600000) instead of kAnswerMs, whatever time Morvane is given to act on it, so that
// Wine keeps a request Morvane is to take late that long in its queue.
#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "GPSystemEntry.h"
#include "app/closeCancelMark.h"
#include "app/closeLeavingMark.h"
#include "app/closeRequest.h"
#include "app/morvaneFinder.h"
#include "app/startProgress.h"
#include "app/testSeam.h"
#include "app/wineDesktop.h"

namespace {

// Questions, the file choosers and the framework's dialogs are system dialogs; a message box shows its
// text in a control of its own.
constexpr char kDialogClass[] = "#32770";
constexpr int kBoxTextId = 0xFFFF;
constexpr DWORD kPauseMs = 250;       // between two looks at Morvane
constexpr DWORD kAnswerPauseMs = 50;  // so, once a question told waits for the user: the answer is said at once
constexpr DWORD kStepMs = 40000;      // how long a start or a close may pass without progress, nothing asked
constexpr UINT kAnswerMs = 2000;      // how long Morvane may take to answer one message
constexpr DWORD kActMs = 1500;        // ...and to act on a request: a later one does nothing (kAnswerMs - kActMs
                                      // is left for its answer to come back)
constexpr int kMaxDialogs = 16;

enum Exit { exitEnded = 0, exitUsage = 1, exitAsks = 2, exitCancelled = 3, exitNoProgress = 4, exitLeavingSlow = 5 };

// The buttons a question may have, with the letter typed for each.
struct Choice {
  int id;
  char letter;
  const char* name;
};
constexpr Choice kChoices[] = {{IDYES, 'y', "Yes"}, {IDNO, 'n', "No"}, {IDCANCEL, 'c', "Cancel"}, {IDOK, 'o', "OK"}};

struct Options {
  DWORD limitMs = kStepMs;
  DWORD countedMs = 0;     // how much of limitMs the close's earlier steps counted already
  unsigned mark = 0;       // the start's progress mark they counted last (0: none)
  bool markGiven = false;  // (--mark: a close step came before)
  bool launched = false;   // Morvane was launched: not found yet, its process is still being made
  bool shown = false;      // an earlier step saw its window 1 up
  HWND answered = nullptr;
  bool typed = false;
  bool noCtrlCYet = false;  // no Ctrl+C started this close
  bool watching = false;    // --watch: no close is under way (what Ctrl+C does is not the question's)
  bool supervised = false;  // run.sh's supervisor acts on the answer (it stops Morvane at 4 and 5)
  unsigned said = 0;        // the Cancels the user was told of (--cancels-said)
  bool saidGiven = false;
  std::string unseen;     // the virtual display, when nobody sees it
  std::string unreached;  // the supervisor's process, when no terminal reaches run.sh any more
};

struct Morvane {
  DWORD pid = 0;
  HANDLE process = nullptr;
  HWND main = nullptr;
  HWND dialogs[kMaxDialogs] = {};  // its visible system dialogs; the one taking input first
  int dialogCount = 0;
  unsigned start = 0;      // its start's progress mark at the last look (0: none yet)
  unsigned startSeen = 0;  // the mark its progress was last counted from
  bool up = false;         // its window 1 was seen up (by this step, or by an earlier one: --shown)
  bool baseline = false;   // the first mark read is where the count is, not a moment passed
  bool notes = false;      // the count's notes are said (--supervised: for the close's next step)
  bool looked = false;     // this step has looked for its process
  bool made = false;       // its process was made since this step first looked (not yet counted)
  unsigned said = 0;       // the Cancels the user was told of: every request carries the count
};

GP_SYSTEM_ENTRY BOOL CALLBACK scanWindow(HWND window, LPARAM param) {
  Morvane& m = *reinterpret_cast<Morvane*>(param);
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  if (pid != m.pid) return TRUE;
  char className[64] = {};
  GetClassNameA(window, className, sizeof className);
  if (morvaneIsMainWindow(window)) {
    m.main = window;
  } else if (std::strcmp(className, kDialogClass) == 0 && IsWindowVisible(window) && m.dialogCount < kMaxDialogs) {
    // The dialog taking input (enabled) first; one under a dialog it opened is disabled.
    m.dialogs[m.dialogCount++] = window;
    if (IsWindowEnabled(window)) std::swap(m.dialogs[0], m.dialogs[m.dialogCount - 1]);
  }
  return TRUE;
}

// Finds Morvane (false when it does not run, or has ended) and looks at its windows again.
bool look(Morvane& m) {
  if (!m.process) {
    const bool lookedBefore = m.looked;
    m.looked = true;
    m.pid = morvaneFindProcess();
    if (!m.pid) return false;
    m.process = OpenProcess(SYNCHRONIZE, FALSE, m.pid);
    if (!m.process) return false;
    m.made = lookedBefore;
  }
  if (WaitForSingleObject(m.process, 0) == WAIT_OBJECT_0) return false;
  m.main = nullptr;
  m.dialogCount = 0;
  desktopWindowsEach(scanWindow, reinterpret_cast<LPARAM>(&m));
  m.start = startProgressRead(m.pid);
  return true;
}

void say(const std::string& line);

// Whether its start has passed a moment since this was last asked: a start that does is no start
// that hangs, however long it takes. (A mark that cannot be read, 0, is no moment.) A process made since
// this step first looked (a close asked right after the launch) has passed one in being made, and every
// mark it shows was made since.
bool progressed(Morvane& m) {
  const bool made = m.made;
  m.made = false;
  if (made) m.baseline = false;
  if (!m.start || m.start == m.startSeen) return made;
  m.startSeen = m.start;
  if (!m.baseline) return true;
  m.baseline = false;
  if (m.notes) say("#mark " + std::to_string(m.startSeen));  // (for the close's next step)
  return false;
}

// Morvane as the step first sees it: what the close's earlier steps saw of it (its start's mark they
// counted last, and its window 1 up); for the first step, the mark as it first reads it.
Morvane seenBefore(const Options& o) {
  Morvane m;
  m.startSeen = o.mark;
  m.baseline = !o.markGiven;
  m.up = o.shown;
  m.notes = o.supervised;
  m.said = o.said;
  return m;
}

// Waits `ms`, or less when Morvane ends meanwhile.
void pause(const Morvane& m, DWORD ms = kPauseMs) {
  if (m.process)
    WaitForSingleObject(m.process, ms);
  else
    Sleep(ms);
}

HWND inputDialog(const Morvane& m) { return m.dialogCount && IsWindowEnabled(m.dialogs[0]) ? m.dialogs[0] : nullptr; }

// Morvane's answer to a request (0 when it gave none in time). A request given up on is never acted on
// later: it carries the tick count after which Morvane leaves it undone. It waits its whole time also in
// a Morvane that has taken no messages for a while (no SMTO_ABORTIFHUNG): however long Morvane was busy,
// the request is in its queue beside the user's input when it goes on, and Morvane takes them in order.
// The sender's wait for an answer: kAnswerMs, or the test's seam MORVANE_TEST_CLOSE_WAIT_MS.
UINT answerWaitMs() {
  char text[16] = {};
  if (!appTestSeam("MORVANE_TEST_CLOSE_WAIT_MS", text, sizeof text)) return kAnswerMs;
  const unsigned long ms = std::strtoul(text, nullptr, 10);
  return ms >= 100 && ms <= 600000 ? static_cast<UINT>(ms) : kAnswerMs;
}

unsigned request(const Morvane& m, CloseRequest what) {
  static const UINT message = RegisterWindowMessageA(closeRequestName);
  static const UINT waitMs = answerWaitMs();
  DWORD_PTR answer = 0;
  const LPARAM until = static_cast<LPARAM>(GetTickCount() + kActMs);
  const WPARAM told = closeRequestTold(what, m.said);
  if (!m.main || !SendMessageTimeoutA(m.main, message, told, until, SMTO_NORMAL, waitMs, &answer)) return 0;
  return (answer & closeAnswerKnown) ? static_cast<unsigned>(answer) : 0;
}

// A window's text, on one line: line breaks become spaces, double quotes single ones.
std::string textOf(HWND window) {
  char text[1024] = {};
  DWORD_PTR length = 0;
  SendMessageTimeoutA(window, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, kAnswerMs,
                      &length);
  std::string line;
  for (const char* c = text; *c; ++c) {
    const bool space = *c == '\r' || *c == '\n' || *c == '\t' || *c == ' ';
    if (space && (line.empty() || line.back() == ' ')) continue;
    line += space ? ' ' : *c == '"' ? '\'' : *c;
  }
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line;
}

HWND boxText(HWND dialog) {
  HWND text = GetDlgItem(dialog, kBoxTextId);
  char className[16] = {};
  if (text) GetClassNameA(text, className, sizeof className);
  return lstrcmpiA(className, "Static") == 0 ? text : nullptr;
}

HWND button(HWND dialog, int id) {
  HWND b = GetDlgItem(dialog, id);
  return b && IsWindowVisible(b) && IsWindowEnabled(b) ? b : nullptr;
}

// The choices of a dialog: a message box's buttons; another dialog (a file chooser) is only cancelled.
std::string choices(HWND dialog, bool letters) {
  const bool box = boxText(dialog) != nullptr;
  std::string names[4];
  int count = 0;
  for (const Choice& c : kChoices) {
    if ((!box && c.id != IDCANCEL) || !button(dialog, c.id)) continue;
    names[count++] = letters ? std::string(1, c.letter) + " (" + c.name + ")" : c.name;
  }
  std::string list;
  for (int i = 0; i < count; ++i) list += (i == 0 ? "" : i + 1 == count ? " or " : ", ") + names[i];
  return list;
}

void say(const std::string& line) {
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

// The supervisor to kill once no terminal reaches run.sh: --unreached PID, or, for a step begun while
// run.sh still ran, the number its supervisor writes into the file MORVANE_UNREACHED_FILE names (a
// Windows path) when run.sh's terminal has gone since. Empty while a terminal reaches it.
std::string unreachedSupervisor(const Options& o) {
  if (!o.unreached.empty()) return o.unreached;
  char path[MAX_PATH + 1] = {};
  const DWORD length = GetEnvironmentVariableA("MORVANE_UNREACHED_FILE", path, sizeof path);
  if (length == 0 || length >= sizeof path) return "";
  std::string pid;
  if (FILE* file = std::fopen(path, "r")) {
    for (int c; (c = std::fgetc(file)) != EOF && c >= '0' && c <= '9';) pid += static_cast<char>(c);
    std::fclose(file);
  }
  return pid;
}

// One line: what Morvane asks and how it is answered: in its window, or, on the virtual display, typed
// here or through a VNC viewer. While a close is under way it says too what closes Morvane without
// saving: Ctrl+C (again) in run.sh's terminal, or, once no terminal reaches it, a kill of the supervisor.
// Empty when the dialog's words or its choices read empty (a window that did not answer, or is closing).
std::string questionLine(HWND dialog, const Options& o) {
  const bool box = boxText(dialog) != nullptr;
  const std::string words = textOf(box ? boxText(dialog) : dialog);
  const std::string typed = choices(dialog, true);
  if (words.empty() || typed.empty()) return "";
  std::string line;
  if (box) {
    const bool question = button(dialog, IDYES) || button(dialog, IDNO) || button(dialog, IDCANCEL);
    line = std::string(question ? "Morvane asks: \"" : "Morvane says: \"") + words + "\"";
  } else {
    line = "Morvane shows its \"" + words + "\" window.";
  }
  const std::string unreached = o.watching ? "" : unreachedSupervisor(o);
  const std::string again = o.noCtrlCYet ? "" : " again";
  std::string noSave = o.watching ? "." : "; Ctrl+C" + again + " closes Morvane without saving.";
  if (!unreached.empty())  // (nothing typed nor pressed in run.sh's terminal reaches it: only a TERM)
    noSave = "; no terminal reaches ./run.sh any more: to close Morvane without saving, kill " + unreached + ".";
  if (o.unseen.empty())
    line +=
        (box ? " Answer it in Morvane's window (" + choices(dialog, false) + ")" : " Finish it in Morvane's window") +
        noSave;
  else if (o.typed && unreached.empty())
    line += " Its window is on the virtual display " + o.unseen + ", which nobody sees: type " + typed +
            " and Enter to answer here" +
            (o.watching ? "." : ", or press Ctrl+C" + again + " to close Morvane without saving.");
  else
    line += " Its window is on the virtual display " + o.unseen + ", which nobody sees but a VNC viewer on " +
            o.unseen + noSave;
  return line;
}

// Tells the dialog (its line, then "#told WINDOW") when it can be told whole, as it is: false, telling
// nothing, while the user's input waits in Morvane's queue (or Morvane's window, up, does not answer), or
// when its words are empty or it no longer takes input once they were read. It is looked at again.
bool tellNow(HWND dialog, const Morvane& m, const Options& o) {
  if (m.main) {
    const unsigned state = request(m, closeRequestQuery);
    if (!state || (state & closeInputWaits)) return false;
  }
  const std::string line = questionLine(dialog, o);
  if (line.empty() || !IsWindow(dialog) || !IsWindowVisible(dialog) || !IsWindowEnabled(dialog)) return false;
  say(line);
  char window[32];
  std::snprintf(window, sizeof window, "#told 0x%llx",
                static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(dialog)));
  say(window);
  return true;
}

// Closes a dialog as its Cancel does: a message box by its Cancel (No, OK where it has none), another
// dialog as its close box does.
void dismiss(HWND dialog) {
  if (boxText(dialog)) {
    for (int id : {IDCANCEL, IDNO, IDOK}) {
      if (HWND b = button(dialog, id)) {
        PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(b));
        return;
      }
    }
  }
  PostMessageA(dialog, WM_CLOSE, 0, 0);
}

bool elapsed(DWORD since, DWORD ms) { return GetTickCount() - since >= ms; }

// Morvane's answer of the moment its close left, its settings saved (its main window may be gone
// already); 0 while it has not left.
unsigned leftAnswer(const Morvane& m) { return closeLeavingMarkRead(m.pid); }

int noProgress(const Morvane& m) { return leftAnswer(m) ? exitLeavingSlow : exitNoProgress; }

// What an answer says is unsaved: "" or a list ("...; ...").
std::string lossList(unsigned answer) {
  std::string lost;
  if (answer & closeLosesNewBank) lost = "its bank, which was never saved to a file";
  if (answer & closeLosesBank) lost = "the changes to its bank since it was last saved";
  if (answer & closeLosesEdits)
    lost += std::string(lost.empty() ? "" : "; ") + "the edits of its sound that were not stored into its preset";
  return lost;
}

// The test seam: the step crashes as a fault of its own would, where it would give its answer.
[[gnu::noinline]] int overflow(volatile char* below) {
  volatile char frame[4096];
  frame[0] = below ? below[0] : 1;
  return frame[0] ? overflow(frame) + frame[0] : 0;  // (always deeper; no tail call: each keeps its frame)
}

void crashIfAsked() {
  char how[16] = {};
  if (!appTestSeam("MORVANE_TEST_CLOSE_CRASH", how, sizeof how)) return;
  if (std::strcmp(how, "av") == 0) {
    volatile int* volatile nowhere = nullptr;
    *nowhere = 1;
  } else if (std::strcmp(how, "breakpoint") == 0) {
    DebugBreak();
  } else if (std::strcmp(how, "stack") == 0) {
    overflow(nullptr);
  }
}

// The answer: its status, with its own last line (a crash's or a kill's status has none), and before it
// what comes of a close that gives up: run alone, a line that says so; for the supervisor, which stops
// Morvane then, what that loses beside its settings.
int give(const Options& o, const Morvane& m, int code) {
  crashIfAsked();
  const char* name = code == exitEnded        ? "ended"
                     : code == exitAsks       ? "asks"
                     : code == exitCancelled  ? "cancelled"
                     : code == exitNoProgress ? "no-progress"
                                              : "leaving-slow";
  const std::string seconds = std::to_string(o.limitMs / 1000);
  if (code == exitNoProgress && o.supervised) {
    const unsigned answer = request(m, closeRequestLosses);  // none from a window that hangs or is gone
    say("#lost " + (answer ? lossList(answer) : std::string("unknown")));
  } else if (code == exitNoProgress) {
    say("Morvane has neither closed nor asked anything for " + seconds +
        " seconds: this close gives up, and Morvane runs on.");
  } else if (code == exitLeavingSlow && !o.supervised) {
    say("Morvane has saved its settings but has not ended for " + seconds +
        " seconds: this close gives up, and Morvane runs on.");
  }
  say(std::string("#answer ") + name);
  return code;
}

// Its window 1 is up: said once a run ("#shown"), so that no later step takes it for a start.
void noteUp(Morvane& m) {
  if (m.up || !m.main || !IsWindowVisible(m.main)) return;
  m.up = true;
  if (m.notes) say("#shown");
}

// The count of the time without progress starts again, said for run.sh ("#progress N", with the start's
// mark), which hands it to the close's next step: a later signal never starts it again.
void countAgain(const Morvane& m, DWORD& since) {
  since = GetTickCount();
  if (m.notes) say("#progress " + std::to_string(m.startSeen));
}

// A window told is answered: said for the supervisor ("#answered": no typed answer is taken for it now).
void noteAnswered(const Options& o, HWND& told) {
  told = nullptr;
  if (o.supervised) say("#answered");
}

// Whether Morvane's count of Cancels holds one the user was not told of.
bool untold(const Morvane& m, unsigned cancels) { return (cancels & closeCancelsMask) != (m.said & closeCancelsMask); }

// A Cancel the user was not told of, said for the supervisor ("#cancel COUNT", which it says as soon as
// it reads it), and from here on counted as told.
void noteCancel(Morvane& m, unsigned cancels) {
  m.said = cancels;
  say("#cancel " + std::to_string(cancels));
}

// The answer 3: the user's Cancel, not told yet. Its note and the answer's line in one write, so that the
// supervisor reads both or neither, whenever it is stopped.
int giveCancel(unsigned cancels) {
  crashIfAsked();
  say("#cancel " + std::to_string(cancels) + "\n#answer cancelled");
  return exitCancelled;
}

// Whether a Morvane that is not running counts as one that has ended: it does unless it was launched
// and has not been found yet (a close asked for right after the launch may look before Wine has made
// its process).
bool hasEnded(const Morvane& m, const Options& o) { return !o.launched || m.process; }

// Whether Morvane is starting: its progress mark says so, or, before it has one, it was just launched
// and has no main window yet (a close that left marks it otherwise). A process without either is no
// start that can be told of: it may not be Morvane's start at all.
bool isStarting(const Morvane& m, const Options& o) {
  if (leftAnswer(m)) return false;
  return m.start ? !(m.start & startProgressDone) : o.launched && !m.main && !m.up;
}

// Said once, while Morvane starts: its close waits for the start's end. Never once its window 1 was up: a
// start that has not ended by then is no start to tell of (a signal from outside may have stopped it half
// way), and the count alone says what comes of it.
void sayStarting(const Morvane& m, bool& said) {
  if (said || m.up) return;
  said = true;
  say("Morvane is still starting: it closes as its close box does once its start is done.");
}

int closeAsking(const Options& o) {
  Morvane m = seenBefore(o);
  DWORD since = GetTickCount() - o.countedMs;
  bool first = true;
  bool shown = o.answered != nullptr;         // its main window was seen: one gone is the close's end
  bool starting = false;                      // its last answer, or its start's mark, said that it starts
  bool saidStarting = o.answered != nullptr;  // (by the step that told the window)
  HWND told = o.answered;
  for (;; pause(m, o.answered ? kAnswerPauseMs : kPauseMs)) {
    if (!look(m) && hasEnded(m, o)) return give(o, m, exitEnded);
    noteUp(m);
    if (progressed(m)) countAgain(m, since);
    HWND dialog = inputDialog(m);
    if (told) {
      if (dialog == told) {
        crashIfAsked();
        since = GetTickCount();  // the user answers: no time limit
        continue;
      }
      noteAnswered(o, told);
      countAgain(m, since);  // answered: the count starts from the answer
    }
    unsigned state = 0;  // (none from a window not up yet, or gone: a start before its window, or a slow end)
    if (!m.main) {
      if (!shown && isStarting(m, o)) sayStarting(m, saidStarting);
    } else {
      shown = true;
      if (first && !o.answered) {  // first, whatever is open: it forgets a Cancel, said when not told yet
        const unsigned asked = request(m, closeRequestAsk);
        if (asked && o.saidGiven && untold(m, closeAnswerCancels(asked))) noteCancel(m, closeAnswerCancels(asked));
      }
      first = false;
      state = request(m, closeRequestQuery);
      if ((state & closeStarting) || isStarting(m, o)) {
        starting = true;
        sayStarting(m, saidStarting);
      } else if (state && starting) {
        starting = false;
        countAgain(m, since);  // the start is done: the close it waited for has its own time
      }
    }
    if (dialog) {
      // A message box is the user's, whatever holds it (a start waits for it, before its window too), and
      // so is a window the close opened (Save As after Yes); another dialog holding the window (the
      // start-up splash, Audio Setup), and any other while Morvane starts, is closed as its close box does.
      if (boxText(dialog) || (!starting && (state & closeStateMask) == closeStateAsked)) {
        if (tellNow(dialog, m, o)) return give(o, m, exitAsks);
      } else if (m.main) {
        PostMessageA(dialog, WM_CLOSE, 0, 0);
      }
    } else if (state && (state & closeStateMask) == closeStateCancelled) {
      // The user's Cancel: the answer, unless the user was told of it already (then it refuses nothing,
      // and the close goes on as asked for).
      if (untold(m, closeAnswerCancels(state))) return giveCancel(closeAnswerCancels(state));
      request(m, closeRequestAsk);
    } else if (state && !starting && (state & closeStateMask) == closeStateIdle) {
      request(m, closeRequestAsk);  // the window takes input again after a dialog not of the close
    }
    if (elapsed(since, o.limitMs)) return give(o, m, noProgress(m));
  }
}

// While Morvane starts nothing is its user's yet, and its close begins once the start is done.
void sayUnaskedStarting() { say("Closing Morvane without asking once its start is done."); }

// What a close without asking loses, from Morvane's answer to it (what an answer during the start
// counts is nobody's).
void sayLosses(const Morvane& m, unsigned answer) {
  const std::string lost = lossList(answer);
  if ((answer & closeStarting) && !m.up)
    sayUnaskedStarting();
  else if (lost.empty())
    say("Closing Morvane without asking: it has nothing unsaved.");
  else
    say("Closing Morvane without saving. Not saved: " + lost + ".");
}

int closeUnasked(const Options& o) {
  Morvane m = seenBefore(o);
  DWORD since = GetTickCount() - o.countedMs;
  bool told = false;     // Morvane took the request
  bool unheard = false;  // a request had no answer in time (Morvane leaves such a one undone)
  bool said = false;     // the line on what the close loses
  // Its leaving mark, held from the first look: a close that left as the user answered (No discards the
  // edits) is known so also once Morvane has ended, however soon it ends.
  const volatile LONG* leaving = nullptr;
  for (;; pause(m)) {
    if (!look(m) && hasEnded(m, o)) {
      if (unheard && !told && !(leaving && *leaving))
        say("Morvane has ended before it answered the close without asking. May not be saved: any edits of "
            "its bank or its sound that it had not saved.");
      return give(o, m, exitEnded);
    }
    if (!leaving) leaving = closeLeavingMarkHold(m.pid);
    noteUp(m);
    if (progressed(m)) countAgain(m, since);
    if (!said && !m.up && isStarting(m, o)) {
      // Said at once, whether its window answers yet or not (it answers nothing while it is made).
      sayUnaskedStarting();
      said = true;
    }
    if (m.main && !told) {
      // A window that has not answered (busy with its start, or not listening yet), or whose user's input
      // waits to be taken first, is asked again at the next look: what it loses is said once it is known.
      // Once its question was answered Cancel, Morvane refuses.
      const unsigned answer = request(m, closeRequestUnasked);
      if ((answer & closeStateMask) == closeStateCancelled)  // (refused: a Cancel not told)
        return giveCancel(closeAnswerCancels(answer));
      unheard = unheard || !answer;
      told = answer && !(answer & closeInputWaits);
      // (a close that left already, as the user answered, lost nothing unasked)
      if (told && !said && (answer & closeStateMask) != closeStateLeaving) sayLosses(m, answer);
      said = said || told;
    }
    // Once Morvane has the request (it dismisses no question as the user's Cancel then), and during a start
    // before its window (nothing is the user's yet): its dialogs closed, and the close started once the
    // window takes input.
    const bool dismissing = told || (!m.main && isStarting(m, o));
    for (int d = 0; dismissing && d < m.dialogCount; ++d)
      if (IsWindowEnabled(m.dialogs[d])) dismiss(m.dialogs[d]);
    if (told) request(m, closeRequestAsk);
    if (elapsed(since, o.limitMs)) return give(o, m, noProgress(m));
  }
}

// What stopping Morvane at once loses, in one line; nothing when it does not run.
void sayStoppingLoss() {
  Morvane m;
  if (!look(m)) return;
  if (const unsigned left = leftAnswer(m)) {
    const std::string lost = lossList(left);
    say("Morvane is stopped at once; its settings were saved already." +
        (lost.empty() ? "" : " Not saved: " + lost + "."));
    return;
  }
  const unsigned answer = request(m, closeRequestLosses);  // none from a window that hangs or is not there yet
  const std::string lost = lossList(answer);
  if (!answer && m.main)  // (a window that hangs: what it holds is not known)
    say("Morvane is stopped at once. Not saved: its settings, and any edits of its bank or its sound that it had "
        "not saved.");
  else if (!answer)
    say("Morvane is stopped at once: its settings are not saved.");
  else
    say("Morvane is stopped at once. Not saved: its settings" + (lost.empty() ? "" : "; " + lost) + ".");
}

int stopping() {
  sayStoppingLoss();
  say("#answer ended");  // (a crash or a kill gives none: the supervisor then names all that may be lost)
  return exitEnded;
}

// Beside Morvane while no close is under way (--watch): each message box it shows, the start's among
// them, is told as it comes, and so is each window of a close begun in the window (Save As: Morvane's
// quit query asks); one told before (--answered) is left to its answer first. A Cancel the user was not
// told of (one given to a close begun in the window) is said (status 3), read in Morvane's Cancel mark
// at each look: the watch asks Morvane nothing while nothing shows. The time is the user's: no count.
int watch(const Options& o) {
  Morvane m;
  m.said = o.said;
  const volatile LONG* cancels = nullptr;  // Morvane's Cancel mark, held from the first look
  HWND told = o.answered;
  for (;; pause(m, told ? kAnswerPauseMs : kPauseMs)) {
    if (!look(m) && hasEnded(m, o)) return give(o, m, exitEnded);
    if (!cancels) cancels = closeCancelMarkHold(m.pid);
    // (No mark held: Morvane is asked; no answer, from a window not found or busy, counts no Cancel.)
    const unsigned asked = cancels ? 0u : request(m, closeRequestQuery);
    const unsigned count = cancels ? static_cast<unsigned>(*cancels) : closeAnswerCancels(asked);
    if ((cancels || asked) && untold(m, count)) return giveCancel(count);
    HWND dialog = inputDialog(m);
    if (told && dialog != told) noteAnswered(o, told);  // (the same window shown again is a new one)
    if (dialog && !told &&
        (boxText(dialog) || (request(m, closeRequestQuery) & (closeStateMask | closeStarting)) == closeStateAsked) &&
        tellNow(dialog, m, o))
      return give(o, m, exitAsks);
  }
}

int answer(char letter) {
  Morvane m;
  HWND dialog = look(m) ? inputDialog(m) : nullptr;
  if (!dialog || (!boxText(dialog) && !button(dialog, IDCANCEL))) {
    say("Morvane asks nothing at the moment.");
    return exitAsks;
  }
  for (const Choice& c : kChoices) {
    HWND b = button(dialog, c.id);
    if (c.letter != letter || !b || (!boxText(dialog) && c.id != IDCANCEL)) continue;
    PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(c.id, BN_CLICKED), reinterpret_cast<LPARAM>(b));
    return exitEnded;
  }
  say("Type " + choices(dialog, true) + ", then Enter.");
  return exitAsks;
}

// SECONDS of --limit, as milliseconds (0: not a whole number from 1 to 86400).
DWORD limitOf(const char* text) {
  char* end = nullptr;
  const unsigned long seconds = std::strtoul(text, &end, 10);
  return *text && !*end && seconds >= 1 && seconds <= 86400 ? static_cast<DWORD>(seconds * 1000) : 0;
}

// SECONDS of --counted, as milliseconds: false when not a whole number from 0 to 86400.
bool countedOf(const char* text, DWORD& ms) {
  char* end = nullptr;
  const unsigned long seconds = std::strtoul(text, &end, 10);
  if (!*text || *end || seconds > 86400) return false;
  ms = static_cast<DWORD>(seconds * 1000);
  return true;
}

int usage() {
  std::fputs(
      "usage: MorvaneClose [--limit SECONDS] [--counted SECONDS] [--mark N] [--launched] [--shown] [--supervised] "
      "[--cancels-said N] "
      "([--watch] [--answered WINDOW] [--unseen DISPLAY] "
      "[--typed] [--no-ctrl-c-yet] [--unreached PID] | "
      "--unasked | --stopping | --answer y|n|c|o | --desktop)\n",
      stderr);
  return exitUsage;
}

}  // namespace

int main(int argc, char** argv) {
  _setmode(_fileno(stdout), _O_BINARY);  // lines end in \n alone, as run.sh prints them
  Options o;
  int first = 1;  // the first argument after --limit SECONDS and --launched
  bool limitGiven = false;
  for (; first < argc; ++first) {
    if (std::strcmp(argv[first], "--launched") == 0) {
      o.launched = true;
    } else if (std::strcmp(argv[first], "--supervised") == 0) {
      o.supervised = true;
    } else if (std::strcmp(argv[first], "--shown") == 0) {
      o.shown = true;
    } else if (std::strcmp(argv[first], "--cancels-said") == 0 && first + 1 < argc) {
      char* end = nullptr;
      o.said = static_cast<unsigned>(std::strtoul(argv[++first], &end, 10)) & closeCancelsMask;
      o.saidGiven = true;
      if (!*argv[first] || *end) return usage();
    } else if (std::strcmp(argv[first], "--counted") == 0 && first + 1 < argc) {
      if (!countedOf(argv[++first], o.countedMs)) return usage();
    } else if (std::strcmp(argv[first], "--mark") == 0 && first + 1 < argc) {
      char* end = nullptr;
      o.mark = static_cast<unsigned>(std::strtoul(argv[++first], &end, 10));
      o.markGiven = true;
      if (!*argv[first] || *end) return usage();
    } else if (std::strcmp(argv[first], "--limit") == 0 && first + 1 < argc) {
      o.limitMs = limitOf(argv[++first]);
      if (!o.limitMs) return usage();
      limitGiven = true;
    } else {
      break;
    }
  }
  const int count = argc - first;  // the arguments after it
  for (int i = first; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--unasked" && count == 1) return closeUnasked(o);
    if (arg == "--stopping" && count == 1) return stopping();
    if (arg == "--desktop" && count == 1) return wineDesktopHold(limitGiven ? o.limitMs / 1000 : 0);
    if (arg == "--answer" && count == 2 && i == first) return answer(argv[i + 1][0] | 0x20);  // either case
    if (arg == "--answered" && i + 1 < argc) {
      o.answered = reinterpret_cast<HWND>(static_cast<UINT_PTR>(std::strtoull(argv[++i], nullptr, 16)));
    } else if (arg == "--watch") {
      o.watching = true;
    } else if (arg == "--typed") {
      o.typed = true;
    } else if (arg == "--no-ctrl-c-yet") {
      o.noCtrlCYet = true;
    } else if (arg == "--unseen" && i + 1 < argc) {
      o.unseen = argv[++i];
    } else if (arg == "--unreached" && i + 1 < argc) {
      o.unreached = argv[++i];
    } else {
      return usage();
    }
  }
  return o.watching ? watch(o) : closeAsking(o);
}
