// The close requests' state as the requester (MorvaneClose.exe) reads it: the quit query sets it
// whichever door began it, a close without asking is refused once its question was answered Cancel, as
// long as the requester's user was not told of that Cancel, and not taken while the user's input waits
// (which a query says too), a request taken after its sender gave up does nothing, each Cancel is counted
// in the answers and in a mark that needs no request, and a close that leaves has saved the settings and
// says so also where the main window is gone (a named section of the process holding the answer of that
// moment).
#include <windows.h>
#include <gtest/gtest.h>

#include "GPSystemEntry.h"
#include "app/appCloseRequest.h"
#include "app/closeCancelMark.h"
#include "app/closeLeavingMark.h"
#include "app/closeRequest.h"

namespace {

// The answer left in this process's leaving mark (0: none there).
unsigned leftAnswer() { return closeLeavingMarkRead(GetCurrentProcessId()); }

unsigned stateOf(unsigned answer) { return answer & closeStateMask; }

DWORD waiting() { return GetTickCount() + 60000; }  // a sender that still waits
DWORD gaveUp() { return GetTickCount() - 1; }       // one whose time has run out

// A plain window stands in for the main window: its close (WM_CLOSE, as the close box's command sends
// it, whichever door began it) is the quit query, which asks and is answered Cancel by the user.
GP_SYSTEM_ENTRY LRESULT CALLBACK cancellingWindow(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CLOSE) {
    appCloseQueryBegins();
    appCloseQueryEnded(false);
    return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

void pump() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
}

// The cases run in this order, on one state: the start's first, the leaving one last.
class CloseRequest : public ::testing::Test {
 protected:
  void SetUp() override {
    WNDCLASSA type = {};
    type.lpfnWndProc = cancellingWindow;
    type.hInstance = GetModuleHandleA(nullptr);
    type.lpszClassName = "CloseRequestTestMain";
    RegisterClassA(&type);  // (once for the file's cases)
    main = CreateWindowA(type.lpszClassName, "", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr, type.hInstance,
                         nullptr);
    ASSERT_TRUE(main);
    appWatchCloseRequests(main);
    pump();
  }
  void TearDown() override {
    pump();  // (a close begun meanwhile is answered Cancel)
    DestroyWindow(main);
  }
  // A request as MorvaneClose sends it, its sender waiting until `until`.
  // `said`: the Cancels its user was told of.
  unsigned request(unsigned what, DWORD until = waiting(), unsigned said = 0) {
    return static_cast<unsigned>(
        SendMessageA(main, RegisterWindowMessageA(closeRequestName), closeRequestTold(what, said), until));
  }
  HWND main = nullptr;
};

TEST_F(CloseRequest, AnswersDuringTheStartSaySoAndBeginNoClose) {
  const unsigned asked = appCloseRequestAnswer(nullptr, closeRequestAsk, waiting());
  EXPECT_TRUE(asked & closeAnswerKnown);
  EXPECT_TRUE(asked & closeStarting) << asked;
  EXPECT_EQ(stateOf(asked), closeStateIdle) << "no close under way during the start";
  EXPECT_TRUE(appCloseRequestAnswer(nullptr, closeRequestQuery, waiting()) & closeStarting);
  appCloseStartDone();  // (no main window here: nothing to close)
  const unsigned started = appCloseRequestAnswer(nullptr, closeRequestQuery, waiting());
  EXPECT_FALSE(started & closeStarting) << started;
  EXPECT_EQ(stateOf(started), closeStateIdle);
}

// A Cancel is kept however its close began: by a request, or in the window (the close box, File > Exit)
// with no request at all; a close without asking whose user was not told of it is refused then, and a
// new close asked for forgets it.
TEST_F(CloseRequest, ACloseWithoutAskingIsRefusedOnceItsQuestionWasAnsweredCancelWhateverBeganIt) {
  for (const bool inTheWindow : {true, false}) {
    SCOPED_TRACE(inTheWindow ? "begun in the window" : "begun by a request");
    if (inTheWindow) {
      SendMessageA(main, WM_CLOSE, 0, 0);
    } else {
      request(closeRequestAsk);
      pump();  // the close begins
    }
    ASSERT_EQ(stateOf(request(closeRequestQuery)), closeStateCancelled);
    EXPECT_EQ(stateOf(request(closeRequestUnasked)), closeStateCancelled) << "a close without asking refused";
    pump();
    EXPECT_EQ(stateOf(request(closeRequestQuery)), closeStateCancelled) << "the Cancel kept";
    EXPECT_FALSE(appCloseAsksNothing());
    EXPECT_EQ(stateOf(request(closeRequestAsk)), closeStateIdle) << "a new close forgets the Cancel";
  }
}

// A request taken once its sender has given up on it (its time-out ran out while Morvane did not take
// messages) is answered 0 and does nothing: the Cancel stays, and no close without asking is taken.
TEST_F(CloseRequest, ARequestTakenAfterItsSenderGaveUpDoesNothing) {
  SendMessageA(main, WM_CLOSE, 0, 0);
  ASSERT_EQ(stateOf(request(closeRequestQuery)), closeStateCancelled);
  EXPECT_EQ(request(closeRequestAsk, gaveUp()), 0u);
  EXPECT_EQ(request(closeRequestUnasked, gaveUp()), 0u);
  pump();
  EXPECT_EQ(stateOf(request(closeRequestQuery)), closeStateCancelled) << "a late Ask forgot the Cancel";
  EXPECT_FALSE(appCloseAsksNothing()) << "a late close without asking was taken";
}

// While the quit query asks, a close without asking that comes with the user's input still in the queue
// (here a press posted to a window, as a typed answer is) is not taken: the input may answer the question
// first, and a query says that it waits. Once the input is taken, it is.
TEST_F(CloseRequest, ACloseWithoutAskingWaitsForTheInputInTheQueue) {
  appCloseQueryBegins();  // a question shows
  EXPECT_FALSE(request(closeRequestQuery) & closeInputWaits);
  ASSERT_TRUE(PostMessageA(main, WM_NULL, 0, 0));
  EXPECT_TRUE(request(closeRequestQuery) & closeInputWaits) << "a query did not say that input waits";
  const unsigned waits = request(closeRequestUnasked);
  EXPECT_EQ(stateOf(waits), closeStateAsked);
  EXPECT_TRUE(waits & closeInputWaits) << waits;
  EXPECT_FALSE(appCloseAsksNothing());
  pump();
  const unsigned taken = request(closeRequestUnasked);
  EXPECT_FALSE(taken & closeInputWaits) << taken;
  EXPECT_TRUE(appCloseAsksNothing());
}

// Each Cancel is counted, in every answer and in the Cancel mark (held by a requester before Morvane
// makes it, as the watch holds it); a close without asking is refused only while its user was not told of
// the last Cancel (the count it carries is not Morvane's), and taken once told, whatever came between: a
// Cancel told refuses nothing more.
TEST_F(CloseRequest, ACancelRefusesOnlyUntilItsUserWasToldOfIt) {
  const volatile LONG* mark = closeCancelMarkHold(GetCurrentProcessId());
  ASSERT_TRUE(mark);
  const unsigned before = closeAnswerCancels(request(closeRequestQuery));
  EXPECT_EQ(static_cast<unsigned>(*mark), before);
  SendMessageA(main, WM_CLOSE, 0, 0);  // a close begun in the window, answered Cancel there
  const unsigned cancelled = request(closeRequestQuery, waiting(), before);
  ASSERT_EQ(stateOf(cancelled), closeStateCancelled);
  EXPECT_EQ(closeAnswerCancels(cancelled), before + 1) << "not counted in the answer";
  EXPECT_EQ(static_cast<unsigned>(*mark), before + 1) << "not counted in the mark";
  EXPECT_EQ(stateOf(request(closeRequestUnasked, waiting(), before)), closeStateCancelled)
      << "a close without asking taken whose user was not told of the Cancel";
  EXPECT_EQ(stateOf(request(closeRequestQuery, waiting(), before + 1)), closeStateCancelled)
      << "a query forgot the Cancel";
  EXPECT_NE(stateOf(request(closeRequestUnasked, waiting(), before + 1)), closeStateCancelled)
      << "a close without asking refused though its user was told of the Cancel";
  pump();  // (the close it began is answered Cancel: one more)
  EXPECT_EQ(static_cast<unsigned>(*mark), before + 2);
}

TEST_F(CloseRequest, ALeavingCloseIsMarkedForTheRequesterOnlyOnceItLeaves) {
  // (held by a requester before it is made, as a close step holds it: written there all the same)
  const volatile LONG* held = closeLeavingMarkHold(GetCurrentProcessId());
  ASSERT_TRUE(held);
  appCloseQueryEnded(false);  // a quit query refused (Cancel): no mark
  EXPECT_EQ(leftAnswer(), 0u);
  EXPECT_EQ(*held, 0);
  EXPECT_EQ(stateOf(appCloseRequestAnswer(nullptr, closeRequestQuery, waiting())), closeStateCancelled);
  appCloseQueryEnded(true);  // the settings saved, the program leaves
  EXPECT_EQ(stateOf(appCloseRequestAnswer(nullptr, closeRequestQuery, waiting())), closeStateLeaving);
  const unsigned left = leftAnswer();
  EXPECT_TRUE(left & closeAnswerKnown) << left;
  EXPECT_EQ(stateOf(left), closeStateLeaving);
  EXPECT_EQ(left & (closeLosesBank | closeLosesNewBank | closeLosesEdits), 0u);  // (no program: nothing to lose)
  EXPECT_EQ(static_cast<unsigned>(*held), left) << "not written into the mark its requester held";
}

}  // namespace
