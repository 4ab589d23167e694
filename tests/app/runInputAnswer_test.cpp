// run.sh's tests answer Morvane's questions in its window with morvane_runinput answer y|n|c|o: the real
// Morvane.exe (its sound into the ALSA file device, so that no Audio Setup holds its start), its close
// begun on its channel, and the tool pressing what the question taking input offers, as a click does.
#include <winsock2.h>
#include <windows.h>
#include <gtest/gtest.h>

#include <string>

#include "app/morvaneFinder.h"
#include "appRegistry.h"
#include "channelClient.h"
#include "clearedSettings.h"
#include "programRun.h"
#include "support/tempDir.h"

namespace {

struct Said {
  DWORD status = 99;
  std::string line;
};

Said runInputAnswer(const char* letter) {
  const std::string log = testTempPath("runinput-answer.log");
  const ChildRun run = runProcess("\"" + selfFolder() + "..\\morvane_runinput.exe\" answer " + letter, log, 30000);
  Said said;
  if (run.ended) said.status = run.exitCode;
  if (!run.output.empty()) said.line = run.output.back();
  return said;
}

class RunInputAnswer : public ClearedSettings {};

TEST_F(RunInputAnswer, ItPressesWhatTheQuestionOffersAndSaysWhenNothingIsAsked) {
  if (useMmeOutput().empty()) GTEST_SKIP() << "no MME device here";
  ChannelChild morvane;
  channelStart(morvane, "\"" + selfFolder() + "..\\..\\source\\app\\Morvane.exe\"", "runinput");
  ChannelLink link;
  ASSERT_TRUE(link.connect(channelPort(morvane, 30000)) && link.hello() && link.waitFor("started"));
  Said said = runInputAnswer("y");
  EXPECT_EQ(said.status, 2u);
  EXPECT_EQ(said.line, "Morvane asks nothing at the moment.");
  // The sound edited (the Effect page's on switch), then a close that asks about it.
  HWND main = morvaneFindMainWindow(morvane.process.dwProcessId);
  ASSERT_TRUE(main);
  SendMessageA(main, WM_COMMAND, 20009, 0);
  SendMessageA(main, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(44, 124));
  SendMessageA(main, WM_LBUTTONUP, 0, MAKELPARAM(44, 124));
  ASSERT_TRUE(link.send({"close"}) && link.waitFor("shown"));
  said = runInputAnswer("o");
  EXPECT_EQ(said.status, 2u);
  EXPECT_EQ(said.line, "Type y (Yes), n (No) or c (Cancel), then Enter.");
  said = runInputAnswer("C");  // (either case)
  EXPECT_EQ(said.status, 0u);
  Json cancelled;
  ASSERT_TRUE(link.waitFor("cancelled", &cancelled)) << "the press was not the Cancel button's own";
  ASSERT_TRUE(link.send({"close"}) && link.waitFor("shown"));
  EXPECT_EQ(runInputAnswer("n").status, 0u);  // No discards the edits: Morvane leaves
  Json leaving;
  ASSERT_TRUE(link.waitFor("leaving", &leaving));
  EXPECT_TRUE(leaving["lost"].items.empty());
  DWORD code = 99;
  EXPECT_TRUE(morvane.ends(30000, &code));
  EXPECT_EQ(code, 0u);
}

}  // namespace
