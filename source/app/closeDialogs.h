// The dialogs of Morvane's main thread as the close's channel tells them: every system dialog ("#32770":
// a message box, a file window, the framework's dialogs) seen as it is first activated and as it ends,
// through a WH_CBT hook on the main thread (HCBT_ACTIVATE, HCBT_DESTROYWND). A hook sees them all,
// whoever shows them (the program's message boxes, the platform library's, the file windows, Audio Setup,
// the start-up splash), as the user sees them: their words and buttons are read from the dialog itself
// as it is activated once shown; one activated before it shows (a box brought to the foreground as it is
// made, before its set-up) is read and told from a timer of its own loop, once it shows.
//
// Each dialog gets an id as it first shows (1, 2, ..., never reused in a run) and is reported once,
// "shown", with {"id", "box", "question", "words", "choices", "close"}: box, a message box (else a
// window); question, a box with Yes, No or Cancel; words, a box's text or a window's title on one line
// (line breaks and runs of spaces to one space, double quotes to single ones); choices, the letters of
// its enabled buttons in the order y n c o (a window: "c" when its Cancel is there, else ""); close,
// whether the quit query showed it (appClose.h). "gone" with its id when it has closed.
#pragma once
#include <windows.h>

#include <string>

// Watches this thread's dialogs (once; the close's channel starts it), and stops.
void closeDialogsWatch();
void closeDialogsUnwatch();

// Tells the dialogs activated before they showed that show by now (the close's channel calls it before it
// takes an event: what the user sees is told first).
void closeDialogsCatchUp();
// The dialogs shown now as a JSON list, the one taking input first.
std::string closeDialogsList();
// The dialog taking input now as a JSON object, "null" when none does.
std::string closeDialogInput();

// Presses the button of `letter` in the dialog `id`, as a click does (WM_COMMAND BN_CLICKED posted to
// it): only while it is shown and takes input, and when the letter is among its choices. `choices`
// gets its choices as they are ("" when it is not shown or takes no input).
bool closeDialogPress(unsigned id, char letter, std::string* choices);

// Whether `dialog` is a message box.
bool closeDialogIsBox(HWND dialog);
// Closes `dialog` as its Cancel does: a message box by its Cancel (else No, else OK), a window as its
// close box does.
void closeDialogDismiss(HWND dialog);
// The dialog of this thread taking input (visible and enabled), null when none does. It needs no watch.
HWND closeDialogHolding();
// Closes each dialog of this thread that takes input as its Cancel does (closeDialogDismiss): the
// message boxes too when `boxes`, else only the other dialogs.
void closeDialogsDismiss(bool boxes);
