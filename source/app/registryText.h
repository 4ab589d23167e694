// A stored text of a registry value, read whole and cut to the caller's buffer.
#pragma once
#include <windows.h>

#include <cstddef>

// The text of `key`'s value `name` (REG_SZ or REG_EXPAND_SZ) in `out`, cut to `capacity` (always ended
// with a zero); false, `out` untouched, when the value is missing, of another type or longer than 1 MB.
bool registryText(HKEY key, const char* name, char* out, std::size_t capacity);
