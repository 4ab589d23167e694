// The close's state and its one table: what each event of the close's channel (closeChannel.h) does,
// from Morvane's true state as it takes it, and what the quit query (whichever door began it: the close
// box, File > Exit, the channel, the session's end) tells it of its steps. Main thread only.
//
// phase: starting (from the launch until the start is done), idle (no close under way; also after a
// Cancel), asking (a close under way: its quit query asks, or is about to begin), unasked (a close
// without asking taken: its questions are dismissed and the quit query leaves without asking), leaving
// (the settings saved: Morvane ends). signals: the close signals (and close events) counted in the
// current close; a close begun in the window counts 0; a Cancel ends the close (signals 0).
//
//   phase \ event  signal I|T                                 close (terminal closed, run.sh killed, adopted)
//   starting       signals+1: 1 "first", 2 "second" (lost      1 "first" unless one came already: "none"
//                  [], nothing is the user's yet), 3+ "third"
//                  (saved false, lost []); each "starting".
//                  The start's dialogs that hold it (Audio
//                  Setup, the splash) closed as their close
//                  boxes do, from 2 on its message boxes too.
//                  At the start's end: 1 -> the close begins,
//                  2+ -> the close without asking begins
//   idle           signals 1: "first"; the close begins       signals 1: "first"; the close begins
//   asking         signals+1: 1 (begun in the window) "first" "none"
//                  (the dialog taking input in the report);
//                  2 "second": unasked; 3+ "third"
//   unasked        "third"                                    "none"
//   leaving        signals+1: <= 2 "second" (lost: what the      "none"
//                  close that left lost), 3+ "third" (saved
//                  true); once the main window goes after it
//                  left, what has come is taken at once and
//                  "closed" reported: no event is taken after
//
// - The close begins as the close box's does: a message of its own posted to the main window, which
//   sends it WM_SYSCOMMAND SC_CLOSE once the window takes input. A dialog not of the close that holds the
//   window (Audio Setup, a file window) is closed as its close box does first; a message box is the
//   user's: the close waits until it is answered (a close without asking closes it as its Cancel does).
//   Never during the start: at its end.
// - "second" (unasked): what it loses is reckoned first (the report's lost); then each dialog that takes
//   input is closed as its Cancel does (closeDialogDismiss), as is each that shows until the quit query
//   has left; the quit query, asking nothing for this close only, saves the settings and leaves.
// - "third": the report says what stopping Morvane at once loses (lost; saved: its settings were saved
//   already); the supervisor then stops it. Morvane does nothing itself.
// - answer ID L: the button pressed as a click does (closeDialogPress); the "answer" report says whether.
// - The quit query's steps: it begins (asking, unless unasked), it is refused (Cancel, or a save that
//   failed: "cancelled" with the count of refusals so far, idle, signals 0), it leaves (its settings
//   saved: "leaving" with what a close without asking lost, [] after the user's answers; leaving). A
//   close without asking is for that close only.
//
// The reports and their members are listed in closeChannel.h; "lost" lists "bank" (its changes since it was
// last saved), "new-bank" (a bank never saved to a file) and "edits" (the sound's edits not stored into its
// preset).
#pragma once
#include <windows.h>

#include <string>

#include "app/closeChannel.h"

enum ClosePhase : int { closePhaseStarting, closePhaseIdle, closePhaseAsking, closePhaseUnasked, closePhaseLeaving };

// Takes one event of the channel (the table above).
void appCloseTake(const CloseEvent& event);
// The members of the channel's "welcome": pid, phase, signals, up, and the dialogs shown now.
std::string appCloseWelcome();

// The start's steps: a moment passed (the channel's pass, then a "moment" report), window 1 shown for the
// first time ("up"), and the start done ("started"; a close asked during the start begins now).
void appCloseMoment(unsigned moment);
void appCloseWindowUp();
void appCloseStartDone();
// Lets the close begin in the main window (its message and its timer; once per window).
void appCloseWatch(HWND main);

// The quit query's steps (whichever door began it).
void appCloseQueryBegins();
// For the quit query: a close without asking is under way (it asks nothing and leaves).
bool appCloseAsksNothing();
// Its end: leaving (the settings saved) or refused (Cancel, or a save that failed).
void appCloseQueryEnded(bool leaving);
// The session end's questions answered yes: no close under way until the session ends (appCloseQueryEnded,
// its settings saved) or goes on.
void appCloseQueryAnswered();
// Whether the quit query (or the session end's) runs its questions now: a dialog shown now is the close's.
bool appCloseQueryRuns();

// A dialog of the main thread takes input (closeDialogs.h: as it shows, and each time again): closed at
// once when the phase says so (unasked; starting, once a close was asked).
void appCloseDialogShown(HWND dialog);

// The state, for tests; and back to a new start's (nothing counted, no window watched).
ClosePhase appClosePhase();
unsigned appCloseSignals();
unsigned appCloseCancels();
void appCloseReset();
