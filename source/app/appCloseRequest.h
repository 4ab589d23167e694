// Closes asked for from outside the window: MorvaneClose.exe (run.sh's Ctrl+C or TERM) sends the main
// window the close-request message (closeRequest.h). The quit query tells this piece how its questions
// go, whichever door began it, so that each request is answered from the question's own state.
#pragma once
#include <windows.h>

// Lets the main window answer the close requests (once per window).
void appWatchCloseRequests(HWND main);
// The answer to one request (closeRequest.h: its kind, and the Cancels its sender's user was told of,
// the message's wParam) whose sender waits for it until the tick count `deadline` (GetTickCount's, the
// message's lParam): one taken later is answered 0 and does nothing. A close
// (asked, or asking nothing) starts as the close box does when the start is done, the main window takes
// input and no close is under way. Until the start is done the answer has closeStarting (the requester
// asks again once it is done).
unsigned appCloseRequestAnswer(HWND main, unsigned request, DWORD deadline);
// The start is done (the end of the application's init): closes asked for from now on begin.
void appCloseStartDone();
// The quit query begins its questions, whichever door began it (the close box, File > Exit, a request,
// the session's end).
void appCloseQueryBegins();
// For the quit query: whether a close without asking was taken.
bool appCloseAsksNothing();
// The quit query's end: leaving (the settings saved; marked for the requester, closeLeavingFormat), or
// refused (Cancel, or a save that failed: counted, and the count marked, closeCancelFormat).
void appCloseQueryEnded(bool leaving);
// The session end's questions answered yes: no close under way until the session ends (appCloseQueryEnded,
// its settings saved) or goes on.
void appCloseQueryAnswered();
