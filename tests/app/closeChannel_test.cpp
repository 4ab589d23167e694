// Morvane's close channel as run.sh's supervisor meets it: the real program (morvane_appchild's channel
// scenarios: the real module, start, windows and message boxes) in a child process, started with the
// channel's variables, and this test's own client on the loopback address driving it: its start told,
// the close's table row by row, the order of the user's input and the events, answers, the dialogs
// told, refusals, a later connection adopting it, the supervisor's end, and a channel that cannot
// listen.
#include <winsock2.h>
#include <windows.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "GPSystemEntry.h"
#include "app/morvaneFinder.h"
#include "appRegistry.h"
#include "channelClient.h"
#include "clearedSettings.h"
#include "programRun.h"
#include "support/tempDir.h"
#include "support/timeFactor.h"

namespace {

// The program started with its channel (scenario `scenario`), connected and welcomed.
struct ChannelRun {
  ChannelChild child;
  ChannelLink link;
  Json welcome;
  bool start(const char* scenario, const std::vector<std::string>& extra = {}) {
    const std::string log = testTempPath(std::string("appchild-") + scenario + ".log");
    channelStart(child,
                 "\"" + selfFolder() + "morvane_appchild.exe\" --scenario=" + scenario + " --log=\"" + log + "\"",
                 scenario, extra);
    return child.started && link.connect(channelPort(child, 30000)) && link.hello() &&
           link.waitFor("welcome", &welcome);
  }
  HWND main() const { return morvaneFindMainWindow(child.process.dwProcessId); }
  // The sound edited as the user does (the Effect page, its on switch clicked): the close asks about it.
  bool editSound() const {
    HWND window = main();
    DWORD_PTR result = 0;
    const UINT ms = testScaledMs(30000);
    return window && SendMessageTimeoutA(window, WM_COMMAND, 20009, 0, SMTO_NORMAL, ms, &result) &&
           SendMessageTimeoutA(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(44, 124), SMTO_NORMAL, ms, &result) &&
           SendMessageTimeoutA(window, WM_LBUTTONUP, 0, MAKELPARAM(44, 124), SMTO_NORMAL, ms, &result);
  }
  // The close box's command, as a click there gives it.
  void closeBox() const { PostMessageA(main(), WM_SYSCOMMAND, SC_CLOSE, 0); }
  // Ends with the program: its exit code (~0 when it did not end), all it reported read.
  DWORD end() {
    DWORD code = ~0u;
    if (!child.ends(30000, &code)) code = ~0u;
    link.ends(5000);
    for (const std::string& line : link.lines) std::printf("reported: %s\n", line.c_str());
    return code;
  }
};

// The reports from `from` on, each as its kind and, for a signal, how it was taken ("signal first").
std::vector<std::string> kinds(const std::vector<Json>& reports, int from) {
  std::vector<std::string> list;
  for (int k = from; k < static_cast<int>(reports.size()); ++k) {
    const Json& r = reports[k];
    list.push_back(r["ev"].text + (r.is("ev", "signal") ? " " + r["as"].text : ""));
  }
  return list;
}

std::string lostOf(const Json& report) {
  std::string list;
  for (const Json& item : report["lost"].items) list += (list.empty() ? "" : " ") + item.text;
  return list;
}

class Channel : public ClearedSettings {};

// A start told moment by moment to a supervisor that connected during it, window 1's first show and the
// start's end; the signals and close events taken during it as a start's row says; at its end the close
// without asking that two signals asked for, its settings saved.
TEST_F(Channel, TheStartIsToldAndItsSignalsTakenAsAStartsThenItClosesWithoutAsking) {
  ChannelRun run;
  ASSERT_TRUE(run.start("channel", {"MORVANE_TEST_START_STEP_MS=100"}));
  EXPECT_TRUE(run.welcome.is("phase", "starting")) << run.link.lines.back();
  EXPECT_FALSE(run.welcome["up"].flag);
  ASSERT_TRUE(run.link.send({"signal I", "close", "signal I", "signal T"}));
  EXPECT_EQ(run.end(), 0u);
  const std::vector<Json>& seen = run.link.seen;
  const std::vector<Json> said = reportsOf(seen, "signal");
  ASSERT_EQ(said.size(), 4u);
  const char* const as[] = {"first", "none", "second", "third"};
  for (int k = 0; k < 4; ++k) {
    EXPECT_TRUE(said[k].is("as", as[k])) << k;
    EXPECT_EQ(said[k].integer("took"), k + 1);
    EXPECT_TRUE(said[k]["starting"].flag) << k;
    EXPECT_FALSE(said[k]["saved"].flag) << k;
    EXPECT_EQ(lostOf(said[k]), "") << k;
  }
  // The moments one after the other, window 1 up among them, then the start's end and the close.
  int moment = 0;
  for (const Json& m : reportsOf(seen, "moment")) {
    if (moment) {
      EXPECT_EQ(m.integer("moment"), moment + 1);
    }
    moment = m.integer("moment");
  }
  EXPECT_GE(moment, 20);
  const int up = indexOf(seen, "up"), started = indexOf(seen, "started"), leaving = indexOf(seen, "leaving");
  EXPECT_TRUE(up > 0 && up < started && started < leaving) << up << " " << started << " " << leaving;
  EXPECT_EQ(indexOf(seen, "moment", started), -1) << "a moment after the start's end";
  ASSERT_GE(leaving, 0);
  EXPECT_EQ(lostOf(seen[leaving]), "");
  for (const Json& shown : reportsOf(seen, "shown"))  // (the start-up splash: closed as its close box does)
    EXPECT_FALSE(shown["dialog"]["close"].flag) << "the close without asking asked";
  DWORD value = 99;
  EXPECT_TRUE(storedInt("enablePgm", &value)) << "its settings were not saved";
}

// A Ctrl+C in idle begins the close, which asks about the edit; a close event then is nothing more. A
// Cancel typed, then three quick signals and a close event, all in one write: the Cancel first (the
// close refused), then a new close that asks again, then one without asking (the edits lost, the
// settings saved), then what a stop would lose once it leaves, and nothing for the close event.
TEST_F(Channel, ACancelTypedThenQuickSignalsAreTakenInTheirOrder) {
  ChannelRun run;
  ASSERT_TRUE(run.start("channel"));
  ASSERT_TRUE(run.link.waitFor("started"));
  ASSERT_TRUE(run.editSound());
  ASSERT_TRUE(run.link.send({"signal I"}));
  Json first, question;
  ASSERT_TRUE(run.link.waitFor("signal", &first));
  EXPECT_TRUE(first.is("as", "first"));
  EXPECT_FALSE(first["starting"].flag);
  EXPECT_TRUE(first["up"].flag);
  EXPECT_EQ(first["dialog"].kind, Json::null) << "no dialog held the window";
  ASSERT_TRUE(run.link.waitFor("shown", &question));
  const Json& q = question["dialog"];
  EXPECT_TRUE(q["close"].flag && q["question"].flag && q["box"].flag);
  EXPECT_EQ(q["choices"].text, "ync");
  ASSERT_TRUE(run.link.send({"close"}));
  Json none;
  ASSERT_TRUE(run.link.waitFor("signal", &none));
  EXPECT_TRUE(none.is("as", "none"));
  const int from = static_cast<int>(run.link.seen.size());
  ASSERT_TRUE(
      run.link.send({"answer " + std::to_string(q.integer("id")) + " c", "signal I", "signal I", "signal T", "close"}));
  EXPECT_EQ(run.end(), 0u);
  const std::vector<Json>& seen = run.link.seen;
  EXPECT_EQ(kinds(seen, from),
            (std::vector<std::string>{"answer", "gone", "cancelled", "signal first", "shown", "signal second", "gone",
                                      "leaving", "signal third", "signal none", "closed"}));
  if (seen.size() < static_cast<std::size_t>(from) + 10) return;
  EXPECT_TRUE(seen[from]["pressed"].flag);
  EXPECT_EQ(seen[from + 2].integer("cancels"), 1);
  EXPECT_EQ(seen[from + 3].integer("took"), 4);
  EXPECT_NE(seen[from + 4]["dialog"].integer("id"), q.integer("id")) << "the question asked again is a new one";
  EXPECT_EQ(lostOf(seen[from + 5]), "edits");
  EXPECT_EQ(lostOf(seen[from + 7]), "edits");
  EXPECT_TRUE(seen[from + 8]["saved"].flag);
  EXPECT_EQ(lostOf(seen[from + 8]), "edits");
  EXPECT_EQ(seen[from + 9].integer("took"), 7);
  DWORD value = 99;
  EXPECT_TRUE(storedInt("enablePgm", &value)) << "its settings were not saved";
}

// A click that waits in Morvane's queue as an event arrives is taken first: the question of a close
// begun in the window, Morvane held (its main thread suspended) while Cancel is clicked there and a
// Ctrl+C comes on the channel. Held no more, it takes the Cancel, then the Ctrl+C, which begins a new
// close that asks again.
GP_SYSTEM_ENTRY BOOL CALLBACK findCancel(HWND window, LPARAM param) {
  auto* found = reinterpret_cast<std::pair<DWORD, HWND>*>(param);
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  char kind[16] = {};
  GetClassNameA(window, kind, sizeof kind);
  if (pid == found->first && std::string(kind) == "#32770" && IsWindowVisible(window) && IsWindowEnabled(window))
    found->second = GetDlgItem(window, IDCANCEL);
  return !found->second;
}

bool clickAt(HWND button) {
  RECT r = {};
  if (!button || !GetWindowRect(button, &r)) return false;
  const int x = (r.left + r.right) / 2, y = (r.top + r.bottom) / 2;
  INPUT input[3] = {};
  for (INPUT& i : input) {
    i.type = INPUT_MOUSE;
    i.mi.dx = MulDiv(x, 65535, GetSystemMetrics(SM_CXSCREEN) - 1);
    i.mi.dy = MulDiv(y, 65535, GetSystemMetrics(SM_CYSCREEN) - 1);
    i.mi.dwFlags = MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_MOVE;
  }
  input[1].mi.dwFlags |= MOUSEEVENTF_LEFTDOWN;
  input[2].mi.dwFlags |= MOUSEEVENTF_LEFTUP;
  return SendInput(3, input, sizeof(INPUT)) == 3;
}

TEST_F(Channel, AClickGivenWhileMorvaneIsHeldIsTakenBeforeTheEventThatCameMeanwhile) {
  ChannelRun run;
  ASSERT_TRUE(run.start("channel"));
  ASSERT_TRUE(run.link.waitFor("started"));
  ASSERT_TRUE(run.editSound());
  run.closeBox();
  Json question;
  ASSERT_TRUE(run.link.waitFor("shown", &question));
  std::pair<DWORD, HWND> cancel = {run.child.process.dwProcessId, nullptr};
  for (DWORD start = GetTickCount(); !cancel.second && GetTickCount() - start < testScaledMs(10000); Sleep(20))
    desktopWindowsEach(findCancel, reinterpret_cast<LPARAM>(&cancel));
  ASSERT_TRUE(cancel.second);
  const int from = static_cast<int>(run.link.seen.size());
  ASSERT_NE(SuspendThread(run.child.process.hThread), static_cast<DWORD>(-1));
  const bool clicked = clickAt(cancel.second);
  const bool sent = run.link.send({"signal I"});
  Sleep(testScaledMs(500));  // (both wait in its queue meanwhile)
  ResumeThread(run.child.process.hThread);
  ASSERT_TRUE(clicked && sent);
  Json again;
  ASSERT_TRUE(run.link.waitFor("shown", &again));
  EXPECT_EQ(kinds(run.link.seen, from), (std::vector<std::string>{"gone", "cancelled", "signal first", "shown"}));
  EXPECT_NE(again["dialog"].integer("id"), question["dialog"].integer("id"));
  ASSERT_TRUE(run.link.send({"signal I"}));
  EXPECT_EQ(run.end(), 0u);
  EXPECT_GE(indexOf(run.link.seen, "leaving", from), 0);
}

// A click that waits in Morvane's queue as the start passes a moment puts the events that came off: the
// start, its window 1 just shown, takes no input until its splash's loop runs; the Ctrl+C sent meanwhile
// is taken only there, after the click (the close's trace says when).
TEST_F(Channel, AClickWaitingAsTheStartPassesAMomentPutsTheEventsOff) {
  const std::string trace = testTempPath("channel-deferred.trace");
  DeleteFileA(trace.c_str());
  ChannelRun run;
  ASSERT_TRUE(run.start("channel", {"MORVANE_TEST_START_STEP_MS=" + std::to_string(testScaledMs(250)),
                                    "MORVANE_TEST_CLOSE_TRACE=" + trace}));
  ASSERT_TRUE(run.link.waitFor("up", nullptr, 60000));
  ASSERT_TRUE(clickAt(run.main()));  // (the middle of window 1)
  ASSERT_TRUE(run.link.send({"signal I"}));
  Json first;
  ASSERT_TRUE(run.link.waitFor("signal", &first, 60000));
  EXPECT_TRUE(first.is("as", "first"));
  EXPECT_EQ(run.end(), 0u);
  std::ifstream in(trace);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  EXPECT_EQ(lines, (std::vector<std::string>{"deferred 1", "taken 1 signal I"}));
}

// The answers and the dialogs told: a close begun in the window, then adopted by a later connection once
// the first has ended (one while it holds the channel is refused), whose welcome names the question that
// shows; a first signal naming it; answers pressed, refused for a
// letter the dialog does not offer, and for an id not shown (never, or no more); the bank's Save As
// window told as a window of the close; each dialog told once, each with an id of its own.
TEST_F(Channel, AnswersPressOnlyWhatTheDialogShownOffersAndEachDialogIsToldOnce) {
  ChannelRun run;
  ASSERT_TRUE(run.start("channel"));
  ASSERT_TRUE(run.link.waitFor("started"));
  ASSERT_TRUE(run.editSound());
  run.closeBox();
  Json shown;
  ASSERT_TRUE(run.link.waitFor("shown", &shown));
  const Json store = shown["dialog"];
  const int storeId = store.integer("id");
  const std::string& words = store["words"].text;
  EXPECT_NE(words.find("has edits that are not stored in its preset"), std::string::npos) << words;
  EXPECT_EQ(words.find_first_of("\"\r\n"), std::string::npos) << words;
  EXPECT_EQ(words.find("  "), std::string::npos) << words;

  ChannelLink early;  // (while the run's holds the channel: refused)
  Json welcome;
  ASSERT_TRUE(early.connect(channelPort(run.child, 1000)) && early.hello() && early.next(&welcome));
  EXPECT_TRUE(welcome.is("ev", "refused") && welcome.is("why", "another connection holds the channel"))
      << early.lines.back();
  EXPECT_TRUE(early.ends(5000)) << "a refused connection stays";
  run.link.close();   // (the run's supervisor has gone)
  ChannelLink later;  // (a later run adopts it)
  ASSERT_TRUE(later.connect(channelPort(run.child, 1000)) && later.hello() && later.next(&welcome));
  EXPECT_TRUE(welcome.is("ev", "welcome"));
  EXPECT_EQ(welcome.integer("n"), 1);
  EXPECT_TRUE(welcome.is("phase", "asking"));
  EXPECT_EQ(welcome.integer("signals"), 0);
  EXPECT_TRUE(welcome["up"].flag);
  ASSERT_EQ(welcome["dialogs"].items.size(), 1u);
  EXPECT_EQ(welcome["dialogs"].items[0].integer("id"), storeId);

  const std::string id = std::to_string(storeId);
  ASSERT_TRUE(later.send({"signal I", "answer 999 y", "answer " + id + " o", "answer " + id + " y"}));
  Json first;
  ASSERT_TRUE(later.waitFor("signal", &first));
  EXPECT_TRUE(first.is("as", "first"));
  EXPECT_EQ(first["dialog"].integer("id"), storeId) << "a first signal names the dialog taking input";
  Json answer;
  struct Expected {
    int id;
    bool pressed;
    const char* choices;
  };
  auto expectAnswer = [&](const Expected& e) {
    ASSERT_TRUE(later.waitFor("answer", &answer));
    EXPECT_EQ(answer.integer("id"), e.id);
    EXPECT_EQ(answer["pressed"].flag, e.pressed) << later.lines.back();
    EXPECT_EQ(answer["choices"].text, e.choices) << later.lines.back();
  };
  expectAnswer({999, false, ""});
  expectAnswer({storeId, false, "ync"});
  expectAnswer({storeId, true, "ync"});
  ASSERT_TRUE(later.waitFor("shown", &shown));  // the bank's question: stored, the bank has changed
  const int saveId = shown["dialog"].integer("id");
  EXPECT_EQ(shown["dialog"]["words"].text.compare(0, 16, "Save changes to "), 0) << later.lines.back();
  ASSERT_TRUE(later.send({"answer " + std::to_string(saveId) + " y"}));
  expectAnswer({saveId, true, "ync"});
  ASSERT_TRUE(later.waitFor("shown", &shown));  // its Save As window (a bank without a file)
  const Json window = shown["dialog"];
  EXPECT_FALSE(window["box"].flag);
  EXPECT_FALSE(window["question"].flag);
  EXPECT_TRUE(window["close"].flag);
  EXPECT_FALSE(window["words"].text.empty());
  EXPECT_EQ(window["choices"].text, "c");
  const std::string windowId = std::to_string(window.integer("id"));
  ASSERT_TRUE(later.send({"answer " + windowId + " y", "answer " + windowId + " c"}));
  expectAnswer({window.integer("id"), false, "c"});
  expectAnswer({window.integer("id"), true, "c"});
  Json cancelled;
  ASSERT_TRUE(later.waitFor("cancelled", &cancelled));  // (a save that failed refuses the close)
  EXPECT_EQ(cancelled.integer("cancels"), 1);
  ASSERT_TRUE(later.send({"answer " + id + " y", "close"}));
  expectAnswer({storeId, false, ""});
  ASSERT_TRUE(later.waitFor("shown", &shown));
  ASSERT_TRUE(later.send({"signal I"}));
  Json second;
  ASSERT_TRUE(later.waitFor("signal", &second));
  EXPECT_TRUE(second.is("as", "second"));
  EXPECT_EQ(lostOf(second), "new-bank");
  DWORD code = ~0u;
  EXPECT_TRUE(run.child.ends(30000, &code));
  EXPECT_EQ(code, 0u);
  later.ends(5000);
  const int at = indexOf(later.seen, "leaving");
  ASSERT_GE(at, 0);
  EXPECT_EQ(lostOf(later.seen[at]), "new-bank");
  // Each dialog told once, each id its own, each gone.
  std::vector<int> ids;
  for (const Json& s : reportsOf(later.seen, "shown")) ids.push_back(s["dialog"].integer("id"));
  for (std::size_t k = 0; k < ids.size(); ++k)
    for (std::size_t j = k + 1; j < ids.size(); ++j) EXPECT_NE(ids[k], ids[j]);
  EXPECT_EQ(ids.size() + 1, reportsOf(later.seen, "gone").size()) << "(the store question's shown came before)";
}

// Connections that are not the run's are refused, each told why on that connection and on the channel:
// a wrong key, a first line that is no hello, an overlong line, no hello in time. On the channel, an
// event out of order, one that is no event and an overlong line are refused, and the events after them
// taken. A later connection with the key is refused while the channel is held; once the run's has
// ended, one adopts it, its end leaves Morvane running, and the next adopts it and closes it.
TEST_F(Channel, StrangersAndBadLinesAreRefusedAndSaidAndAKeyedConnectionAdoptsMorvane) {
  ChannelRun run;
  ASSERT_TRUE(run.start("channel"));
  ASSERT_TRUE(run.link.waitFor("started"));
  const unsigned short port = channelPort(run.child, 1000);
  ChannelLink silent;  // (its 5 s run while the others are refused)
  ASSERT_TRUE(silent.connect(port));
  const std::string overlong(1500, 'x');
  struct Stranger {
    std::string says;
    const char* why;
  };
  const Stranger strangers[] = {{"hello 0123456789abcdef0123456789abcdee\n", "its key is wrong"},
                                {std::string("hello ") + kChannelKey + "0\n", "its key is wrong"},
                                {"close\n", "its first line is not a hello"},
                                {overlong, "a line longer than 1024 bytes"}};
  for (const Stranger& s : strangers) {
    SCOPED_TRACE(s.why);
    ChannelLink stranger;
    ASSERT_TRUE(stranger.connect(port) && stranger.write(s.says));
    Json refused;
    ASSERT_TRUE(stranger.next(&refused));
    EXPECT_TRUE(refused.is("ev", "refused"));
    EXPECT_EQ(refused.integer("n"), 1);
    EXPECT_EQ(refused["why"].text, s.why);
    EXPECT_TRUE(stranger.ends(5000)) << "a refused connection stays";
    ASSERT_TRUE(run.link.waitFor("refused", &refused));
    EXPECT_EQ(refused["why"].text.compare(0, 27, "a connection from 127.0.0.1"), 0) << refused["why"].text;
    EXPECT_NE(refused["why"].text.find(s.why), std::string::npos) << refused["why"].text;
  }
  Json refused;
  ASSERT_TRUE(silent.next(&refused, 15000));
  EXPECT_EQ(refused["why"].text, "no hello within 5 s");
  EXPECT_TRUE(silent.ends(5000));
  ASSERT_TRUE(run.link.waitFor("refused", &refused));
  EXPECT_NE(refused["why"].text.find("no hello within 5 s"), std::string::npos);

  ASSERT_TRUE(run.link.write("5 close\n1 frobnicate\n" + overlong + "\n2 answer 3 c\n"));
  ASSERT_TRUE(run.link.waitFor("refused", &refused));
  EXPECT_NE(refused["why"].text.find("out of order (the next is 1): 5 close"), std::string::npos)
      << refused["why"].text;
  ASSERT_TRUE(run.link.waitFor("refused", &refused));
  const std::vector<std::string> refusals = {"no such event: 1 frobnicate", "a line longer than 1024 bytes"};
  bool firstSeen = refused["why"].text == refusals[0] || refused["why"].text.find(refusals[1]) == 0;
  EXPECT_TRUE(firstSeen) << refused["why"].text;
  Json answer;
  ASSERT_TRUE(run.link.waitFor("answer", &answer));
  EXPECT_EQ(answer.integer("took"), 2) << "the events after a refusal were not taken in order";
  EXPECT_EQ(reportsOf(run.link.seen, "refused").size(), 8u);  // (four strangers, the silent one, three lines)

  Json welcome;
  ChannelLink second;
  ASSERT_TRUE(second.connect(port) && second.hello() && second.next(&welcome));
  EXPECT_TRUE(welcome.is("ev", "refused") && welcome.is("why", "another connection holds the channel"));
  ASSERT_TRUE(run.link.waitFor("refused", &refused));
  EXPECT_NE(refused["why"].text.find("another connection holds the channel"), std::string::npos);
  run.link.close();  // the run's supervisor has gone
  ChannelLink adopter;
  ASSERT_TRUE(adopter.connect(port) && adopter.hello() && adopter.next(&welcome));
  EXPECT_TRUE(welcome.is("ev", "welcome") && welcome.is("phase", "idle"));
  EXPECT_EQ(welcome["pid"].value, static_cast<double>(run.child.process.dwProcessId));
  adopter.close();  // the supervisor's end: Morvane runs on as it is
  EXPECT_FALSE(run.child.ends(1000)) << "Morvane ended with its supervisor";
  ChannelLink next;
  ASSERT_TRUE(next.connect(port) && next.hello() && next.next(&welcome));
  EXPECT_TRUE(welcome.is("phase", "idle"));
  ASSERT_TRUE(next.send({"close"}));
  Json first;
  ASSERT_TRUE(next.waitFor("signal", &first));
  EXPECT_TRUE(first.is("as", "first"));
  EXPECT_TRUE(run.child.ends(30000));
  EXPECT_TRUE(next.waitFor("leaving"));
}

// A channel that cannot listen (its port held by another program) says so in its port file, and
// Morvane runs as a user's own start does.
TEST_F(Channel, AChannelThatCannotListenSaysSoAndMorvaneRunsOn) {
  WSADATA data;
  ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
  SOCKET held = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(held, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(held, 1), 0);
  int size = sizeof address;
  getsockname(held, reinterpret_cast<sockaddr*>(&address), &size);
  ChannelRun run;
  const std::string port = std::to_string(ntohs(address.sin_port));
  EXPECT_FALSE(run.start("channel", {"MORVANE_TEST_CHANNEL_PORT=" + port}));
  std::string words;
  EXPECT_EQ(channelPort(run.child, 30000, &words), 0);
  EXPECT_EQ(words.compare(0, 6, "error "), 0) << words;
  EXPECT_NE(words.find("bind"), std::string::npos) << words;
  HWND main = nullptr;
  for (DWORD start = GetTickCount(); !main && GetTickCount() - start < testScaledMs(30000); Sleep(50)) {
    main = run.main();
    if (main && !IsWindowEnabled(main)) main = nullptr;
  }
  ASSERT_TRUE(main) << "Morvane did not run on";
  run.closeBox();
  DWORD code = ~0u;
  EXPECT_TRUE(run.child.ends(30000, &code));
  EXPECT_EQ(code, 0u);
  closesocket(held);
}

// A message box of the start before window 1 (its engine could not be made) is told, as none of a close,
// and answered on the channel; the start then fails.
TEST_F(Channel, AStartsMessageBoxBeforeWindowOneIsToldAndAnswered) {
  ChannelRun run;
  ASSERT_TRUE(run.start("channel-fail-engine"));
  Json box;  // (told as it shows, or in the welcome when it showed first)
  const std::vector<Json>& shownThen = run.welcome["dialogs"].items;
  Json shown;
  if (!shownThen.empty())
    box = shownThen[0];
  else if (run.link.waitFor("shown", &shown))
    box = shown["dialog"];
  ASSERT_EQ(box.kind, Json::object);
  EXPECT_TRUE(box["box"].flag);
  EXPECT_FALSE(box["question"].flag);
  EXPECT_FALSE(box["close"].flag);
  EXPECT_EQ(box["words"].text, "Morvane memory error, 58841");
  EXPECT_EQ(box["choices"].text, "o");
  EXPECT_EQ(indexOf(run.link.seen, "up"), -1);
  ASSERT_TRUE(run.link.send({"answer " + std::to_string(box.integer("id")) + " o"}));
  Json answer;
  ASSERT_TRUE(run.link.waitFor("answer", &answer));
  EXPECT_TRUE(answer["pressed"].flag);
  EXPECT_NE(run.end(), ~0u) << "the start did not end after its box";
  EXPECT_GE(indexOf(run.link.seen, "gone"), 0);
}

}  // namespace
