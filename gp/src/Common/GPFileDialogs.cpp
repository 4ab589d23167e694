#include "GPFileDialogs.h"

#include <cstdio>
#include <cstring>

#include "GPError.h"

namespace {

using DialogCall = BOOL(WINAPI*)(OPENFILENAMEA*);
using TitleCall = short(WINAPI*)(LPCSTR, LPSTR, WORD);

// An entry point of comdlg32, looked up once: null where the library or the entry point is missing,
// with the system's error for why.
template <typename Call>
struct Entry {
  const char* name;
  Call call = nullptr;
  DWORD error = 0;
};

// comdlg32's entry points. The library stays loaded for the program's life.
struct Comdlg32 {
  bool loaded = false;
  Entry<DialogCall> open{"GetOpenFileNameA"};
  Entry<DialogCall> save{"GetSaveFileNameA"};
  Entry<TitleCall> title{"GetFileTitleA"};
};

// The entry point of `library` as the type of its call, or the error that says why it is missing.
// (Through void*: a function pointer of one type is not cast to another's directly.)
template <typename Call>
void lookUp(HMODULE library, DWORD loadError, Entry<Call>& entry) {
  void* address = library ? reinterpret_cast<void*>(GetProcAddress(library, entry.name)) : nullptr;
  entry.call = reinterpret_cast<Call>(address);
  entry.error = address ? 0 : library ? GetLastError() : loadError;
}

const Comdlg32& comdlg32() {
  static const Comdlg32 calls = [] {
    Comdlg32 found;
    const HMODULE library = LoadLibraryA("comdlg32.dll");
    const DWORD loadError = library ? 0 : GetLastError();
    found.loaded = library != nullptr;
    lookUp(library, loadError, found.open);
    lookUp(library, loadError, found.save);
    lookUp(library, loadError, found.title);
    return found;
  }();
  return calls;
}

// A file window that cannot be opened is said in a box, with the system's words for why; the call
// then fails as a cancelled window does, the error in GetLastError.
BOOL missing(const Entry<DialogCall>& entry) {
  const DWORD error = entry.error ? entry.error : ERROR_PROC_NOT_FOUND;
  char words[256] = "";
  FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, words, sizeof words,
                 nullptr);
  std::size_t end = std::strlen(words);
  while (end > 0 && std::strchr(" \t\r\n.", words[end - 1])) words[--end] = '\0';
  char text[512];
  if (comdlg32().loaded)
    std::snprintf(text, sizeof text,
                  "The file window cannot be opened: the system's comdlg32.dll has no %s (%s; error %lu).", entry.name,
                  words[0] ? words : "no words for it", static_cast<unsigned long>(error));
  else
    std::snprintf(text, sizeof text,
                  "The file window cannot be opened: the system's comdlg32.dll could not be loaded (%s; error %lu).",
                  words[0] ? words : "no words for it", static_cast<unsigned long>(error));
  gpMessageBox(text, GP_BUTTONS_OK, GP_NO_DEFAULT);
  SetLastError(error);
  return FALSE;
}

}  // namespace

BOOL gpOpenFileDialog(OPENFILENAMEA* dialog) {
  const Entry<DialogCall>& entry = comdlg32().open;
  return entry.call ? entry.call(dialog) : missing(entry);
}

BOOL gpSaveFileDialog(OPENFILENAMEA* dialog) {
  const Entry<DialogCall>& entry = comdlg32().save;
  return entry.call ? entry.call(dialog) : missing(entry);
}

short gpFileTitle(const char* path, char* title, WORD capacity) {
  const Entry<TitleCall>& entry = comdlg32().title;
  if (entry.call) return entry.call(path, title, capacity);
  SetLastError(entry.error ? entry.error : ERROR_PROC_NOT_FOUND);
  return -1;
}
