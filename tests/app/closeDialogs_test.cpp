// The dialogs as the close's channel tells them (app/closeDialogs.h), with real message boxes of this
// program's main thread: each reported once as it shows, with its words and choices read from it, then
// gone; an answer pressed as a click does only where the dialog offers it; and a close without asking
// closing a question as its Cancel does (No, OK where it has none).
#include <windows.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GPSystemEntry.h"
#include "app/appClose.h"
#include "app/closeChannel.h"
#include "app/closeDialogs.h"
#include "jsonValue.h"
#include "support/timeFactor.h"

namespace {

std::vector<std::string> g_lines;
// What the box's own loop does once it shows (called from a timer there), and when it has.
void (*g_whileShown)() = nullptr;
bool g_ran = false;

std::vector<Json> reportsSoFar() {
  std::vector<Json> reports;
  for (const std::string& line : g_lines) {
    Json report;
    EXPECT_TRUE(jsonParse(line, &report)) << line;
    reports.push_back(report);
  }
  return reports;
}

// The last "shown" report's dialog (null when none).
Json lastShown() {
  Json dialog;
  for (const Json& r : reportsSoFar())
    if (r.is("ev", "shown")) dialog = r["dialog"];
  return dialog;
}

DWORD g_since = 0;
std::size_t g_linesBefore = 0;  // the reports before the box

bool toldSince() {
  for (std::size_t k = g_linesBefore; k < g_lines.size(); ++k)
    if (g_lines[k].find("\"ev\":\"shown\"") != std::string::npos) return true;
  return false;
}

constexpr INT_PTR kNotAnswered = 99;  // (what a box left unanswered returns: the case failed)

GP_SYSTEM_ENTRY void CALLBACK onTick(HWND, UINT, UINT_PTR timer, DWORD) {
  // A box never told, or never answered, would wait for good: it ends after a while, the case failed.
  HWND box = closeDialogHolding();
  if (box && GetTickCount() - g_since > testScaledMs(10000)) {
    KillTimer(nullptr, timer);
    EndDialog(box, kNotAnswered);
    return;
  }
  if (g_ran || !toldSince()) return;
  g_ran = true;
  g_whileShown();
}

// A box of this thread, with `whileShown` run in its loop once it is told; its answer.
int showBox(const wchar_t* text, UINT style, void (*whileShown)()) {
  g_whileShown = whileShown;
  g_ran = false;
  g_since = GetTickCount();
  g_linesBefore = g_lines.size();
  const UINT_PTR timer = SetTimer(nullptr, 0, 20, onTick);
  const int answer = MessageBoxW(nullptr, text, L"Morvane", style);
  KillTimer(nullptr, timer);
  EXPECT_TRUE(g_ran) << "the box was not told";
  return answer;
}

class CloseDialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    g_lines.clear();
    appCloseReset();
    appCloseStartDone();
    closeChannelCapture(&g_lines);
    closeDialogsWatch();
  }
  void TearDown() override {
    closeDialogsUnwatch();
    closeChannelCapture(nullptr);
    appCloseReset();
  }
};

struct BoxCase {
  const wchar_t* text;
  UINT style;
  const char* words;
  const char* choices;
  bool question;
  char wrong;  // a letter it does not offer
  char press;
  int answer;
};
const BoxCase* g_case = nullptr;
std::string g_pressChoices[2];
bool g_pressed[2] = {};

void pressBoth() {
  const unsigned id = static_cast<unsigned>(lastShown().integer("id"));
  g_pressed[0] = closeDialogPress(id, g_case->wrong, &g_pressChoices[0]);
  g_pressed[1] = closeDialogPress(id, g_case->press, &g_pressChoices[1]);
}

TEST_F(CloseDialogs, ABoxIsToldOnceWithItsWordsAndChoicesAndAnsweredAsAClickWould) {
  const BoxCase cases[] = {
      {L"Store  the\r\nedits \"now\"?\n", MB_YESNOCANCEL, "Store the edits 'now'?", "ync", true, 'o', 'n', IDNO},
      {L"Caf\u00e9 ready.", MB_OK, "Caf\xc3\xa9 ready.", "o", false, 'y', 'o', IDOK},
      {L"Replace it?", MB_OKCANCEL, "Replace it?", "co", true, 'n', 'c', IDCANCEL},
      {L"Go on?", MB_YESNO, "Go on?", "yn", true, 'c', 'y', IDYES},
  };
  int lastId = 0;
  for (const BoxCase& c : cases) {
    SCOPED_TRACE(c.words);
    g_lines.clear();
    g_case = &c;
    EXPECT_EQ(showBox(c.text, c.style, pressBoth), c.answer);
    const std::vector<Json> reports = reportsSoFar();
    ASSERT_EQ(reports.size(), 2u) << "shown, then gone";
    const Json& dialog = reports[0]["dialog"];
    EXPECT_TRUE(reports[0].is("ev", "shown"));
    EXPECT_GT(dialog.integer("id"), lastId) << "an id used again";
    lastId = dialog.integer("id");
    EXPECT_TRUE(dialog["box"].flag);
    EXPECT_EQ(dialog["question"].flag, c.question);
    EXPECT_EQ(dialog["words"].text, c.words);
    EXPECT_EQ(dialog["choices"].text, c.choices);
    EXPECT_FALSE(dialog["close"].flag);
    EXPECT_FALSE(g_pressed[0]) << "pressed a button it does not offer";
    EXPECT_EQ(g_pressChoices[0], c.choices);
    EXPECT_TRUE(g_pressed[1]);
    EXPECT_TRUE(reports[1].is("ev", "gone"));
    EXPECT_EQ(reports[1].integer("id"), lastId);
  }
}

// Activated again (another window took the focus, then it again), a box is not told again; once it has
// gone, its id presses nothing.
void activateAgain() {
  HWND box = closeDialogHolding();
  HWND other = CreateWindowA("STATIC", "other", WS_POPUP | WS_VISIBLE, 0, 0, 40, 40, nullptr, nullptr,
                             GetModuleHandleA(nullptr), nullptr);
  for (int round = 0; round < 2; ++round) {  // (a box activated as it is made is told on the first)
    SetActiveWindow(other);
    SetForegroundWindow(other);
    SetActiveWindow(box);
    SetForegroundWindow(box);
  }
  DestroyWindow(other);
  std::string choices;
  closeDialogPress(static_cast<unsigned>(lastShown().integer("id")), 'o', &choices);
}

TEST_F(CloseDialogs, ABoxActivatedAgainIsNotToldAgainAndItsIdPressesNothingOnceGone) {
  appCloseQueryBegins();  // (the quit query's question)
  EXPECT_EQ(showBox(L"Saved.", MB_OK, activateAgain), IDOK);
  appCloseQueryEnded(false);
  const std::vector<Json> reports = reportsSoFar();
  int shown = 0;
  for (const Json& r : reports) shown += r.is("ev", "shown");
  EXPECT_EQ(shown, 1);
  EXPECT_TRUE(lastShown()["close"].flag) << "the quit query's question not told as the close's";
  std::string choices = "?";
  EXPECT_FALSE(closeDialogPress(static_cast<unsigned>(lastShown().integer("id")), 'o', &choices));
  EXPECT_EQ(choices, "");
}

// A close without asking (a second signal while the quit query asks) closes its question as its Cancel
// does: Cancel, else No, else OK.
void twoSignals() {
  appCloseTake([] {
    CloseEvent e;
    closeEventParse("1 signal I", &e);
    return e;
  }());
  appCloseTake([] {
    CloseEvent e;
    closeEventParse("2 signal I", &e);
    return e;
  }());
}

TEST_F(CloseDialogs, ACloseWithoutAskingClosesTheQuestionAsItsCancelDoes) {
  const struct {
    UINT style;
    int answer;
  } cases[] = {{MB_YESNOCANCEL, IDCANCEL}, {MB_YESNO, IDNO}, {MB_OK, IDOK}, {MB_OKCANCEL, IDCANCEL}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.style);
    appCloseReset();
    appCloseStartDone();
    appCloseQueryBegins();
    EXPECT_EQ(showBox(L"Store the edits?", c.style, twoSignals), c.answer);
    EXPECT_TRUE(appCloseAsksNothing());
    appCloseQueryEnded(true);
  }
}

}  // namespace
