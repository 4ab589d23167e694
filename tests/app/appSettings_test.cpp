// The shell's settings against a program key of this test process: defaults of an empty store, the
// machine key behind the user key, values of the wrong type, cut texts, the layout table, and the
// program folder of long paths.
#include <windows.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "GPInit.h"
#include "GPRegistryKey.h"
#include "app/appSettings.h"

namespace {

// The key name carries this process's id, so two test processes running at once never share their
// user or machine keys.
std::string program() { return "MorvaneAppTest" + std::to_string(GetCurrentProcessId()); }
std::string userPath() { return std::string(RegistryKey::kUserRoot) + program(); }
std::string machinePath() { return std::string(RegistryKey::kMachineRoot) + program(); }

// Writes one raw value of any type and size, so tests can store wrong types or texts without their
// ending zero; a failed ASSERT_EQ here ends only this helper, not the calling test.
void store(HKEY root, const std::string& path, const char* name, DWORD type, const void* data, DWORD size) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr), ERROR_SUCCESS);
  RegSetValueExA(key, name, 0, type, static_cast<const BYTE*>(data), size);
  RegCloseKey(key);
}
void storeInt(const char* name, DWORD value, bool machine = false) {
  store(machine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER, machine ? machinePath() : userPath(), name, REG_DWORD, &value,
        4);
}
// The size counts the ending zero, so the text "ab" is stored as 3 bytes.
void storeText(const char* name, const std::string& text) {
  store(HKEY_CURRENT_USER, userPath(), name, REG_SZ, text.c_str(), static_cast<DWORD>(text.size() + 1));
}

class Settings : public ::testing::Test {
 protected:
  // Each test starts from deleted keys and opens the program registry only after the deletion;
  // gpInit runs just for the first test, as later ones find the library initialised.
  void SetUp() override {
    if (!gpIsInitialised()) gpInit(GP_VERSION, GP_BUILD);
    RegDeleteKeyA(HKEY_CURRENT_USER, userPath().c_str());
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, machinePath().c_str());
    gpOpenAppRegistry(program().c_str());
  }
  // The program registry is closed before its keys are deleted, and the next SetUp opens it again.
  void TearDown() override {
    gpCloseAppRegistry();
    RegDeleteKeyA(HKEY_CURRENT_USER, userPath().c_str());
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, machinePath().c_str());
  }
};

TEST_F(Settings, AnEmptyStoreGivesTheDefaults) {
  appLoadSwitches();
  appApplySwitches();
  const AppSwitches* s = appSwitches();
  EXPECT_EQ(s->enableProgramChange, 1);
  EXPECT_EQ(s->autoBalance, 1);
  EXPECT_EQ(s->oneWindowFlag, 0);
  EXPECT_EQ(s->mainPageExpanded, 1);
  EXPECT_EQ(appReadMidiChannel(), 0);
  appReadWindowLayout();
  // Each row holds id, x, y, width, height and flag for ids 127 to 134; the lookups of 126 and 135
  // just outside that run give null.
  const int expected[8][6] = {{127, 0, 0, 1020, 760, 1},    {128, 61, 42, 644, 158, 1},   {129, 89, 104, 644, 158, 0},
                              {130, 118, 100, 820, 552, 0}, {131, 179, 115, 533, 364, 0}, {132, 128, 226, 433, 179, 0},
                              {133, 254, 138, 531, 240, 0}, {134, 146, 201, 615, 466, 0}};
  for (const auto& row : expected) {
    const WindowLayoutEntry* e = appWindowLayoutLookup(row[0]);
    ASSERT_NE(e, nullptr) << row[0];
    EXPECT_EQ((std::vector<int>{e->id, e->x, e->y, e->width, e->height, e->flag}), (std::vector<int>(row, row + 6)));
  }
  EXPECT_EQ(appWindowLayoutLookup(126), nullptr);
  EXPECT_EQ(appWindowLayoutLookup(135), nullptr);
}

TEST_F(Settings, UserKeyFirstThenMachineKeyAndWrongTypesCountAsMissing) {
  // With only the machine key holding 3, that value is read; once the user key holds 5, the user
  // key wins.
  storeInt("midiChan_01", 3, true);
  EXPECT_EQ(appReadMidiChannel(), 3);
  storeInt("midiChan_01", 5);
  EXPECT_EQ(appReadMidiChannel(), 5);
  // A text where a number belongs is passed over: the machine key's number is used.
  store(HKEY_CURRENT_USER, userPath(), "midiChan_01", REG_SZ, "7", 2);
  EXPECT_EQ(appReadMidiChannel(), 3);
  // Bytes of another length are not a number either.
  const unsigned char two[2] = {9, 0};
  store(HKEY_CURRENT_USER, userPath(), "enablePgm", REG_BINARY, two, 2);
  EXPECT_EQ(appReadInt("enablePgm", 1), 1);
  // Two bytes stored as REG_DWORD are still not a number, so the default 61 comes back.
  store(HKEY_CURRENT_USER, userPath(), "brontavel 03", REG_DWORD, two, 2);
  EXPECT_EQ(appReadInt("brontavel 03", 61), 61);
  // A number where a text belongs.
  storeInt("bankPath 4", 77);
  char text[32];
  // On failure the default "none" is copied into the buffer.
  EXPECT_FALSE(appReadText("bankPath 4", "none", text, sizeof text));
  EXPECT_STREQ(text, "none");
}

TEST_F(Settings, ChannelsOutsideTheRangeReadAsZero) {
  const struct {
    DWORD stored;
    int expected;
  } cases[] = {{0, 0},
               {15, 15},
               {static_cast<DWORD>(-1), -1},
               {16, 0},
               {99, 0},
               {static_cast<DWORD>(-7), 0},
               {static_cast<DWORD>(-2), 0},
               {0xFFFF, 0},
               {0x10003, 0}};
  for (const auto& c : cases) {
    storeInt("midiChan_01", c.stored);
    EXPECT_EQ(appReadMidiChannel(), c.expected) << static_cast<int>(c.stored);
  }
}

TEST_F(Settings, LongTextsAreCutAndTerminated) {
  // "C:\\banks\\" is 9 characters, so 9 + 291 gives 300.
  const std::string path = "C:\\banks\\" + std::string(291, 'b');  // 300 characters
  storeText("bankPath 3", path);
  char text[appPathChars + 1];
  // The 'x' fill shows that appReadText writes the terminating zero itself.
  std::memset(text, 'x', sizeof text);
  EXPECT_TRUE(appReadText("bankPath 3", "", text, sizeof text));
  EXPECT_EQ(std::strlen(text), static_cast<size_t>(appPathChars));
  EXPECT_EQ(std::string(text), path.substr(0, appPathChars));
  // Only bankPath 3 holds a text so far, so one bank path is counted; adding bankPath 2 below
  // makes two.
  EXPECT_EQ(appReadBankPaths(), 1);
  // A stored text without its terminating zero ends where the data ends.
  store(HKEY_CURRENT_USER, userPath(), "bankPath 2", REG_SZ, "C:\\a.glo", 8);
  EXPECT_TRUE(appReadText("bankPath 2", "", text, sizeof text));
  EXPECT_STREQ(text, "C:\\a.glo");
  EXPECT_EQ(appReadBankPaths(), 2);
  // A text of 1 MB (its ending zero counted) is read and cut; a longer one counts as missing.
  const DWORD most = 1 << 20;
  // storeText adds the zero: 3 + (most - 4) + 1 is exactly most bytes, while the next store's 3 +
  // (most - 3) + 1 is one byte over.
  storeText("bankPath 1", "C:\\" + std::string(most - 4, 'm'));
  EXPECT_TRUE(appReadText("bankPath 1", "", text, sizeof text));
  // The cut keeps "C:\\" and appPathChars - 3 letters, so the text fills the buffer up to its
  // zero.
  EXPECT_EQ(std::string(text), "C:\\" + std::string(appPathChars - 3, 'm'));
  storeText("bankPath 1", "C:\\" + std::string(most - 3, 'm'));
  EXPECT_FALSE(appReadText("bankPath 1", "none", text, sizeof text));
  EXPECT_STREQ(text, "none");
}

TEST_F(Settings, ProgramFolderOfAPath) {
  char folder[appPathChars + 1];
  const struct {
    std::string exe, folder;
  } cases[] = {{"C:\\Program Files\\Morvane\\Morvane.exe", "C:\\Program Files\\Morvane\\"},
               {"Z:\\x\\Morvane.exe", "Z:\\x\\"},
               {"C:Morvane.exe", "C:"},
               {"Morvane.exe", ""},
               {"", ""}};
  for (const auto& c : cases) {
    appProgramFolder(c.exe.c_str(), folder, sizeof folder);
    EXPECT_EQ(std::string(folder), c.folder) << c.exe;
  }
  // A path near 260 characters keeps its folder; one beyond is cut, never unterminated.
  const std::string nearFolder = "C:\\" + std::string(230, 'f') + "\\";
  appProgramFolder((nearFolder + "Morvane.exe").c_str(), folder, sizeof folder);
  EXPECT_EQ(std::string(folder), nearFolder);
  const std::string longPath = "C:\\" + std::string(300, 'g') + "\\Morvane.exe";
  appProgramFolder(longPath.c_str(), folder, sizeof folder);
  EXPECT_LE(std::strlen(folder), static_cast<size_t>(appPathChars));
}

TEST_F(Settings, SwitchesAndTheMainPageStateAreWrittenBack) {
  storeInt("enablePgm", 0);
  storeInt("oneWindow", 1);
  storeInt("brontavel 05", 0);
  appLoadSwitches();
  appApplySwitches();
  EXPECT_EQ(appSwitches()->enableProgramChange, 0);
  EXPECT_EQ(appSwitches()->oneWindowFlag, 1);
  EXPECT_EQ(appSwitches()->mainPageExpanded, 0);
  // Deleting the user key and reopening leaves an empty store, so the values read next can only
  // come from appSaveSettings writing the loaded switches; autoBalance's 1 is the default it
  // loaded.
  RegDeleteKeyA(HKEY_CURRENT_USER, userPath().c_str());
  gpCloseAppRegistry();
  gpOpenAppRegistry(program().c_str());
  appSaveSettings();
  EXPECT_EQ(appReadInt("enablePgm", 9), 0);
  EXPECT_EQ(appReadInt("oneWindow", 9), 1);
  EXPECT_EQ(appReadInt("autoBalance", 9), 1);
  EXPECT_EQ(appReadInt("brontavel 05", 9), 0);
}

}  // namespace
