#include "app/testSeam.h"

#include <windows.h>

namespace {

constexpr char kTestMarker[] = "MORVANE_TEST_RUN";

// The variable `name`, whole, in `out`; false when it is not set, empty or too long.
bool variable(const char* name, char* out, std::size_t capacity) {
  const DWORD length = GetEnvironmentVariableA(name, out, static_cast<DWORD>(capacity));
  if (length == 0 || length >= capacity) {
    out[0] = '\0';
    return false;
  }
  return true;
}

}  // namespace

bool appTestSeam(const char* name, char* out, std::size_t capacity) {
  if (!out || capacity == 0) return false;
  char marker[MAX_PATH + 1] = {};
  if (!variable(kTestMarker, marker, sizeof marker)) {
    out[0] = '\0';
    return false;
  }
  return variable(name, out, capacity);
}
