// A test's seam: MORVANE_TEST_CRASH_AT=MOMENT makes Morvane crash at that moment, as a fault of its own
// would (a call through a null function pointer, on a thread the moment's thread waits for), so that the
// tests see what a crash does to a run of run.sh. Unset, or naming another moment, nothing happens; nor
// without the test marker (app/testSeam.h). Only the user interface's thread asks.
#pragma once

// The moments:
constexpr char kCrashAtWindow[] = "window";  // its start is done, its window up
constexpr char kCrashAtClose[] = "close";    // a close begins (its quit query, before it asks or saves)

// Crashes when MORVANE_TEST_CRASH_AT names `moment` (read once, at the first call).
void appTestCrashAt(const char* moment);
