/*
 * Reads the test environment. MORVANE_TIMEOUT_SCALE counts only as a whole string holding an
 * integer from 1 to 99, so "3" makes 30000 ms 90000, while "3x" or "0" gives 1.
 */
#include "support/timeFactor.h"

#include <cstdlib>

int testTimeFactor() {
  const char* text = std::getenv("MORVANE_TIMEOUT_SCALE");
  if (!text) return 1;
  char* end = nullptr;
  const long factor = std::strtol(text, &end, 10);
  return end != text && *end == '\0' && factor >= 1 && factor <= 99 ? static_cast<int>(factor) : 1;
}

unsigned long testScaledMs(unsigned long ms) { return ms * static_cast<unsigned long>(testTimeFactor()); }

bool testClockIsEmulated() {
  const char* text = std::getenv("MORVANE_EMULATED_CLOCK");
  return text && text[0] == '1' && text[1] == '\0';
}
