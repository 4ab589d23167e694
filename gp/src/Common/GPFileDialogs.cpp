#include "GPFileDialogs.h"

namespace {

using DialogCall = BOOL(WINAPI*)(OPENFILENAMEA*);
using TitleCall = short(WINAPI*)(LPCSTR, LPSTR, WORD);

// comdlg32's entry points, looked up once (null where the library or an entry point is missing). The
// library stays loaded for the program's life.
struct Comdlg32 {
  DialogCall open = nullptr;
  DialogCall save = nullptr;
  TitleCall title = nullptr;
};

// The entry point `name` of `library` as the type of `call`. (Through void*: a function pointer of
// one type is not cast to another's directly.)
template <typename Call>
void lookUp(HMODULE library, const char* name, Call& call) {
  if (!library) return;
  void* address = reinterpret_cast<void*>(GetProcAddress(library, name));
  call = reinterpret_cast<Call>(address);
}

const Comdlg32& comdlg32() {
  static const Comdlg32 calls = [] {
    Comdlg32 found;
    const HMODULE library = LoadLibraryA("comdlg32.dll");
    lookUp(library, "GetOpenFileNameA", found.open);
    lookUp(library, "GetSaveFileNameA", found.save);
    lookUp(library, "GetFileTitleA", found.title);
    return found;
  }();
  return calls;
}

BOOL missing() {
  SetLastError(ERROR_PROC_NOT_FOUND);
  return FALSE;
}

}  // namespace

BOOL gpOpenFileDialog(OPENFILENAMEA* dialog) {
  const DialogCall call = comdlg32().open;
  return call ? call(dialog) : missing();
}

BOOL gpSaveFileDialog(OPENFILENAMEA* dialog) {
  const DialogCall call = comdlg32().save;
  return call ? call(dialog) : missing();
}

short gpFileTitle(const char* path, char* title, WORD capacity) {
  const TitleCall call = comdlg32().title;
  if (call) return call(path, title, capacity);
  SetLastError(ERROR_PROC_NOT_FOUND);
  return -1;
}
