// The close's table (app/appClose.h) in one program without windows: every phase met with a signal and
// with a close event, the reports they give, the start's end, the quit query's steps, and the events'
// line format. Morvane's own flows over a real channel are in closeChannel_test.cpp.
#include <windows.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/appClose.h"
#include "app/closeChannel.h"
#include "jsonValue.h"

namespace {

CloseEvent eventOf(const std::string& line) {
  CloseEvent event;
  EXPECT_TRUE(closeEventParse(line, &event)) << line;
  return event;
}
void take(const char* line) { appCloseTake(eventOf(line)); }

// The reports given while a case runs, read back as the supervisor reads them.
class CloseTable : public ::testing::Test {
 protected:
  void SetUp() override {
    appCloseReset();
    closeChannelCapture(&lines);
  }
  void TearDown() override {
    closeChannelCapture(nullptr);
    appCloseReset();
  }
  Json last() {
    Json report;
    EXPECT_FALSE(lines.empty());
    if (!lines.empty()) {
      EXPECT_TRUE(jsonParse(lines.back(), &report)) << lines.back();
    }
    return report;
  }
  std::vector<std::string> lines;
};

// The ways into each phase, from a new start.
void starting() {}
void startingSignalled() { take("1 signal I"); }
void startingSignalledTwice() {
  take("1 signal I");
  take("2 signal T");
}
void idle() { appCloseStartDone(); }
void askingInTheWindow() {  // the close box, File > Exit: no signal counted
  appCloseStartDone();
  appCloseQueryBegins();
}
void askingFromASignal() {
  appCloseStartDone();
  take("1 signal I");
}
void unasked() {
  askingInTheWindow();
  take("1 signal I");
  take("2 signal I");
}
void leaving() {
  askingInTheWindow();
  appCloseQueryEnded(true);
}
void leavingUnasked() {
  unasked();
  appCloseQueryEnded(true);
}

TEST_F(CloseTable, EachPhaseTakesASignalAndACloseAsItsRowSays) {
  struct Row {
    const char* phase;
    void (*reach)();
    const char* event;
    const char* as;
    ClosePhase after;
    unsigned signals;
    bool saved;
  };
  const Row rows[] = {
      {"starting", starting, "9 signal I", "first", closePhaseStarting, 1, false},
      {"starting, one signal", startingSignalled, "9 signal T", "second", closePhaseStarting, 2, false},
      {"starting, two signals", startingSignalledTwice, "9 signal I", "third", closePhaseStarting, 3, false},
      {"starting", starting, "9 close", "first", closePhaseStarting, 1, false},
      {"starting, one signal", startingSignalled, "9 close", "none", closePhaseStarting, 1, false},
      {"idle", idle, "9 signal I", "first", closePhaseAsking, 1, false},
      {"idle", idle, "9 close", "first", closePhaseAsking, 1, false},
      {"asking, begun in the window", askingInTheWindow, "9 signal T", "first", closePhaseAsking, 1, false},
      {"asking, begun in the window", askingInTheWindow, "9 close", "none", closePhaseAsking, 0, false},
      {"asking, begun by a signal", askingFromASignal, "9 signal I", "second", closePhaseUnasked, 2, false},
      {"asking, begun by a signal", askingFromASignal, "9 close", "none", closePhaseAsking, 1, false},
      {"unasked", unasked, "9 signal I", "third", closePhaseUnasked, 3, false},
      {"unasked", unasked, "9 close", "none", closePhaseUnasked, 2, false},
      {"leaving", leaving, "9 signal T", "second", closePhaseLeaving, 1, false},
      {"leaving, its close without asking", leavingUnasked, "9 signal T", "third", closePhaseLeaving, 3, true},
      {"leaving", leaving, "9 close", "none", closePhaseLeaving, 0, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.phase) + ": " + row.event);
    appCloseReset();
    row.reach();
    const bool started = row.reach != starting && row.reach != startingSignalled && row.reach != startingSignalledTwice;
    take(row.event);
    const Json report = last();
    EXPECT_TRUE(report.is("ev", "signal"));
    EXPECT_TRUE(report.is("as", row.as)) << lines.back();
    EXPECT_EQ(report["starting"].flag, !started) << lines.back();
    EXPECT_EQ(report["saved"].flag, row.saved) << lines.back();
    EXPECT_EQ(report["lost"].kind, Json::array) << lines.back();  // (nothing to lose without a program)
    EXPECT_EQ(appClosePhase(), row.after);
    EXPECT_EQ(appCloseSignals(), row.signals);
  }
}

// A "first" names the dialog taking input (none here) and the window's state; the others name none.
TEST_F(CloseTable, AFirstSaysWhatTheWindowShowsAndWhetherTheStartIsDone) {
  take("1 signal I");
  Json report = last();
  EXPECT_FALSE(report["up"].flag);
  EXPECT_EQ(report["dialog"].kind, Json::null);
  appCloseWindowUp();
  EXPECT_TRUE(last().is("ev", "up"));
  appCloseWindowUp();  // (once)
  EXPECT_EQ(lines.size(), 2u);
  take("2 signal I");
  EXPECT_TRUE(last()["up"].flag);
}

// At the start's end a close asked during it begins: as the close box's with one signal (or a close
// event), without asking with two or more; none without.
TEST_F(CloseTable, TheStartsEndBeginsTheCloseAskedDuringIt) {
  struct Case {
    std::vector<const char*> events;
    ClosePhase after;
  };
  const Case cases[] = {{{}, closePhaseIdle},
                        {{"1 close"}, closePhaseAsking},
                        {{"1 signal I"}, closePhaseAsking},
                        {{"1 signal I", "2 close"}, closePhaseAsking},
                        {{"1 signal I", "2 signal T"}, closePhaseUnasked},
                        {{"1 signal I", "2 signal I", "3 signal I"}, closePhaseUnasked}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.events.size());
    appCloseReset();
    for (const char* e : c.events) take(e);
    appCloseStartDone();
    EXPECT_TRUE(last().is("ev", "started")) << lines.back();
    EXPECT_EQ(appClosePhase(), c.after);
    EXPECT_EQ(appCloseAsksNothing(), c.after == closePhaseUnasked);
  }
}

// The quit query's steps, whichever door began it: a refusal ends the close (signals 0) and is counted;
// a close that leaves says what it did not save.
TEST_F(CloseTable, TheQuitQuerysStepsSetThePhase) {
  appCloseStartDone();
  for (unsigned cancels : {1u, 2u}) {
    take(cancels == 1 ? "1 signal I" : "2 close");
    appCloseQueryBegins();
    EXPECT_TRUE(appCloseQueryRuns());
    EXPECT_EQ(appClosePhase(), closePhaseAsking);
    appCloseQueryEnded(false);
    const Json report = last();
    EXPECT_TRUE(report.is("ev", "cancelled")) << lines.back();
    EXPECT_EQ(report.integer("cancels"), static_cast<int>(cancels));
    EXPECT_EQ(appClosePhase(), closePhaseIdle);
    EXPECT_EQ(appCloseSignals(), 0u);
    EXPECT_FALSE(appCloseQueryRuns());
  }
  appCloseQueryBegins();  // the session's end asks, and is answered yes
  appCloseQueryAnswered();
  EXPECT_EQ(appClosePhase(), closePhaseIdle);
  appCloseQueryBegins();
  appCloseQueryEnded(true);
  const Json report = last();
  EXPECT_TRUE(report.is("ev", "leaving")) << lines.back();
  EXPECT_EQ(report["lost"].kind, Json::array);
  EXPECT_EQ(appClosePhase(), closePhaseLeaving);
}

// A close without asking is for that close only: once its quit query was refused (the session end's
// question answered Cancel, a save that failed), the next close asks again, whichever door begins it.
TEST_F(CloseTable, ACloseWithoutAskingIsForThatCloseOnly) {
  askingInTheWindow();
  take("1 signal I");
  take("2 signal I");
  ASSERT_TRUE(appCloseAsksNothing());
  appCloseQueryEnded(false);
  EXPECT_FALSE(appCloseAsksNothing());
  appCloseQueryBegins();  // a close in the window
  EXPECT_FALSE(appCloseAsksNothing());
  appCloseQueryEnded(false);
  take("3 close");  // one from the channel
  appCloseQueryBegins();
  EXPECT_FALSE(appCloseAsksNothing());
}

// An answer to a dialog that is not shown presses nothing, and says so with no choices.
TEST_F(CloseTable, AnAnswerToNoDialogPressesNothing) {
  appCloseStartDone();
  take("1 answer 4 y");
  const Json report = last();
  EXPECT_TRUE(report.is("ev", "answer"));
  EXPECT_EQ(report.integer("id"), 4);
  EXPECT_FALSE(report["pressed"].flag);
  EXPECT_EQ(report["choices"].kind, Json::string);
  EXPECT_EQ(report["choices"].text, "");
  EXPECT_EQ(appClosePhase(), closePhaseIdle);
}

TEST(CloseEvents, LinesAreReadStrictly) {
  struct Case {
    const char* line;
    bool known;
    unsigned seq;
    CloseVerb verb;
    char how;
    unsigned id;
  };
  const Case cases[] = {
      {"1 signal I", true, 1, closeVerbSignal, 'I', 0},
      {"22 signal T", true, 22, closeVerbSignal, 'T', 0},
      {"3 close", true, 3, closeVerbClose, 0, 0},
      {"4 answer 17 o", true, 4, closeVerbAnswer, 'o', 17},
      {"5 answer 17 Y", false, 5, closeVerbSignal, 0, 0},  // (letters as run.sh sends them: lower case)
      {"6 answer 17 x", false, 6, closeVerbSignal, 0, 0},
      {"7 answer y", false, 7, closeVerbSignal, 0, 0},
      {"8 answer 1234567890 c", false, 8, closeVerbSignal, 0, 0},
      {"9 signal X", false, 9, closeVerbSignal, 0, 0},
      {"10 close ", false, 10, closeVerbSignal, 0, 0},
      {"11 CLOSE", false, 11, closeVerbSignal, 0, 0},
      {"close", false, 0, closeVerbSignal, 0, 0},
      {"0 close", false, 0, closeVerbSignal, 0, 0},
      {"12345678901 close", false, 0, closeVerbSignal, 0, 0},
      {"-1 close", false, 0, closeVerbSignal, 0, 0},
      {"", false, 0, closeVerbSignal, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    CloseEvent event;
    EXPECT_EQ(closeEventParse(c.line, &event), c.known);
    EXPECT_EQ(event.seq, c.seq);
    EXPECT_STREQ(event.text, c.line);
    if (!c.known) continue;
    EXPECT_EQ(event.verb, c.verb);
    EXPECT_EQ(event.how, c.how);
    EXPECT_EQ(event.id, c.id);
  }
}

TEST(CloseEvents, ReportsAreOneLineOfJson) {
  std::string out;
  closeJsonString(out, "a \"b\" \\ c\r\n\x01");
  EXPECT_EQ(out, "\"a \\\"b\\\" \\\\ c\\u000d\\u000a\\u0001\"");
  Json back;
  ASSERT_TRUE(jsonParse(out, &back));
  EXPECT_EQ(back.text, "a \"b\" \\ c\r\n\x01");
}

}  // namespace
