// The system's file windows (comdlg32, loaded on first use): a comdlg32 that cannot be loaded is said in
// a message box with the system's words, and Open and Save As then fail as a cancelled window does.
#include "GPFileDialogs.h"
#include "gpChild.h"

#include <windows.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

CHILD_SCENARIO(fileWindowsWithoutComdlg32) {
  char file[MAX_PATH] = "";
  OPENFILENAMEA dialog = {};
  dialog.lStructSize = sizeof dialog;
  dialog.lpstrFile = file;
  dialog.nMaxFile = MAX_PATH;
  const BOOL opened = gpOpenFileDialog(&dialog);
  childNote("open " + std::to_string(opened) + " " + std::to_string(GetLastError()));
  const BOOL saved = gpSaveFileDialog(&dialog);
  childNote("save " + std::to_string(saved) + " " + std::to_string(GetLastError()));
}

bool underWine() { return GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version") != nullptr; }

// comdlg32 disabled for this test program while it lives, as Wine reads it for each library a process
// loads (the program's AppDefaults key, by its file name); the parent loads no comdlg32 meanwhile. The
// keys it made are removed again.
class Comdlg32Disabled {
 public:
  Comdlg32Disabled() {
    char exe[MAX_PATH] = "";
    GetModuleFileNameA(nullptr, exe, MAX_PATH);
    const char* name = std::strrchr(exe, '\\');
    program_ = std::string("Software\\Wine\\AppDefaults\\") + (name ? name + 1 : exe);
    overrides_ = program_ + "\\DllOverrides";
    madeProgram_ = make(program_);
    madeOverrides_ = make(overrides_);
    set_ = RegSetKeyValueA(HKEY_CURRENT_USER, overrides_.c_str(), "comdlg32", REG_SZ, "", 1) == ERROR_SUCCESS;
  }
  ~Comdlg32Disabled() {
    RegDeleteKeyValueA(HKEY_CURRENT_USER, overrides_.c_str(), "comdlg32");
    if (madeOverrides_) RegDeleteKeyA(HKEY_CURRENT_USER, overrides_.c_str());
    if (madeProgram_) RegDeleteKeyA(HKEY_CURRENT_USER, program_.c_str());
  }
  bool set() const { return set_; }

 private:
  // Whether the key `path` was made now (not there before).
  static bool make(const std::string& path) {
    HKEY key = nullptr;
    DWORD made = 0;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_READ, nullptr, &key, &made) !=
        ERROR_SUCCESS)
      return false;
    RegCloseKey(key);
    return made == REG_CREATED_NEW_KEY;
  }
  std::string program_;
  std::string overrides_;
  bool madeProgram_ = false;
  bool madeOverrides_ = false;
  bool set_ = false;
};

TEST(FileDialogs, AComdlg32ThatCannotBeLoadedIsSaidWithTheSystemsWords) {
  if (!underWine()) GTEST_SKIP() << "comdlg32 is disabled for a child through Wine's own overrides";
  ChildResult r;
  {
    const Comdlg32Disabled disabled;
    ASSERT_TRUE(disabled.set());
    r = runChild("fileWindowsWithoutComdlg32");
  }
  ASSERT_TRUE(r.started);
  ASSERT_FALSE(r.timedOut);
  const std::string said = "The file window cannot be opened: the system's comdlg32.dll could not be loaded (";
  const std::string error = "; error 126).";  // ERROR_MOD_NOT_FOUND, after the system's words for it
  ASSERT_EQ(r.boxes.size(), 2u) << "one box for Open, one for Save As";
  for (const ChildBox& box : r.boxes) {
    EXPECT_EQ(box.text.compare(0, said.size(), said), 0) << box.text;
    ASSERT_GT(box.text.size(), said.size() + error.size()) << "no words of the system's: " << box.text;
    EXPECT_EQ(box.text.substr(box.text.size() - error.size()), error) << box.text;
  }
  ASSERT_GE(r.notes.size(), 2u);  // (and the child's own "returned")
  EXPECT_EQ(r.notes[0], "open 0 126");
  EXPECT_EQ(r.notes[1], "save 0 126");
}

}  // namespace
