// Wine's desktop for run.sh's start (MorvaneClose --desktop). Under Wine a program's first window needs
// the desktop process (explorer.exe /desktop); when none runs, Wine starts one and waits 10 seconds
// for it at most. On a busy machine that is too short: Wine then makes a desktop that takes no window,
// for that program (Morvane: "its main window could not be created") and every later one of the same
// Wine server. run.sh therefore brings the desktop up itself, with no such limit, before Morvane.
#pragma once

// Exit status when there is no usable desktop (a line on stdout says why).
constexpr int wineDesktopFailed = 6;

// Starts the desktop process, waits until it takes input, makes a hidden window on it and writes
// "#desktop ready" on stdout; then keeps that window (a user of the desktop, which Wine would close a
// second after its last one ends) until the Wine server ends it. Outside Wine it says ready at once and
// returns 0: there is always a desktop.
int wineDesktopHold();
