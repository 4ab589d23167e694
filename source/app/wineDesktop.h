// Wine's desktop, up before a first window. Under Wine a program's first window needs the desktop
// process (explorer.exe /desktop); when none runs, Wine starts one and waits 10 seconds for it at most.
// On a busy machine that is too short: Wine then makes a desktop that takes no window, for that program
// (Morvane: "its main window could not be created") and every later one of the same Wine server.
// Morvane therefore brings the desktop up itself, with a limit that grows with the machine's load,
// before anything of its start asks for it; so does run.sh (MorvaneClose --desktop) before Morvane.
#pragma once

#include <cstddef>

// Exit status when there is no usable desktop (a line on stdout says why).
constexpr int wineDesktopFailed = 6;

// How long a desktop process may take to come up on a quiet machine; the limit is this times the
// machine's time factor (its load per core, rounded up; twice that with fewer than 4 cores).
constexpr unsigned wineDesktopBaseLimitSeconds = 60;

// Under Wine: true once the desktop is there to take windows. A desktop window made already (by any
// process) is taken: the desktop process that made it is waited for until it takes input, and one made by a
// desktop process that has ended since is taken as it is. Else a desktop process that runs is waited for,
// or one is started; one that ends first (killed, or refused as a desktop was made meanwhile), or could not
// be started (under Wine: one that ended before Wine had started it), has the desktop looked for, else it
// is looked for or started again, and after 3 such ends the desktop is asked for. False when the last could
// not be started, none took input within the limit, each one ended before it did, or Wine made the desktop
// window itself (after its own 10 s for a desktop process a program asked for: it takes no window): then
// `why` holds the reason, with the system's words for an error (one line, no full stop; `capacity` 0 leaves
// it out). Outside Wine it returns true at once: there is always a desktop. Call it before anything that
// asks for the desktop (a window, a screen's device context, EnumWindows); until 3 desktop processes have
// ended it asks for none while none is made. `limitS`: the limit in seconds (0: its own,
// wineDesktopLimitSeconds()).
bool wineDesktopBringUp(char* why, std::size_t capacity, unsigned limitS = 0);

// The limit of a bring-up now, in seconds: wineDesktopBaseLimitSeconds times the machine's time factor
// (its load read from /proc through Wine's drive Z:; 1 where it cannot be read).
unsigned wineDesktopLimitSeconds();

// MorvaneClose --desktop: brings the desktop up, makes a hidden window on it and writes
// "#desktop ready" on stdout; then keeps that window (a user of the desktop, which Wine would close a
// second after its last one ends) until the Wine server ends it. Outside Wine it says ready at once and
// returns 0. A desktop that does not come up, or takes no window, is said in one line, and it returns
// wineDesktopFailed. `limitS`: the bring-up's limit in seconds, as whoever waits for the line counts it
// (run.sh's supervisor passes its own; 0: the bring-up's own).
int wineDesktopHold(unsigned limitS);
