// The Midi page frame on a real window under Xvfb: the first show builds it on tab 1 with Undo and Paste
// greyed; the tab buttons, clicked with posted input, show exactly one panel each and set the Edit
// menu's kinds; a refresh while the page is hidden changes nothing and the refresh request is applied
// at the next show; the Tuning menu's "Edit..." lands on the Tune tab; captures of every tab kept as
// PNG; the time of a show, a full refresh and a tab switch.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "controls/ctrlItems.h"
#include "controls/pane.h"
#include "controls/winSlots.h"
#include "engine/controllerMap.h"
#include "engine/engine.h"
#include "midi/midiPage.h"
#include "midiPageRig.h"
#include "pages/clipKinds.h"
#include "pages/midiSlots.h"
#include "preset/undo.h"
#include "support/threadTime.h"
#include "support/timeFactor.h"
#include "support/windowCapture.h"
#include "uiaTestSupport.h"

namespace {

const int16_t kWin = kPageWin;

bool undoEnabled() { return undoGetMenuText(nullptr, 0); }

// The Edit menu as a notescale undo and paste left it, before the page is shown.
void pendingNotescaleEdits() {
  undoSetKind(undoKindNotescale);
  undoSetEnabled(1);
  clipSetPasteKind(clipKindNoteScale);
  clipEnablePaste(1);
}

void resetEditMenu() {
  clipReset();
  undoSetKind(undoKindNone);
}

// The page's client area painted now and kept as PNG.
void capture(MidiPageRig& page, const std::string& name) {
  InvalidateRect(page.hwnd(), nullptr, FALSE);
  UpdateWindow(page.hwnd());
  CapturedWindow shot;
  ASSERT_FALSE(windowCapturePng(page.hwnd(), name, &shot).empty()) << name;
  EXPECT_EQ(shot.width, midiPageWidth);
  EXPECT_GE(shot.height, midiPageHeight);
}

}  // namespace

// The first show builds the page (the main window's builder did not), on tab 1, with Undo and Paste
// greyed although a notescale undo and paste wait; each tab button then shows its panel alone, and
// only the Note Scaling tab offers the notescale copy, undo and paste.
TEST(MidiPage, FirstShowBuildsOnTabOneAndEachTabShowsItsPanelAlone) {
  runInApplication([&](RecordingApplication&) {
    MidiPageRig page(false);
    winSelectPort(kWin, nullptr);
    ASSERT_EQ(paneGetOption(kWin, midiPaneId), 0);
    EXPECT_FALSE(midiPageIsShown(kWin));
    pendingNotescaleEdits();
    page.show();
    winSelectPort(kWin, nullptr);
    EXPECT_EQ(paneGetOption(kWin, midiPaneId), 1) << "built by the show";
    EXPECT_TRUE(midiPageIsShown(kWin));
    EXPECT_EQ(midiPageCurrentTab(), 1);
    EXPECT_EQ(page.shownPanels(), "2");
    EXPECT_EQ(page.pressedTabs(), "6");
    EXPECT_FALSE(undoEnabled());
    EXPECT_EQ(clipPasteEnabled(), 0);
    EXPECT_EQ(clipGetCopyKind(), clipKindNone);
    capture(page, "midi-page-tab-1.png");

    const struct {
      uint16_t tab;
      int16_t number;
      const char* panel;
      int16_t copyKind;
      bool offersNotescale;
    } tabs[] = {
        {midiItemTabVelocity, 2, "3", clipKindNone, false},    {midiItemTabNoteScale, 3, "4", clipKindNoteScale, true},
        {midiItemTabTune, 4, "5", clipKindNone, false},        {midiItemTabNoteScale, 3, "4", clipKindNoteScale, true},
        {midiItemTabControllers, 1, "2", clipKindNone, false},
    };
    for (const auto& t : tabs) {
      SCOPED_TRACE("tab " + std::to_string(t.number));
      page.click(t.tab);
      EXPECT_EQ(midiPageCurrentTab(), t.number);
      EXPECT_EQ(page.shownPanels(), t.panel);
      EXPECT_EQ(page.pressedTabs(), std::to_string(t.tab));
      EXPECT_EQ(clipGetCopyKind(), t.copyKind);
      char copy[64] = {0};
      EXPECT_EQ(clipCopyLabel(copy), t.offersNotescale);
      EXPECT_EQ(std::string(copy), t.offersNotescale ? "Copy Notescale Map" : "Copy");
      EXPECT_EQ(undoEnabled(), t.offersNotescale);
      EXPECT_EQ(clipPasteEnabled() != 0, t.offersNotescale);
      // The controls of the tab in front only.
      EXPECT_EQ(page.shown(midiItemBendDepth), t.number == 1);
      EXPECT_EQ(page.shown(midiItemVelocityBoxFirst), t.number == 2);
    }
    // A second click on the tab in front changes nothing.
    page.click(midiItemTabControllers);
    EXPECT_EQ(page.pressedTabs(), "6");
    EXPECT_EQ(page.shownPanels(), "2");

    // The current tab survives hiding; a tab number outside 1..4 leaves the page as it is.
    page.click(midiItemTabVelocity);
    page.show(false);
    EXPECT_FALSE(midiPageIsShown(kWin));
    page.show();
    EXPECT_EQ(page.shownPanels(), "3");
    for (int16_t bad : {0, 5, -1, 300}) midiPageSelectTab(kWin, bad);
    EXPECT_EQ(midiPageCurrentTab(), 2);
    EXPECT_EQ(page.shownPanels(), "3");
    capture(page, "midi-page-tab-2.png");
    page.click(midiItemTabNoteScale);
    capture(page, "midi-page-tab-3.png");
    page.click(midiItemTabTune);
    capture(page, "midi-page-tab-4.png");
    resetEditMenu();
  });
}

// The window the main window's builder made: the page is built hidden and shows on its first show; its
// size is the page's own.
TEST(MidiPage, BuiltHiddenThenShownAtThePagesSize) {
  runInApplication([&](RecordingApplication&) {
    MidiPageRig page;
    winSelectPort(kWin, nullptr);
    EXPECT_EQ(paneGetOption(kWin, midiPaneId), 1);
    EXPECT_FALSE(midiPageIsShown(kWin));
    EXPECT_FALSE(midiPageRefresh(kWin)) << "hidden";
    page.show();
    EXPECT_TRUE(midiPageIsShown(kWin));
    EXPECT_EQ(page.shownPanels(), "2");
    EXPECT_EQ(winGetClientWidth(kWin), midiPageWidth);
    EXPECT_EQ(winGetClientHeight(kWin), midiPageHeight);
    EXPECT_FALSE(midiPageIsShown(0));
  });
}

// A refresh while the page is hidden shows nothing new; the refresh request of another page is applied
// when the page next updates its Edit menu (every show), and the refresh clears it.
TEST(MidiPage, HiddenRefreshChangesNothingAndARequestRefreshesAtTheNextShow) {
  runInApplication([&](RecordingApplication&) {
    MidiPageRig page;
    Engine* e = page.engine();
    page.show();
    EXPECT_EQ(midiPageRefreshPending(), 0) << "the show's refresh clears the request";
    EXPECT_DOUBLE_EQ(page.boxValue(midiItemBendDepth), 24.0);

    page.show(false);
    ccMapSetPitchBendRange(e, 30.0);
    midiPageMarkChanged(kWin);
    midiPageRefreshEntry(kWin);
    EXPECT_DOUBLE_EQ(page.boxValue(midiItemBendDepth), 24.0) << "hidden: nothing refreshed";
    EXPECT_EQ(midiPageRefreshPending(), 1);
    page.show();
    EXPECT_DOUBLE_EQ(page.boxValue(midiItemBendDepth), 30.0);
    EXPECT_EQ(midiPageRefreshPending(), 0);

    // Shown: the Edit-menu update refreshes only on request.
    ccMapSetPitchBendRange(e, 40.0);
    midiPageUpdateEditMenu(kWin, 1);
    EXPECT_DOUBLE_EQ(page.boxValue(midiItemBendDepth), 30.0);
    midiPageMarkChanged(kWin);
    midiPageUpdateEditMenu(kWin, 0x100);
    EXPECT_DOUBLE_EQ(page.boxValue(midiItemBendDepth), 30.0) << "a flag without its low byte does nothing";
    midiPageUpdateEditMenu(kWin, 1);
    EXPECT_DOUBLE_EQ(page.boxValue(midiItemBendDepth), 40.0);
    EXPECT_EQ(midiPageRefreshPending(), 0);

    // Without an engine in the window's data no entry point does anything.
    ccMapSetPitchBendRange(e, 50.0);
    winSetUserData(kWin, nullptr);
    EXPECT_FALSE(midiPageRefresh(kWin));
    midiPageSelectTab(kWin, 3);
    midiPageShow(kWin, 0);
    midiPageOpenTuningEditor(kWin);
    midiPageRefreshAndShow(kWin);
    winSetUserData(kWin, &page.data);
    EXPECT_EQ(midiPageCurrentTab(), 1);
    EXPECT_TRUE(midiPageIsShown(kWin));
    EXPECT_DOUBLE_EQ(page.boxValue(midiItemBendDepth), 40.0);
  });
}

// The Tuning menu's "Edit..." switches to the page on its Tune tab; the controller slots' request shows
// it on tab 1, refreshed.
TEST(MidiPage, TuningEditLandsOnTheTuneTabAndSlotsOnTabOne) {
  runInApplication([&](RecordingApplication&) {
    MidiPageRig page;
    midiPageOpenTuningEditor(kWin);
    drainMessages();
    EXPECT_TRUE(midiPageIsShown(kWin));
    EXPECT_EQ(midiPageCurrentTab(), 4);
    EXPECT_EQ(page.shownPanels(), "5");
    EXPECT_EQ(page.pressedTabs(), "9");
    ccMapSetPitchBendRange(page.engine(), 7.0);
    midiPageRefreshAndShow(kWin);
    drainMessages();
    EXPECT_EQ(midiPageCurrentTab(), 1);
    EXPECT_EQ(page.shownPanels(), "2");
    EXPECT_DOUBLE_EQ(page.boxValue(midiItemBendDepth), 7.0);
  });
}

// Under Wine: the first show (which builds the page), a show of the built page, a full refresh of the
// shown page and one tab switch by a posted click, in milliseconds.
TEST(MidiPage, ShowRefreshAndTabSwitchTimes) {
  runInApplication([&](RecordingApplication&) {
    MidiPageRig page(false);
    auto t0 = std::chrono::steady_clock::now();
    page.show();
    const double firstShowMs = msSince(t0);
    const int runs = 20;
    double showMs = 0;
    for (int i = 0; i < runs; ++i) {
      page.show(false);
      t0 = std::chrono::steady_clock::now();
      page.show();
      showMs += msSince(t0) / runs;
    }
    t0 = std::chrono::steady_clock::now();
    double cpu0 = threadCpuMs();
    for (int i = 0; i < runs; ++i) midiPageRefresh(kWin);
    drainMessages();
    const double refreshMs = msSince(t0) / runs;
    const double refreshCpuMs = (threadCpuMs() - cpu0) / runs;
    t0 = std::chrono::steady_clock::now();
    cpu0 = threadCpuMs();
    for (int i = 0; i < runs; ++i) page.click(i % 2 ? midiItemTabControllers : midiItemTabVelocity);
    UpdateWindow(page.hwnd());
    const double switchMs = msSince(t0) / runs;
    const double switchCpuMs = (threadCpuMs() - cpu0) / runs;
    std::printf(
        "Midi page: first show (builds) %.2f ms, show %.2f ms, full refresh %.3f ms, "
        "tab switch (posted click) %.2f ms\n",
        firstShowMs, showMs, refreshMs, switchMs);
    RecordProperty("firstShowMs", std::to_string(firstShowMs));
    RecordProperty("showMs", std::to_string(showMs));
    RecordProperty("refreshMs", std::to_string(refreshMs));
    RecordProperty("tabSwitchMs", std::to_string(switchMs));
    std::printf("Midi page: full refresh %.3f ms, tab switch %.2f ms of processor\n", refreshCpuMs, switchCpuMs);
    MORVANE_EXPECT_TIME(EXPECT_LT(refreshCpuMs, 50.0));
    MORVANE_EXPECT_TIME(EXPECT_LT(switchCpuMs, 100.0));
  });
}
