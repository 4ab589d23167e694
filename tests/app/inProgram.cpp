/*
 * Runs a GoogleTest suite inside the real program's message loop and gives the tests helpers for
 * driving and measuring window 1. runTestsInProgram keeps the run's options, answers every message
 * box with 0 through the hook, installs the Audio Setup hook, arms a 10 ms thread timer and enters
 * uiaRun. On a later beat the timer's callback runs every test, drops what the tests left in the
 * bank and posts WM_CLOSE, so uiaRun returns and the suite's result comes back out. pump, settle
 * and the pixel helpers (bitmapPixels, matchShare, textContrast) are what the tests use between
 * those two points.
 */
#include "inProgram.h"
#include "GPSystemEntry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "about/aboutDialog.h"
#include "app/appRegistry.h"
#include "app/mainWindow.h"
#include "app/synthApp.h"
#include "preset/bank.h"
#include "preset/bankFile.h"
#include "support/windowCapture.h"
#include "uiSeams/msgBox.h"

namespace {

// The options are read by the timer callback long after runTestsInProgram assigned them, so they
// live here rather than on its stack.
InProgramRun g_how;
// Starts as a failure, so a run whose tests never got to run does not report success.
int g_result = 1;

// The default Audio Setup hook does nothing, so an empty store's start is not held by that dialog.
void noAudioSetup(SynthApp*) {}

// This fires every 10 ms until window 1 exists and is enabled (when asked), then runs the suite
// exactly once.
GP_SYSTEM_ENTRY void CALLBACK runTests(HWND, UINT, UINT_PTR id, DWORD) {
  HWND main = appGetMainWindowHandle();
  // Not while the start-up splash runs its loop over window 1 (which is disabled meanwhile).
  if (g_how.untilWindowOneTakesInput && (!main || !IsWindowEnabled(main))) return;
  // The timer is killed before the suite runs, because the tests pump messages themselves and a
  // live timer would enter this callback again inside them.
  KillTimer(nullptr, id);
  if (g_how.beforeTests) g_how.beforeTests();
  g_result = RUN_ALL_TESTS();
  if (g_how.afterTests) g_how.afterTests();
  // What the tests did to the bank and the playing sound is not kept: closing asks nothing.
  if (SynthApp* program = app()) {
    // Clearing `changed` and noting the sound as stored means the close below finds nothing
    // unsaved to ask about.
    if (program->bank) program->bank->changed = 0;
    bankNoteSound(program->bank, program->engine);
  }
  // The close goes through the program's own WM_CLOSE path, and the end of that path ends uiaRun
  // in runTestsInProgram.
  PostMessageA(appGetMainWindowHandle(), WM_CLOSE, 0, 0);
}

}  // namespace

void clearProgramKeys() {
  RegDeleteKeyA(HKEY_CURRENT_USER, kUserKey);
  RegDeleteKeyA(HKEY_LOCAL_MACHINE, kMachineKey);
}

int runTestsInProgram(const InProgramRun& how) {
  g_how = how;
  // Every message box raised before a test installs its own capture returns 0 at once, so none can
  // block the loop.
  msgBoxSetHook([](void*, int, const char*, int) { return 0; }, nullptr);
  appStartHooks()->openAudioSetup = how.openAudioSetup ? how.openAudioSetup : noAudioSetup;
  // The timer has to exist before uiaRun, since uiaRun does not return until window 1 is closed.
  SetTimer(nullptr, 0, 10, runTests);
  uiaSetInstance(GetModuleHandleA(nullptr));
  uiaRun();
  // The user key is deleted again once the program has ended, because its quit query writes
  // settings there.
  RegDeleteKeyA(HKEY_CURRENT_USER, kUserKey);
  return g_result;
}

// Null when there is no application yet or it is not a SynthApp; engine() and bank() then return
// null too.
SynthApp* app() { return dynamic_cast<SynthApp*>(uiaApplication()); }
HWND mainHandle() { return appGetMainWindowHandle(); }
Engine* engine() { return app() ? app()->engine : nullptr; }
Bank* bank() { return app() ? app()->bank : nullptr; }

// Each round empties the queue and then sleeps 1 ms, so timers and other threads get a chance to
// post before the next round.
void pump(int rounds) {
  for (int r = 0; r < rounds; ++r) {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
    Sleep(1);
  }
}

void settle() {
  pump(5);
  // Waits until neither input nor posted messages are queued, giving pumpUntil a 5000 limit, with
  // a few plain rounds before and after.
  pumpUntil([] { return HIWORD(GetQueueStatus(QS_INPUT | QS_POSTMESSAGE)) == 0; }, 5000);
  pump(5);
}

// Loads bitmap resource `id` as a DIB section and reads it back as 32-bit pixels, row by row from
// the top. On a failed load it returns an empty vector and leaves *width and *height as they were.
std::vector<std::uint32_t> bitmapPixels(int id, int* width, int* height) {
  HBITMAP bitmap = static_cast<HBITMAP>(
      LoadImageA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(id), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
  std::vector<std::uint32_t> pixels;
  if (!bitmap) return pixels;
  BITMAP info;
  GetObjectA(bitmap, sizeof info, &info);
  *width = info.bmWidth;
  *height = info.bmHeight;
  BITMAPINFO bi = {};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = info.bmWidth;
  // A negative height asks for top-down rows, so pixel (x, y) sits at index y * width + x, the
  // same layout the capture uses.
  bi.bmiHeader.biHeight = -info.bmHeight;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  pixels.resize(static_cast<std::size_t>(info.bmWidth) * info.bmHeight);
  HDC dc = GetDC(nullptr);
  GetDIBits(dc, bitmap, 0, info.bmHeight, pixels.data(), &bi, DIB_RGB_COLORS);
  ReleaseDC(nullptr, dc);
  DeleteObject(bitmap);
  // Masking off the top byte leaves plain 0xRRGGBB values, which can be compared directly with a
  // capture's pixels.
  for (std::uint32_t& p : pixels) p &= 0xFFFFFF;
  return pixels;
}

// Gives the share of a w by h box at (x, y) in the capture whose pixels equal the same-size box at
// (sx, sy) in the bitmap. For example, 9711 equal pixels out of a 135 by 72 box (9720 pixels)
// gives about 0.9991. It returns 0 when the bitmap is missing, the box is empty, or the source box
// runs past the bitmap.
double matchShare(const CapturedWindow& cap, int id, int x, int y, int w, int h, int sx, int sy) {
  int bw = 0, bh = 0;
  const std::vector<std::uint32_t> bits = bitmapPixels(id, &bw, &bh);
  if (bits.empty() || w <= 0 || h <= 0 || sx + w > bw || sy + h > bh) return 0.0;
  int same = 0;
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i)
      same += cap.at(x + i, y + j) == bits[static_cast<std::size_t>(sy + j) * bw + sx + i] ? 1 : 0;
  return static_cast<double>(same) / (w * h);
}

namespace {
// The relative luminance of a 0xRRGGBB colour: each channel is linearised from sRGB and then
// weighted.
double luminance(std::uint32_t rgb) {
  auto lin = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
  return 0.2126 * lin(((rgb >> 16) & 255) / 255.0) + 0.7152 * lin(((rgb >> 8) & 255) / 255.0) +
         0.0722 * lin((rgb & 255) / 255.0);
}
}  // namespace

// The contrast of the text in a box of a capture: its commonest colour (the ground) against the colour
// that differs most from it (the glyphs' cores).
double textContrast(const CapturedWindow& cap, int left, int top, int right, int bottom) {
  // The box is clipped to the capture first, so a box lying wholly outside it returns 0.
  std::vector<std::uint32_t> colours;
  for (int y = std::max(0, top); y < std::min(cap.height, bottom); ++y)
    for (int x = std::max(0, left); x < std::min(cap.width, right); ++x) colours.push_back(cap.at(x, y));
  if (colours.empty()) return 0.0;
  // Sorting puts equal colours into runs; the longest run becomes the ground, and because the test
  // is a strict >, a tie keeps the smaller colour.
  std::sort(colours.begin(), colours.end());
  std::uint32_t ground = colours[0];
  std::size_t best = 0;
  for (std::size_t i = 0, j; i < colours.size(); i = j) {
    for (j = i; j < colours.size() && colours[j] == colours[i]; ++j) {
    }
    if (j - i > best) best = j - i, ground = colours[i];
  }
  // The ratio starts at 1 and keeps the largest (L1 + 0.05) / (L2 + 0.05) over all colours; black
  // glyphs on white ground give (1 + 0.05) / (0 + 0.05) = 21.
  double ratio = 1.0;
  for (std::uint32_t c : colours) {
    const double a = luminance(c), b = luminance(ground);
    ratio = std::max(ratio, (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05));
  }
  return ratio;
}

// The usual main for an in-program suite: an empty store, a start-up splash whose wait is already
// over, and tests held back until window 1 takes input. The default Audio Setup hook stays in
// place.
int runTestsOnceWindowOneTakesInput(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  clearProgramKeys();
  // Every time asked returns 1 << 30 ms, so the splash's timed wait counts as passed at once.
  aboutSetMillisFunction([](std::int64_t, std::int64_t) -> std::int64_t { return 1 << 30; });
  InProgramRun how;
  how.untilWindowOneTakesInput = true;
  return runTestsInProgram(how);
}
