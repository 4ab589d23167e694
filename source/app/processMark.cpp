/*
 * Each mark is named by printing a process id into the caller's format, then a four-byte page-file
 * section is made, read or held under that name. processMarkMake and processMarkHold create the
 * section and leave its handle open, so it lasts past the call. processMarkRead only opens an
 * existing section and closes it once the value is copied.
 */
#include "app/processMark.h"

#include <cstdio>

namespace {

void markName(const char* format, DWORD pid, char (&name)[64]) {
  std::snprintf(name, sizeof name, format, static_cast<unsigned long>(pid));
}

}  // namespace

bool processMarkMake(const char* format, volatile LONG** view) {
  char name[64];
  markName(format, GetCurrentProcessId(), name);
  *view = nullptr;
  // (The section's handle stays open: the mark ends with the process.)
  HANDLE mark = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(LONG), name);
  // A failed map below still answers true: the section exists, though *view stays null.
  if (!mark) return false;
  *view = static_cast<volatile LONG*>(MapViewOfFile(mark, FILE_MAP_WRITE, 0, 0, sizeof(LONG)));
  return true;
}

bool processMarkRead(const char* format, DWORD pid, unsigned unreadable, unsigned* value) {
  if (!pid) return false;
  char name[64];
  markName(format, pid, name);
  HANDLE mark = OpenFileMappingA(FILE_MAP_READ, FALSE, name);
  // No section under that name means the process holds no mark, and *value is left untouched.
  if (!mark) return false;
  *value = unreadable;
  if (const auto* held = static_cast<const volatile LONG*>(MapViewOfFile(mark, FILE_MAP_READ, 0, 0, sizeof(LONG)))) {
    *value = static_cast<unsigned>(*held);
    UnmapViewOfFile(const_cast<LONG*>(held));
  }
  CloseHandle(mark);
  return true;
}

const volatile LONG* processMarkHold(const char* format, DWORD pid) {
  if (!pid) return nullptr;
  char name[64];
  markName(format, pid, name);
  // (The section's handle stays open: the caller holds the mark until it ends.)
  HANDLE mark = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(LONG), name);
  if (!mark) return nullptr;
  return static_cast<const volatile LONG*>(MapViewOfFile(mark, FILE_MAP_READ, 0, 0, sizeof(LONG)));
}
