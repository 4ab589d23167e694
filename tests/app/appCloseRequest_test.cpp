// The close requests' state as the requester (MorvaneClose.exe) reads it: a close that leaves has
// saved the settings, and says so also where the main window is gone (a named section of the process
// holding the answer of that moment).
#include <windows.h>
#include <gtest/gtest.h>

#include "app/appCloseRequest.h"
#include "app/closeLeavingMark.h"
#include "app/closeRequest.h"

namespace {

// The answer left in this process's leaving mark (0: none there).
unsigned leftAnswer() { return closeLeavingMarkRead(GetCurrentProcessId()); }

unsigned stateOf(unsigned answer) { return answer & closeStateMask; }

// (Before the leaving case below, which ends the state for good.)
TEST(CloseRequest, AnswersDuringTheStartSaySoAndBeginNoClose) {
  const unsigned asked = appCloseRequestAnswer(nullptr, closeRequestAsk);
  EXPECT_TRUE(asked & closeAnswerKnown);
  EXPECT_TRUE(asked & closeStarting) << asked;
  EXPECT_EQ(stateOf(asked), closeStateIdle) << "no close under way during the start";
  EXPECT_TRUE(appCloseRequestAnswer(nullptr, closeRequestQuery) & closeStarting);
  appCloseStartDone();  // (no main window here: nothing to close)
  const unsigned started = appCloseRequestAnswer(nullptr, closeRequestQuery);
  EXPECT_FALSE(started & closeStarting) << started;
  EXPECT_EQ(stateOf(started), closeStateIdle);
}

// A plain window stands in for the main window: its close (WM_CLOSE, as the close box's command sends it)
// is the quit query, answered Cancel by the user.
LRESULT CALLBACK cancellingWindow(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CLOSE) {
    appCloseQueryEnded(false);
    return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

void pump() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
}

// (After the start's case, which ends the start; before the leaving one, which ends the state for good.)
TEST(CloseRequest, ACloseWithoutAskingIsRefusedOnceItsQuestionWasAnsweredCancel) {
  WNDCLASSA type = {};
  type.lpfnWndProc = cancellingWindow;
  type.hInstance = GetModuleHandleA(nullptr);
  type.lpszClassName = "CloseRequestTestMain";
  ASSERT_TRUE(RegisterClassA(&type));
  HWND main = CreateWindowA(type.lpszClassName, "", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr,
                            type.hInstance, nullptr);
  ASSERT_TRUE(main);
  appWatchCloseRequests(main);
  const UINT message = RegisterWindowMessageA(closeRequestName);
  const auto request = [&](unsigned what) { return static_cast<unsigned>(SendMessageA(main, message, what, 0)); };
  request(closeRequestAsk);
  pump();  // the close begins, and its question is answered Cancel
  ASSERT_EQ(stateOf(request(closeRequestQuery)), closeStateCancelled);
  EXPECT_EQ(stateOf(request(closeRequestUnasked)), closeStateCancelled) << "a close without asking refused";
  pump();
  EXPECT_EQ(stateOf(request(closeRequestQuery)), closeStateCancelled) << "the Cancel kept";
  EXPECT_FALSE(appCloseAsksNothing());
  EXPECT_EQ(stateOf(request(closeRequestAsk)), closeStateIdle) << "a new close forgets the Cancel";
  DestroyWindow(main);  // (its close's message goes with it: the state stays idle)
  pump();
  EXPECT_EQ(stateOf(appCloseRequestAnswer(nullptr, closeRequestQuery)), closeStateIdle);
}

TEST(CloseRequest, ALeavingCloseIsMarkedForTheRequesterOnlyOnceItLeaves) {
  const unsigned idle = appCloseRequestAnswer(nullptr, closeRequestQuery);
  EXPECT_TRUE(idle & closeAnswerKnown);
  EXPECT_EQ(stateOf(idle), closeStateIdle);
  appCloseQueryEnded(false);  // a quit query refused (Cancel): no mark
  EXPECT_EQ(leftAnswer(), 0u);
  appCloseQueryEnded(true);  // the settings saved, the program leaves
  EXPECT_EQ(stateOf(appCloseRequestAnswer(nullptr, closeRequestQuery)), closeStateLeaving);
  const unsigned left = leftAnswer();
  EXPECT_TRUE(left & closeAnswerKnown) << left;
  EXPECT_EQ(stateOf(left), closeStateLeaving);
  EXPECT_EQ(left & (closeLosesBank | closeLosesNewBank | closeLosesEdits), 0u);  // (no program: nothing to lose)
}

}  // namespace
