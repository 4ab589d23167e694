// Wine's desktop, up before a first window. Under Wine a program's first window needs the desktop
// process (explorer.exe /desktop); when none runs, Wine starts one and waits 10 seconds for it at most.
// On a busy machine that is too short: Wine then makes a desktop that takes no window, for that program
// (Morvane: "its main window could not be created") and every later one of the same Wine server.
// Morvane therefore brings the desktop up itself, with no such limit, before anything of its start
// asks for it; so does run.sh (MorvaneClose --desktop) before Morvane.
#pragma once

// Exit status when there is no usable desktop (a line on stdout says why).
constexpr int wineDesktopFailed = 6;

// Under Wine: the desktop process runs and takes input once this returns, however long it took (one
// that runs is waited for, else one is started). Answers 0, or the system's error when no desktop
// process could be started. Outside Wine it returns 0 at once: there is always a desktop. Call it
// before anything that asks for the desktop (a window, a screen's device context, a list of windows).
unsigned long wineDesktopBringUp();

// MorvaneClose --desktop: brings the desktop up, makes a hidden window on it and writes
// "#desktop ready" on stdout; then keeps that window (a user of the desktop, which Wine would close a
// second after its last one ends) until the Wine server ends it. Outside Wine it says ready at once and
// returns 0.
int wineDesktopHold();
