// Popup selectors and the popup table: choices through the menu seam (a hook that answers for the
// modal menu loop), menus built when the selector opens, check marks, a library menu hung under a
// selector, context menus at the mouse, the table's limits, and one real menu closed by a posted cancel.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "GPRegistryKey.h"
#include "GPSystemEntry.h"
#include "controls/ctrlDraw.h"
#include "controls/ctrlItems.h"
#include "controls/picture.h"
#include "controls/popupAtMouse.h"
#include "controls/selector.h"
#include "controls/waveSelector.h"
#include "controls/winSlots.h"
#include "engine/engine.h"
#include "kitTestSupport.h"
#include "preset/library.h"
#include "preset/wave.h"
#include "preset/waveMenu.h"
#include "support/tempDir.h"
#include "support/timeFactor.h"
#include "support/windowCapture.h"
#include "uiSeams/popupMenu.h"
#include "uiaTestSupport.h"

// The file's own namespace keeps its local names apart from the other test files of the program.
namespace selectortest {

namespace {

// Each callback appends one line here and the tests compare the whole list, so SeamScope and the
// tests clear it before each case they check.
std::vector<std::string> g_log;
int g_answer;   // what the seam answers
HMENU g_shown;  // the menu it was asked to show
// Counted when the hook runs, because a menu built on opening is destroyed after the choice and
// can no longer be counted afterwards.
int g_shownCount;
// Screen coordinates, as the hook receives them; the tests convert the selector's client corner
// with ClientToScreen to compare.
POINT g_shownAt;

// Installed by SeamScope in place of the modal menu loop: it records the menu handle, its item
// count and position, then returns g_answer. The tests treat an answer of 0 as a dismissed menu,
// with no choice callback.
int answer(void* menu, int x, int y, void*) {
  g_shown = static_cast<HMENU>(menu);
  g_shownCount = GetMenuItemCount(g_shown);
  g_shownAt = {x, y};
  return g_answer;
}

// Answers with the first entry of the submenu under the selector's first entry.
int answerFromSubmenu(void* menu, int, int, void*) {
  // A null submenu gives 0, the same answer as a dismissed menu.
  HMENU sub = GetSubMenu(static_cast<HMENU>(menu), 0);
  return sub ? static_cast<int>(GetMenuItemID(sub, 0)) : 0;
}

// The tests expect the answer 17 * 256 + 3 to arrive here as menu 17, entry 3, and the answer 2 to
// arrive as menu 0, entry 2.
void chosen(ControlItem* item, int16_t menu, int16_t entry) {
  g_log.push_back("chosen " + std::to_string(item->id) + " " + std::to_string(menu) + " " + std::to_string(entry));
}

// Called with 1 before the menu is shown and with 0 after it closes. On 1 it fills the selector's
// menu with two entries, which the test later counts through g_shownCount.
void opening(ControlItem* item, int32_t flag) {
  g_log.push_back("opening " + std::to_string(flag));
  if (flag) {
    // The item's window id is narrowed to the 16-bit WinId that menuAppendItem takes.
    const WinId win = static_cast<int16_t>(item->windowId);
    menuAppendItem(win, static_cast<uint16_t>(item->id), 1, 1, "Built", 0);
    menuAppendItem(win, static_cast<uint16_t>(item->id), 2, 1, "On open", 0);
  }
}

// Logs the table index passed to popupMenuAtMouse together with the menu and entry of the choice.
void atMouse(int16_t index, int16_t menu, int16_t entry) {
  g_log.push_back("at mouse " + std::to_string(index) + " " + std::to_string(menu) + " " + std::to_string(entry));
}

// Installs the hook and resets the log, the answer and the shown menu. Removing the hook on
// destruction lets a later test run the real menu loop.
struct SeamScope {
  SeamScope() {
    popupSetTrackHook(answer);
    g_log.clear();
    g_answer = 0;
    g_shown = nullptr;
  }
  ~SeamScope() { popupSetTrackHook(nullptr); }
};

// A timer callback that ends the thread's active menu loop with EndMenu.
GP_SYSTEM_ENTRY void CALLBACK endMenuBackstop(HWND, UINT, UINT_PTR, DWORD) { EndMenu(); }

// The kit started fresh, the menu seam in place and kit window `slot` of the given size open (not
// yet shown).
struct SeamWindow {
  // Members are built in declaration order, so the kit and the seam exist before the window opens,
  // and the window is torn down first.
  SeamWindow(int16_t slot, int width, int height) : window(slot) { openKitWindow(window, slot, 8, width, height); }
  KitFixtureScope kit;
  SeamScope seam;
  KitWindow window;
};

// Reads the check state by 0-based position, not by entry number.
bool isChecked(HMENU menu, int position) {
  return (GetMenuState(menu, static_cast<UINT>(position), MF_BYPOSITION) & MF_CHECKED) != 0;
}

}  // namespace

TEST(ControlSelector, AChoiceReachesTheCallbackAsMenuAndEntry) {
  runInApplication([&](RecordingApplication&) {
    SeamWindow fixture(25, 200, 60);
    KitWindow& window = fixture.window;
    // Bitmap 1100 is the frame the selectors below use unless they name one.
    selectorSetDefaultBitmap(1100);
    ControlItem* s = selectorCreate(25, 1, 60, 10, 100, 0, 0, 0, "Wave", 1, chosen);
    ASSERT_NE(s, nullptr);
    winShow(25, 1);
    HWND hwnd = window.nativeHandle();
    // 17 * 256 + 3 = 4355; the expected log line splits it back into menu 17 and entry 3.
    g_answer = 17 * 256 + 3;
    // (80, 15) lies inside the selector, whose top-left corner is (60, 10).
    postClick(hwnd, 80, 15);
    ASSERT_EQ(g_log, (std::vector<std::string>{"chosen 1 17 3"}));
    POINT corner = {60, 10};
    ClientToScreen(hwnd, &corner);
    EXPECT_EQ(g_shownAt.x, corner.x);
    EXPECT_EQ(g_shownAt.y, corner.y) << "the menu opens at the top edge";
    EXPECT_EQ(g_shown, selectorData(s)->menu) << "the selector's own menu";
    // Dismissed: no choice.
    g_log.clear();
    // An answer of 0 is a dismissal, so chosen must not be called.
    g_answer = 0;
    postClick(hwnd, 80, 15);
    EXPECT_TRUE(g_log.empty());
    winCloseAll();
  });
}

TEST(ControlSelector, AMenuBuiltOnOpeningIsShownAndDestroyedAfterwards) {
  runInApplication([&](RecordingApplication&) {
    SeamWindow fixture(26, 200, 60);
    KitWindow& window = fixture.window;
    selectorSetDefaultBitmap(1100);
    // With selectorLabelInside the menu opens at the item's bottom edge, as the check further down
    // shows.
    selectorCreate(26, 1, 60, 10, 100, 0, selectorLabelInside, 0, "Mode", 1, chosen);
    selectorSetOpeningCallback(26, 1, opening);
    winShow(26, 1);
    HWND hwnd = window.nativeHandle();
    g_answer = 2;
    postClick(hwnd, 80, 15);
    // The second opening call comes after the choice, so a menu built on opening lives through the
    // choice callback.
    EXPECT_EQ(g_log, (std::vector<std::string>{"opening 1", "chosen 1 0 2", "opening 0"}));
    EXPECT_EQ(g_shownCount, 2) << "the menu the callback built";
    EXPECT_FALSE(IsMenu(g_shown)) << "destroyed after the choice";
    // Once the built menu is destroyed, the selector's pointer to it is cleared as well.
    EXPECT_EQ(selectorFind(26, 1)->menu, nullptr);
    POINT below = {60, ctrlFind(26, 1)->rect.bottom};
    ClientToScreen(hwnd, &below);
    EXPECT_EQ(g_shownAt.y, below.y) << "with the label inside, the menu opens at the bottom edge";
    g_log.clear();
    g_answer = 0;
    postClick(hwnd, 80, 15);
    // A dismissed menu still gets the closing call with 0.
    EXPECT_EQ(g_log, (std::vector<std::string>{"opening 1", "opening 0"})) << "dismissed: no choice";
    EXPECT_FALSE(IsMenu(g_shown));
    winCloseAll();
  });
}

TEST(ControlSelector, SelectingMovesTheCheckMarkAndTheChoiceText) {
  runInApplication([&](RecordingApplication&) {
    SeamWindow fixture(27, 200, 40);
    KitWindow& window = fixture.window;
    pictureCreate(27, 1, 0, 0, 200, 40, pictureFill | pictureOwnRect, 0, nullptr);
    pictureSetFillColor(27, 1, 176, 176, 176);
    selectorSetDefaultBitmap(1100);
    selectorCreate(27, 3, 60, 12, 110, 0, 0, 0, "Wave", 1, nullptr);
    // The static counter is set up once, so in one run the three entries get the numbers 1, 2 and
    // 3.
    for (const char* t : {"Saw", "Square", "Sine"}) {
      static int n = 0;
      menuAppendItem(27, 3, ++n, 1, t, 0);
    }
    SelectorData* d = selectorFind(27, 3);
    // A picture entry: the bitmap when it exists (greyed when not enabled), else the text.
    menuAppendItem(27, 3, 4, 0, "Meter", 1744);
    // Picture 2999 does not load, so this entry keeps its text, as the GetMenuStringA check
    // confirms.
    menuAppendItem(27, 3, 5, 1, "Missing", 2999);
    MENUITEMINFOA info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_BITMAP;
    ASSERT_TRUE(GetMenuItemInfoA(d->menu, 3, TRUE, &info));
    EXPECT_TRUE((info.fType & MFT_BITMAP) || info.hbmpItem) << "a bitmap entry";
    EXPECT_TRUE(info.fState & MFS_GRAYED);
    // The entry holds its picture once, until the window closes.
    EXPECT_EQ(bitmapHoldCount(1744), 1);
    char missing[32];
    GetMenuStringA(d->menu, 4, missing, sizeof missing, MF_BYPOSITION);
    EXPECT_STREQ(missing, "Missing");
    // Indexed by entry number: entry 4, Meter, keeps its picture id.
    EXPECT_EQ(d->entryPictures[4], 1744);
    // Entry numbers start at 1 and menu positions at 0, so entry 2 puts the check at position 1.
    selectorSelect(27, 3, 2);
    EXPECT_TRUE(isChecked(d->menu, 1));
    EXPECT_STREQ(d->choiceText, "Square");
    // Only one check is kept: selecting entry 3 removes the mark from position 1.
    selectorSelect(27, 3, 3);
    EXPECT_FALSE(isChecked(d->menu, 1));
    EXPECT_TRUE(isChecked(d->menu, 2));
    EXPECT_STREQ(d->choiceText, "Sine");
    // The default choice callback selects the chosen entry of the selector's own menu.
    winShow(27, 1);
    HWND hwnd = window.nativeHandle();
    // This selector has no callback, so the default one selects entry 1 and moves the check mark
    // and the text.
    g_answer = 1;
    postClick(hwnd, 100, 16);
    EXPECT_STREQ(d->choiceText, "Saw");
    EXPECT_TRUE(isChecked(d->menu, 0));
    EXPECT_FALSE(isChecked(d->menu, 2));
    UpdateWindow(hwnd);
    windowCapturePng(hwnd, "controls_selector.png");
    // A 100-character label and choice keep 31 characters and their terminator.
    std::string longText(100, 'L');
    ControlItem* s2 = selectorCreate(27, 4, 60, 30, 60, 0, selectorNoChecks, 0, longText.c_str(), 1, nullptr);
    ASSERT_NE(s2, nullptr);
    EXPECT_EQ(std::strlen(selectorData(s2)->label), 31u);
    selectorSetLabel(27, 4, longText.c_str());
    EXPECT_EQ(std::strlen(selectorData(s2)->choiceText), 31u);
    // Worked example: the 31-character label outside the item ends 3 pixels left of it and starts
    // 6 * 31 + 6 = 192 pixels left of it.
    EXPECT_EQ(selectorData(s2)->textRect.right, s2->rect.left - 3);
    EXPECT_EQ(selectorData(s2)->textRect.left, s2->rect.left - 6 * 31 - 6);
    // One bitmap instead of the frame: the item is that bitmap's width; the label inside keeps
    // 10 pixels free on the right unless the full width is asked for.
    ControlItem* one =
        selectorCreate(27, 5, 10, 2, 100, 0, selectorOneBitmap | selectorLabelInside, 1102, "x", 1, nullptr);
    // 13 is the width of bitmap 1102, which here takes the place of the frame.
    EXPECT_EQ(one->rect.right - one->rect.left, 13);
    EXPECT_EQ(selectorData(one)->textRect.right, one->rect.right - 10);
    EXPECT_EQ(bitmapHoldCount(1102), 3);
    EXPECT_EQ(bitmapHoldCount(1103), 2);
    winCloseAll();
    // Closing the windows gives back every hold on the selector bitmaps.
    for (int id = 1100; id <= 1105; ++id) EXPECT_EQ(bitmapHoldCount(id), 0) << id;
    EXPECT_EQ(bitmapHoldCount(1744), 0) << "the entry's picture is given back";
  });
}

TEST(ControlSelector, AChoiceInALibrarySubmenuReportsThatSubmenusSlot) {
  // A library folder of this test with one oscillator file.
  const std::string root = testTempDir() + "selector_lib" + testTempDir().back();
  char folderName[32];
  libFolderName(libKindOscillator, folderName, sizeof folderName);
  const std::string folder = root + folderName;
  CreateDirectoryA(root.c_str(), nullptr);
  CreateDirectoryA(folder.c_str(), nullptr);
  {
    FILE* f = std::fopen((folder + "Warm.gly").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    // A file holding only the oscillator kind's id and two zero words; the scan lists it as
    // "Warm".
    uint32_t head[3] = {libKindId(libKindOscillator), 0, 0};
    std::fwrite(head, sizeof head, 1, f);
    std::fclose(f);
  }
  runInApplication([&](RecordingApplication&) {
    KitFixtureScope kit;
    SeamScope seam;
    // Settings are opened only when no earlier test has opened them.
    if (!gpSettings()) gpOpenAppRegistry("MorvaneControlTests");
    gpSettings()->setString("LibrariesPath", root.c_str(), 0);
    libScanFolder(libKindOscillator);
    const int16_t slot = libGetKindHandle(libKindOscillator);
    // The library's menu takes its table slot from the free range, 16 and up.
    ASSERT_GE(slot, popupFirstFreeSlot);
    ASSERT_EQ(popupItemCount(slot), 1);
    char text[32];
    popupItemText(slot, 0, text, sizeof text);
    EXPECT_STREQ(text, "Warm");
    EXPECT_EQ(popupItemId(slot, 0), 1) << "the entry number, whatever the slot";
    KitWindow window(28);
    openKitWindow(window, 28, 8, 200, 60);
    selectorSetDefaultBitmap(1100);
    selectorCreate(28, 1, 60, 10, 100, 0, 0, 0, "Osc", 1, chosen);
    menuAppendItem(28, 1, 1, 1, "Load from library", 0);
    // Hangs the library's table menu under entry 1 of the selector's menu.
    menuAttachSubmenu(28, 1, 1, slot);
    winShow(28, 1);
    // Replaces SeamScope's hook, so the answer comes from the submenu's first entry.
    popupSetTrackHook(answerFromSubmenu);
    postClick(window.nativeHandle(), 80, 15);
    // The choice names the submenu's slot as its menu and the entry's own number, 1.
    EXPECT_EQ(g_log, (std::vector<std::string>{"chosen 1 " + std::to_string(slot) + " 1"}));
    winCloseAll();
    EXPECT_TRUE(popupExists(slot));
    // Closing the selector's window leaves the library's menu in the table and still valid.
    EXPECT_TRUE(IsMenu(static_cast<HMENU>(popupNativeHandle(slot)))) << "the selector's end keeps the table menu";
    // Clears the library state and the settings value, so other tests do not see this test's
    // folder.
    libResetForTest();
    gpSettings()->deleteValue("LibrariesPath", 0);
  });
}

TEST(ControlSelector, ContextMenusAtTheMouseCallBackWithSlotAndEntry) {
  runInApplication([&](RecordingApplication&) {
    SeamWindow fixture(29, 100, 40);
    const int16_t slot = popupFindFreeSlot();
    // popupCreate returns 1 when it made the menu.
    ASSERT_EQ(popupCreate(slot, 0, "module"), 1);
    popupAppend(slot, 4, true, "Copy");
    popupAppend(slot, 5, false, "-");
    EXPECT_EQ(popupItemId(slot, 0), 4);
    // popupCommand gives the command the menu loop returns for entry 4 of this slot, so the hook
    // answers as if Copy were picked.
    g_answer = popupCommand(slot, 4);
    popupMenuAtMouse(29, slot, atMouse);
    // The slot comes back both as the index and as the menu.
    EXPECT_EQ(g_log,
              (std::vector<std::string>{"at mouse " + std::to_string(slot) + " " + std::to_string(slot) + " 4"}));
    EXPECT_EQ(g_shown, popupNativeHandle(slot));
    g_log.clear();
    g_answer = 0;
    popupMenuAtMouse(29, slot, atMouse);
    // Neither call reaches the hook, so nothing is logged.
    popupMenuAtMouse(29, 3, atMouse);  // a free slot: no menu, nothing shown
    popupMenuAtMouse(29, -1, atMouse);
    EXPECT_TRUE(g_log.empty());
    popupDestroy(slot);
    winCloseAll();
  });
}

TEST(ControlSelector, TheTableHandsOutSlots127DownTo16AndThenNone) {
  std::vector<int16_t> made;
  // popupFindFreeSlot returns 0 when none is left, which ends the loop.
  for (int16_t s = popupFindFreeSlot(); s; s = popupFindFreeSlot()) {
    ASSERT_GE(s, popupFirstFreeSlot);
    ASSERT_EQ(popupCreate(s, 0, nullptr), 1);
    made.push_back(s);
  }
  // Slots are handed out from 127 down, so the full range 16..127 gives 112 menus.
  EXPECT_EQ(made.front(), 127);
  EXPECT_EQ(made.back(), 16);
  EXPECT_EQ(popupCreate(), 0) << "no menu when 16..127 are taken";
  // Slot 0 has no menu, so the append and the check change nothing.
  popupAppend(0, 1, true, "never");
  popupCheckItem(0, 1, true);
  EXPECT_EQ(popupItemCount(0), 0) << "slot 0 is never filled";
  // 0 and 128 both lie outside the table's range and give null.
  EXPECT_EQ(tableLookup128(0), nullptr);
  EXPECT_EQ(tableLookup128(128), nullptr);
  // 200 lies outside the table's range, so no menu is made.
  EXPECT_EQ(popupCreate(200, 0, nullptr), 0);
  EXPECT_EQ(popupCreate(127, 0, nullptr), 0) << "taken";
  // Slots below 16 are never handed out by popupFindFreeSlot, but can be created when asked for by
  // number.
  ASSERT_EQ(popupCreate(3, 0, nullptr), 1) << "low slots only on request";
  popupAppend(3, 1, true, "One");
  popupAppend(3, 2, true, "Two");
  popupCheckItem(3, 2, true);
  // The check set with 2 reads back with 1, so the two calls count entries differently.
  EXPECT_TRUE(popupItemChecked(3, 1));
  // Hangs the menu of slot 127 under entry 1, position 0, of slot 3.
  popupAttachSubmenu(3, 1, 127);
  EXPECT_EQ(GetSubMenu(static_cast<HMENU>(popupNativeHandle(3)), 0), popupNativeHandle(127));
  popupAttachSubmenu(3, 1, 0);                                             // no such menu: unchanged
  // DestroyMenu also destroys submenus, so the link is removed first and slot 127's menu survives
  // the destruction of slot 3.
  RemoveMenu(static_cast<HMENU>(popupNativeHandle(3)), 0, MF_BYPOSITION);  // keep 127 alive
  popupDestroy(3);
  for (int16_t s : made) popupDestroy(s);
  // With every slot freed, handing out starts at 127 again.
  EXPECT_EQ(popupFindFreeSlot(), 127);
}

TEST(ControlSelector, ARealMenuIsClosedByAPostedCancel) {
  runInApplication([&](RecordingApplication&) {
    KitFixtureScope kit;
    // No hook is installed, so the click runs the real modal menu loop.
    popupSetTrackHook(nullptr);
    KitWindow window(31);
    openKitWindow(window, 31, 8, 200, 60);
    selectorSetDefaultBitmap(1100);
    selectorCreate(31, 1, 60, 10, 100, 0, 0, 0, "Real", 1, chosen);
    selectorSetOpeningCallback(31, 1, opening);
    winShow(31, 1);
    HWND hwnd = window.nativeHandle();
    g_log.clear();
    // A backstop that ends the menu loop should the posted cancel not reach it.
    const UINT_PTR timer = SetTimer(nullptr, 0, 3000, endMenuBackstop);
    // The press opens the menu while drainMessages dispatches it; the cancel already waiting in
    // the queue behind it is what should end the loop.
    PostMessageA(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(80, 15));
    PostMessageA(hwnd, WM_CANCELMODE, 0, 0);
    const auto start = std::chrono::steady_clock::now();
    drainMessages();
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    // Killed at once, so the backstop cannot end a menu in a later test.
    KillTimer(nullptr, timer);
    // Releases the button the posted press left down.
    postRelease(hwnd, 80, 15);
    // A cancelled menu gives no choice, only the opening and closing calls.
    EXPECT_EQ(g_log, (std::vector<std::string>{"opening 1", "opening 0"}));
    MORVANE_EXPECT_TIME(EXPECT_LT(ms, 2000.0)) << "closed by the cancel, not the backstop";
    std::printf("real popup menu opened and cancelled in %.1f ms\n", ms);
    winCloseAll();
  });
}

TEST(ControlSelector, TheWaveChooserFillsASelectorAndItsChoiceBecomesTheLabel) {
  presetWavesInit();
  Engine* engine = engineCreate();
  ASSERT_NE(engine, nullptr);
  // The wave code finds the engine through the window's user data, whose first field is the engine
  // pointer; with no user data it leaves the label alone.
  struct PageData {
    Engine* engine;
  } page = {engine};
  runInApplication([&](RecordingApplication&) {
    SeamWindow fixture(30, 200, 60);
    KitWindow& window = fixture.window;
    winSetUserData(30, &page);
    selectorSetDefaultBitmap(1100);
    selectorCreate(30, 1, 60, 10, 100, 0, 0, 0, "Wave A", 1, chosen);
    // The choice text becomes the name of wave 2, which the test reads back through waveGetName.
    waveMenuSetLabel(30, 1, 2);
    char name[40] = {0};
    waveGetName(engine, 2, name);
    EXPECT_STREQ(selectorFind(30, 1)->choiceText, name);
    waveMenusInit();
    // Fills the selector's menu with three entries: the current wave, then the preset submenu,
    // then the factory submenu.
    waveMenusSetup(30, 1, true);
    HMENU menu = selectorFind(30, 1)->menu;
    ASSERT_EQ(GetMenuItemCount(menu), 3);
    char text[40];
    GetMenuStringA(menu, 0, text, sizeof text, MF_BYPOSITION);
    EXPECT_STREQ(text, name) << "the current wave first";
    const int16_t factory = waveMenuFactoryHandle();
    EXPECT_EQ(GetSubMenu(menu, 2), popupNativeHandle(factory));
    EXPECT_EQ(GetSubMenu(menu, 1), popupNativeHandle(waveMenuPresetHandle()));
    // Entry 3 of the factory list, chosen through the selector's menu.
    g_answer = static_cast<int>(GetMenuItemID(GetSubMenu(menu, 2), 2));
    postClick(window.nativeHandle(), 80, 15);
    ASSERT_EQ(g_log, (std::vector<std::string>{"chosen 1 " + std::to_string(factory) + " 3"}));
    // Turns entry 3 of the factory menu into the engine's wave number.
    const int16_t wave = waveMenuItemToWave(3, factory);
    waveMenuSetLabel(30, 1, wave);
    waveGetName(engine, wave, name);
    EXPECT_STREQ(selectorFind(30, 1)->choiceText, name);
    winSetUserData(30, nullptr);
    waveMenuSetLabel(30, 1, 5);  // no engine: unchanged
    EXPECT_STREQ(selectorFind(30, 1)->choiceText, name);
    winCloseAll();
    // Takes the wave menus back down after the window has closed.
    waveMenusSetup(30, 1, false);
    waveMenusClearFlag();
  });
  engineDestroy(engine);
}

}  // namespace selectortest
