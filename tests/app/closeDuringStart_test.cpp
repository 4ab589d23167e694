// Closes asked for while the program starts, in child processes: the real program (morvane_appchild
// with its scenarios) taking a close's event during its start or just before a dialog takes window 1,
// and the real Morvane.exe closed over its close channel, as run.sh's supervisor closes it, right after
// its launch.
#include <winsock2.h>
#include <windows.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "appRegistry.h"
#include "channelClient.h"
#include "clearedSettings.h"
#include "programRun.h"
#include "support/tempDir.h"
#include "support/timeFactor.h"

namespace {

std::string morvanePath() { return selfFolder() + "..\\..\\source\\app\\Morvane.exe"; }

// Every case starts with an empty settings store.
class CloseDuringStart : public ClearedSettings {};

// A signal taken while the program starts (window 1 made, taking input, before the start-up splash
// takes it: where run.sh's Ctrl+C may land) is a start's "first" and begins nothing until the start is
// done; the close then begins as the close box's does. A close event taken just before a dialog (no
// message box) takes window 1 closes that dialog as its close box does first. Either way the quit query
// runs (it writes the switches) and the program ends by itself.
TEST_F(CloseDuringStart, ACloseAskedDuringTheStartOrJustBeforeADialogStillCloses) {
  for (const char* scenario : {"close-starting", "close-dialog"}) {
    SCOPED_TRACE(scenario);
    clearStore();
    const ChildRun run = runChild(scenario);
    for (const std::string& line : run.log) std::printf("program: %s\n", line.c_str());
    ASSERT_TRUE(run.ended);
    EXPECT_EQ(run.exitCode, 0u);
    std::string left;
    EXPECT_FALSE(hasLine(run.log, "no close", &left)) << "the close never came:" << left;
    DWORD value = 99;
    EXPECT_TRUE(storedInt("enablePgm", &value)) << "no quit query ran";
    EXPECT_TRUE(hasLine(run.log, "kit users 0"));
    std::string report;
    ASSERT_TRUE(hasLine(run.log, "report ", &report));
    Json taken;
    ASSERT_TRUE(jsonParse(report, &taken)) << report;
    EXPECT_TRUE(taken.is("as", "first")) << report;
    EXPECT_EQ(taken["starting"].flag, std::string(scenario) == "close-starting") << report;
  }
}

// run.sh's Ctrl+C right after Morvane was launched, once (a close as its close box does) and twice (a
// close without asking), each on a Morvane of its own with an empty store, whose start holds in its
// Audio Setup dialog. Each signal is taken as a start's; the Audio Setup dialog (and the splash) are
// closed as their close boxes do, never told as the close's; at the start's end the close begins, and
// Morvane ends with its settings saved.
TEST_F(CloseDuringStart, MorvaneClosedOverItsChannelDuringTheStartClosesOnceTheStartIsDone) {
  const std::vector<std::string> once = {"signal I"}, twice = {"signal I", "signal T"};
  for (const std::vector<std::string>* signals : {&once, &twice}) {
    SCOPED_TRACE(signals->size());
    clearStore();
    ChannelChild morvane;
    channelStart(morvane, "\"" + morvanePath() + "\"", "during-start");
    ASSERT_TRUE(morvane.started);
    ChannelLink link;
    ASSERT_TRUE(link.connect(channelPort(morvane, 30000)));
    ASSERT_TRUE(link.hello() && link.send(*signals));
    DWORD code = 99;
    const bool ended = morvane.ends(30000, &code);
    link.ends(5000);
    for (const std::string& line : link.lines) std::printf("Morvane: %s\n", line.c_str());
    ASSERT_TRUE(ended);
    EXPECT_EQ(code, 0u);
    const std::vector<Json> said = reportsOf(link.seen, "signal");
    ASSERT_EQ(said.size(), signals->size());
    EXPECT_TRUE(said[0].is("as", "first"));
    if (said.size() == 2) {
      EXPECT_TRUE(said[1].is("as", "second"));
    }
    for (const Json& s : said) EXPECT_TRUE(s["starting"].flag);
    for (const Json& s : said) EXPECT_EQ(s["lost"].items.size(), 0u) << "nothing is the user's yet";
    std::vector<Json> dialogs;  // (told as they show, or in the welcome when they showed first)
    for (const Json& welcome : reportsOf(link.seen, "welcome"))
      dialogs.insert(dialogs.end(), welcome["dialogs"].items.begin(), welcome["dialogs"].items.end());
    for (const Json& shown : reportsOf(link.seen, "shown")) dialogs.push_back(shown["dialog"]);
    bool setupShown = false;
    for (const Json& dialog : dialogs) {
      setupShown = setupShown || dialog.is("words", "Audio Setup");
      EXPECT_FALSE(dialog["close"].flag) << "a start's dialog told as the close's";
    }
    EXPECT_TRUE(setupShown) << "its start did not hold in Audio Setup";
    EXPECT_LT(indexOf(link.seen, "started"), indexOf(link.seen, "leaving"));
    EXPECT_GE(indexOf(link.seen, "started"), 0);
    DWORD value = 99;
    EXPECT_TRUE(storedInt("enablePgm", &value)) << "no quit query ran";
  }
}

}  // namespace
