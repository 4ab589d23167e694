// The harmonics view on a real window under Xvfb: the bars of a sine (capture kept as PNG), mouse
// edits in both modes with posted input (one undo step per press-drag-release), an offset that
// survives an edit, the table commands of the harmonics menu, hostile waves and presses, the sound
// of a raised harmonic rendered through the engine, and the time of a drag step and of a refresh.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "../waveRig.h"
#include "engine/testAudioThread.h"
#include "preset/oscParams.h"
#include "support/signal.h"
#include "support/threadTime.h"
#include "support/timeFactor.h"
#include "support/windowCapture.h"
#include "uiaTestSupport.h"
#include "wave/waveHarmonics.h"
#include "wave/waveHarmonicsMath.h"
#include "wave/waveHarmonicsView.h"

using namespace waverig;

namespace {

const int16_t kWin = kPageWin;

std::uint32_t rgb(int r, int g, int b) { return (std::uint32_t(r) << 16) | (std::uint32_t(g) << 8) | std::uint32_t(b); }
const std::uint32_t kAmpColour = rgb(204, 254, 49);

// The page showing the harmonics view of a wave.
struct HarmPage : WaveHarness {
  int16_t index = -1;
  explicit HarmPage(const std::vector<float>& samples) {
    index = edit(samples);
    click(waveItemHarmTab);
    drainMessages();
  }
  CtrlRect display() { return rect(waveItemHarmDisplay); }
  int barX(int k) { return display().left + k * 8 + 4; }
  int ampY(double v) { return display().top - static_cast<int>(v); }  // v = top - y
  WaveHarmonic* table() { return waveEditBuffers()->harmonics; }
  void harmMenu(int entry) {
    waveHarmonicMenuCommand(item(waveItemHarmMenu), 0, static_cast<int16_t>(entry));
    drainMessages();
  }
};

CapturedWindow capture(WaveHarness& page, const char* name) {
  InvalidateRect(page.hwnd(), nullptr, FALSE);
  UpdateWindow(page.hwnd());
  drainMessages();
  CapturedWindow shot;
  EXPECT_FALSE(windowCapturePng(page.hwnd(), name, &shot).empty());
  return shot;
}

bool boundedWave(const std::vector<float>& s) {
  for (float v : s)
    if (!std::isfinite(v) || std::fabs(v) > 1.0f) return false;
  return true;
}

}  // namespace

// A sine of one cycle: harmonic 1 at full amplitude and phase 0, no other; the display shows bar 1
// at full height in the amplitude colour and no other amplitude bar above its base row.
TEST(HarmonicsView, ASineShowsOneFullBar) {
  runInApplication([&](RecordingApplication&) {
    HarmPage page(sine());
    const WaveHarmonic* t = page.table();
    EXPECT_NEAR(t[0].amp, 1.0, 1e-9);
    EXPECT_NEAR(t[0].phase, 0.0, 1e-6);
    for (int k = 1; k < 64; ++k) EXPECT_LT(t[k].amp, 1e-5) << k;
    EXPECT_EQ(harmonicsView()->ampBar[0], 0);
    EXPECT_EQ(harmonicsView()->ampBar[5], 128);
    const CapturedWindow shot = capture(page, "harmonics_sine.png");
    const CtrlRect r = page.display();
    ASSERT_GT(shot.width, r.right);
    for (int row = 1; row < 127; ++row) EXPECT_EQ(shot.at(page.barX(0), r.top + row), kAmpColour) << row;
    int strays = 0;
    for (int k = 1; k < 64; ++k)
      for (int row = 0; row < 126; ++row)
        if (shot.at(page.barX(k), r.top + row) == kAmpColour) ++strays;
    EXPECT_EQ(strays, 0);
    // The read-out of harmonic 1 under the mouse.
    EXPECT_NEAR(harmonicsGetAmp(kWin, 1), 1.0, 1e-9);
    EXPECT_NEAR(harmonicsGetAmp(kWin, 0), 1.0, 1e-9);  // limited to 1..64
  });
}

// Mode 13: one drag step from harmonic 10 to harmonic 20 sets 11..20 on a straight line between the
// two mouse heights; mode 12 changes only the harmonic pressed. One press-drag-release is one undo.
TEST(HarmonicsView, MouseEditsFollowTheModes) {
  runInApplication([&](RecordingApplication&) {
    HarmPage page(shape([](int i) {
      double s = 0;
      for (int h = 1; h <= 30; ++h) s += std::sin(2 * kPi * h * i / 1024 + h) / (h + 1);
      return 0.4 * s;
    }));
    const std::vector<float> before = page.current();
    WaveHarmonic was[64];
    for (int k = 0; k < 64; ++k) was[k] = page.table()[k];
    const int top = page.display().top;
    page.press(page.barX(10), top + 20);
    page.drag(page.barX(20), top + 60);
    page.release(page.barX(20), top + 60);
    for (int h = 11; h <= 20; ++h) {
      const double v = -20.0 + (h - 10) * (-40.0 / 10);
      EXPECT_NEAR(page.table()[h].amp, std::pow(2.0, v / 12), 1e-9) << h;
      EXPECT_EQ(page.table()[h].phase, was[h].phase) << h;
    }
    EXPECT_NEAR(page.table()[10].amp, std::pow(2.0, -20.0 / 12), 1e-9);  // the press itself
    for (int h : {0, 9, 21, 40, 63}) EXPECT_EQ(page.table()[h].amp, was[h].amp) << h;
    const std::vector<float> edited = page.current();
    EXPECT_GT(maxDiff(edited, before), 0.01);
    EXPECT_TRUE(boundedWave(edited));
    // The wave is the rebuild of the table with the residual.
    std::vector<float> resynth(waveLength), expect(waveLength);
    harmonicsRebuildSamples(page.table(), harmonicsView()->residual, resynth.data(), expect.data());
    EXPECT_LT(maxDiff(edited, expect), 1e-6);
    // One undo step: back to the wave before the press, and forward again.
    EXPECT_EQ(undoGetKind(), undoKindWaveform);
    waveEditUndoRedo(kWin, 0);
    EXPECT_LT(maxDiff(page.current(), before), 1e-6);
    waveEditUndoRedo(kWin, 1);
    EXPECT_LT(maxDiff(page.current(), edited), 1e-6);

    // Mode 12: a drag across other harmonics edits the one pressed (phase region here).
    page.click(waveItemHarmSingle);
    EXPECT_EQ(waveEditBuffers()->harmonicMode, waveItemHarmSingle);
    page.refresh();
    for (int k = 0; k < 64; ++k) was[k] = page.table()[k];
    page.press(page.barX(5), top + 200);
    EXPECT_EQ(harmonicsGetReadoutHarmonic(), 6);
    page.drag(page.barX(15), top + 180);
    page.drag(page.barX(30), top + 220);
    page.release(page.barX(30), top + 220);
    EXPECT_EQ(harmonicsGetReadoutHarmonic(), 0);
    EXPECT_NEAR(page.table()[5].phase, 6.28318530718 * (220 - 5 - 128) / 128.0, 1e-9);
    for (int k = 0; k < 64; ++k) {
      if (k != 5) {
        EXPECT_EQ(page.table()[k].phase, was[k].phase) << k;
      }
    }
    EXPECT_EQ(harmonicsView()->phaseBar[5], harmonicsPhaseBarMouse(page.table()[5].phase));
    // The read-out over the display in mode 12: harmonic 8 lights up at the second read-out on it.
    page.hover(page.barX(7) - 2, top + 60);
    waveEditMouseReadout(kWin);
    page.hover(page.barX(7), top + 62);
    waveEditMouseReadout(kWin);
    EXPECT_EQ(harmonicsView()->highlighted, 8);
    CapturedWindow shown;
    ASSERT_TRUE(captureShown(page.hwnd(), shown, "harmonics_highlight.png"));
    const int ox = winGetOriginX(kWin), oy = winGetOriginY(kWin);
    int lit = 0;
    for (int row = 0; row < 257; ++row)
      lit += shown.at(page.barX(7) + ox, page.display().top + row + oy) == rgb(68, 255, 211);
    EXPECT_GT(lit, 10);
    capture(page, "harmonics_edited.png");
  });
}

// A constant offset leaves the bars as they are, sits in the residual and survives a mouse edit.
TEST(HarmonicsView, AnOffsetSurvivesAnEdit) {
  runInApplication([&](RecordingApplication&) {
    const std::vector<float> plain =
        shape([](int i) { return 0.5 * std::sin(2 * kPi * i / 1024) + 0.2 * std::sin(2 * kPi * 3 * i / 1024); });
    HarmPage page(plain);
    std::int16_t amp[64], phase[64];
    for (int k = 0; k < 64; ++k) {
      amp[k] = harmonicsView()->ampBar[k];
      phase[k] = harmonicsView()->phaseBar[k];
    }
    page.setCurrent(shape([&](int i) { return plain[i] + 0.3; }));
    for (int k = 0; k < 64; ++k) {
      EXPECT_EQ(harmonicsView()->ampBar[k], amp[k]) << k;
      EXPECT_EQ(harmonicsView()->phaseBar[k], phase[k]) << k;
    }
    const int top = page.display().top;
    page.press(page.barX(4), top + 10);
    page.release(page.barX(4), top + 10);
    double mean = 0;
    for (float v : page.current()) mean += v / 1024.0;
    EXPECT_GT(mean, 0.15);
    EXPECT_TRUE(boundedWave(page.current()));
  });
}

// "Clear All" gives a sine plus the residual; "Invert Phase" twice gives the wave back; each is one
// undo step.
TEST(HarmonicsView, TheTableCommands) {
  runInApplication([&](RecordingApplication&) {
    HarmPage page(shape([](int i) {
      return 0.5 * std::sin(2 * kPi * 2 * i / 1024 + 1) + 0.3 * std::sin(2 * kPi * 7 * i / 1024) + 0.1;
    }));
    const std::vector<float> start = page.current();
    std::vector<float> residual(harmonicsView()->residual, harmonicsView()->residual + waveLength);
    page.harmMenu(harmCmdClearAll);
    std::vector<double> expect(waveLength);
    double p = 0;
    for (int n = 0; n < waveLength; ++n) {
      expect[n] = static_cast<float>(0.995 * std::sin(2 * kPi * n / 1024)) + residual[n];
      p = std::fmax(p, std::fabs(expect[n]));
    }
    const std::vector<float> cleared = page.current();
    for (int n = 0; n < waveLength; ++n) ASSERT_NEAR(cleared[n], expect[n] * 0.995 / p, 1e-5) << n;
    EXPECT_EQ(harmonicsView()->ampBar[0], 0);
    EXPECT_EQ(harmonicsView()->ampBar[1], 128);
    waveEditUndoRedo(kWin, 0);
    EXPECT_LT(maxDiff(page.current(), start), 1e-6);
    page.refresh();
    const std::vector<float> analysed = page.current();
    page.harmMenu(harmCmdInvert);
    EXPECT_GT(maxDiff(page.current(), analysed), 0.1);
    page.harmMenu(harmCmdInvert);
    // The rebuild normalises: the wave comes back at a peak of 0.995.
    const float scale = 0.995f / peakOf(analysed);
    EXPECT_LT(maxDiff(page.current(), shape([&](int i) { return analysed[i] * scale; })), 1e-5);
    page.harmMenu(harmCmdClearPhases);
    for (int k = 0; k < 64; ++k) EXPECT_EQ(page.table()[k].phase, 0.0);
  });
}

// Hostile waves analyse to finite bars; presses above, below and beside the display edit within
// range, and every written wave is finite and within -1..1.
TEST(HarmonicsView, HostileWavesAndPresses) {
  runInApplication([&](RecordingApplication&) {
    HarmPage page(sine());
    const std::vector<std::vector<float>> waves = {
        std::vector<float>(waveLength, NAN), std::vector<float>(waveLength, INFINITY),
        std::vector<float>(waveLength, 0.0f),
        shape([](int i) { return i % 3 == 0 ? NAN : (i % 3 == 1 ? -INFINITY : 1e30 * std::sin(i * 0.1)); })};
    for (const auto& w : waves) {
      page.setCurrent(w);
      for (int k = 0; k < 64; ++k) {
        ASSERT_TRUE(std::isfinite(page.table()[k].amp) && std::isfinite(page.table()[k].phase));
        ASSERT_GE(harmonicsView()->ampBar[k], 0);
        ASSERT_LE(harmonicsView()->ampBar[k], 128);
        ASSERT_GE(harmonicsView()->phaseBar[k], 0);
        ASSERT_LT(harmonicsView()->phaseBar[k], 126);
      }
      const CtrlRect r = page.display();
      page.press(r.left + 30, r.top + 40);
      page.drag(r.left - 200, r.top - 300);      // above and left of the window's display
      page.drag(r.right + 300, r.bottom + 300);  // below and right
      page.release(r.right + 300, r.bottom + 300);
      EXPECT_TRUE(boundedWave(page.current()));
      EXPECT_EQ(page.table()[0].amp, 1.0);     // the stroke's far left top: full amplitude
      page.press(r.left + 100, r.bottom - 2);  // the phase half's bottom
      page.drag(r.right + 50, r.top + 131);
      page.release(r.right + 50, r.top + 131);
      EXPECT_TRUE(boundedWave(page.current()));
      page.press(r.left + 8, r.top + 129);  // exactly on the zero row: amplitudes
      page.release(r.left + 8, r.top + 129);
      EXPECT_NEAR(page.table()[1].amp, std::pow(2.0, -128.0 / 12), 1e-12);
      EXPECT_TRUE(boundedWave(page.current()));
      // Presses outside the display reach no harmonic.
      WaveHarmonic kept[64];
      for (int k = 0; k < 64; ++k) kept[k] = page.table()[k];
      for (auto pt : {std::pair<int, int>{r.left + 40, r.top - 3},
                      {r.left - 3, r.top + 50},
                      {r.right + 3, r.top + 50},
                      {r.left + 40, r.bottom + 2}}) {
        page.press(pt.first, pt.second);
        page.release(pt.first, pt.second);
      }
      for (int k = 0; k < 64; ++k) EXPECT_EQ(page.table()[k].amp, kept[k].amp) << k;
    }
  });
}

// Raising harmonic 3 of a sine to the top: the rendered note has a third harmonic at about the level
// of the fundamental.
TEST(HarmonicsView, ARaisedHarmonicSounds) {
  runInApplication([&](RecordingApplication&) {
    HarmPage page(sine(0.9));
    Engine* e = page.engine();
    oscSetOn(e, 0, 1);
    oscSetType(e, 0, 0);
    oscSetBandLimited(e, 0, 1);
    oscSetWaveA(e, 0, static_cast<int16_t>(waveLocalIdBase + page.index));
    engineApplyPatchChange(e, 1);
    double f = 0;  // the fundamental, found on the pure sine
    auto ratio = [&](const std::vector<float>& s) {
      if (f == 0) f = signalPeakFrequency(s, 44100.0);
      const double a1 = signalToneAmplitude(s.data(), s.size(), 44100.0, f);
      const double a3 = signalToneAmplitude(s.data(), s.size(), 44100.0, 3 * f);
      return a1 > 0 ? a3 / a1 : 0.0;
    };
    const double pure = ratio(renderHeldNote(e, 40, true));
    EXPECT_LT(pure, 0.02);
    const int top = page.display().top;
    page.press(page.barX(2), top);
    page.release(page.barX(2), top);
    EXPECT_EQ(page.table()[2].amp, 1.0);
    const std::vector<float> raised = renderHeldNote(e, 40, false);
    const double third = ratio(raised);
    std::printf("third / first: sine %.4f, harmonic 3 raised %.3f\n", pure, third);
    EXPECT_NEAR(third, 1.0, 0.25);  // within about 2 dB
    EXPECT_TRUE(signalAllNormal(raised.data(), raised.size()));
  });
}

// The time of a drag step (a changed bar: rebuild, tables, repaint) and of a page refresh (analysis).
TEST(HarmonicsView, ADragStepAndARefreshAreQuick) {
  runInApplication([&](RecordingApplication&) {
    HarmPage page(sine());
    Engine* e = page.engine();
    for (int16_t c = 0; c < 3; ++c) {
      oscSetOn(e, c, 1);
      oscSetBandLimited(e, c, 1);
      oscSetWaveA(e, c, static_cast<int16_t>(waveLocalIdBase + page.index));
    }
    const CtrlRect r = page.display();
    page.press(r.left + 20, r.top + 50);
    const int steps = 60;
    const auto t0 = std::chrono::steady_clock::now();
    const double cpu0 = threadCpuMs();
    for (int k = 0; k < steps; ++k) page.drag(r.left + 20 + 7 * k, r.top + 30 + (k % 9) * 10);
    const double stepCpuMs = (threadCpuMs() - cpu0) / steps;
    const double stepMs = msSince(t0) / steps;
    page.release(r.left + 440, r.top + 50);
    const int refreshes = 40;
    const auto t1 = std::chrono::steady_clock::now();
    for (int k = 0; k < refreshes; ++k) waveEditRefreshSelector(kWin);
    const double refreshMs = msSince(t1) / refreshes;
    const auto t2 = std::chrono::steady_clock::now();
    for (int k = 0; k < refreshes; ++k) harmonicsAnalyze(kWin);
    const double analyseMs = msSince(t2) / refreshes;
    std::printf(
        "harmonics drag step (3 channels playing the wave): %.3f ms; page refresh %.3f ms; analysis with "
        "table rebuild %.3f ms\n",
        stepMs, refreshMs, analyseMs);
    RecordProperty("dragStepMs", std::to_string(stepMs));
    RecordProperty("refreshMs", std::to_string(refreshMs));
    std::printf("harmonics drag step: %.3f ms of processor\n", stepCpuMs);
    MORVANE_EXPECT_TIME(EXPECT_LT(stepCpuMs, 16.0));
  });
}

// Drags rebuild the wave and the oscillators' tables while an audio thread renders a held note: the
// output stays finite and free of denormals, and ends with the edited harmonics.
TEST(HarmonicsView, DragsWhileTheAudioPlaysStayClean) {
  runInApplication([&](RecordingApplication&) {
    HarmPage page(sine(0.9));
    Engine* e = page.engine();
    oscSetOn(e, 0, 1);
    oscSetType(e, 0, 0);
    oscSetBandLimited(e, 0, 1);
    oscSetWaveA(e, 0, static_cast<int16_t>(waveLocalIdBase + page.index));
    engineApplyPatchChange(e, 1);
    const std::uint8_t note[3] = {0x90, 60, 100};
    const int maxBlocks = 20000;
    std::vector<float> heard(static_cast<std::size_t>(maxBlocks) * 128);
    std::atomic<int> done{0};
    std::atomic<bool> stop{false};
    std::thread audio([&] {
      std::vector<float> o1(engineBlockMax), o2(engineBlockMax);
      float* os[2] = {o1.data(), o2.data()};
      for (int k = 0; k < maxBlocks && !stop.load(); ++k) {
        TestAudioThread::runClientSubBlock(e, os, 2, 0, k == 0 ? note : nullptr, k == 0 ? 1 : 0);
        std::copy(o1.begin(), o1.begin() + 128, heard.begin() + static_cast<std::ptrdiff_t>(k) * 128);
        done.store(k + 1);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
    });
    while (done.load() < 20) std::this_thread::yield();
    const CtrlRect r = page.display();
    for (int stroke = 0; stroke < 6; ++stroke) {
      page.press(r.left + 4 + stroke * 8, r.top + 10 + stroke * 7);
      for (int k = 0; k < 30; ++k) page.drag(r.left + 4 + 13 * k, r.top + 5 + ((k + stroke) % 11) * 11);
      page.release(r.left + 400, r.top + 40);
    }
    stop.store(true);
    audio.join();
    heard.resize(static_cast<std::size_t>(done.load()) * 128);
    EXPECT_GT(done.load(), 40);
    EXPECT_TRUE(signalAllNormal(heard.data(), heard.size()));
    EXPECT_GT(signalRms(heard), 0.001);
    EXPECT_TRUE(boundedWave(page.current()));
  });
}
