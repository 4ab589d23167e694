#include "app/registryText.h"

#include <cstdio>
#include <vector>

namespace {

// The longest value read: a registry value in its standard format holds at most 1 MB. A value is read
// whole (RegQueryValueExA leaves a buffer too small for it undefined), so this bound also keeps the
// buffer's size far from the limits of a 32-bit size_t, where a DWORD's size and its ending zero would
// not fit.
constexpr DWORD kMostBytes = 1 << 20;

}  // namespace

bool registryText(HKEY key, const char* name, char* out, std::size_t capacity) {
  DWORD type = 0;
  DWORD size = 0;
  if (RegQueryValueExA(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return false;
  if (type != REG_SZ && type != REG_EXPAND_SZ) return false;
  if (size > kMostBytes) return false;
  std::vector<char> data(static_cast<std::size_t>(size) + 1, 0);
  DWORD got = size;
  if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &got) != ERROR_SUCCESS)
    return false;
  if (got > size) got = size;
  data[got] = 0;  // the stored data need not end with a zero
  std::snprintf(out, capacity, "%s", data.data());
  return true;
}
