// The tests' seams (MORVANE_TEST_CRASH_AT, MORVANE_TEST_START_STEP_MS, MORVANE_TEST_CLOSE_TRACE,
// MORVANE_TEST_CHANNEL_PORT, MORVANE_TEST_DESKTOP_MAKER): each is
// read only when the test marker MORVANE_TEST_RUN is set as well, which every process a test starts
// carries (tests/scripts/testLib.sh); a user's environment alone never reaches one.
#pragma once
#include <cstddef>

// The value of the seam `name` in `out`: true when the test marker is set and the seam is, and its value
// fits; otherwise false, `out` empty.
bool appTestSeam(const char* name, char* out, std::size_t capacity);
