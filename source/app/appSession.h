// Windows' session end as the program meets it (see appSession.cpp).
#pragma once
#include <windows.h>

#include <cstdint>

// Lets the main window (appMainWindowId) answer the session-end messages (once per window).
void appWatchSessionEnd(HWND main);
// The start has read the settings and put them in effect, and the sound is its preset's: from now on a
// session end asks and saves. Before, it asks nothing and writes nothing.
void appSessionSettingsRead();
// WM_QUERYENDSESSION (its lParam): false when the user kept the program running (Cancel in a question
// about unstored edits or unsaved bank changes, or a save that failed). True without asking before the
// settings are read. Its questions set the close's state as the quit query's do (appClose.h).
bool appSessionMayEnd(std::uint32_t how);
// WM_ENDSESSION with the session really ending: the quit-time settings are saved once they were read
// (the close's state then leaving); before, nothing is written.
void appSessionEnds();
