// The pipe's per-sample loop (pipeEffect.cpp), in two forms. The loop runs the tube's two lines, the
// loop filter and five interpolated reads. Its pickups' reads are kept per sample and summed and scaled
// after it, and its write positions count from the sample's index: with the running sums and two
// counters, it held more values than the registers of either build. Beside that, the block's six glides
// (the wet gain, the pickups' four read offsets, the tube's length) fit the sixteen vector registers of
// x86_64, not the eight of the i686 build (moduleWholeLoopFits false), where the loop kept them in
// stack slots changed every pass: there they are laid out for the block first and the loop reads them.
// Laid out, they would cost the builds with sixteen registers 2 to 4 % of the pipe's time. Both forms
// do the same operations in the same order, so give the same samples, lines and state bit for bit
// (tests/modules/pipeLoop_test.cpp holds them to each other on every build). Always inlined, as the
// loop was where it is used.
#pragma once
#include <cstdint>

#include "engine/numeric.h"
#include "modules/effectRuntime.h"
#include "modules/moduleLoopForm.h"

// The pipe's guard level, added where the loop's values could fall into the denormal range.
const double pipeTiny = 1e-24;

// Line read at a position with linear interpolation; indexes wrap on the 32,768-sample line.
// Positions stay within a few turns of the line. The read position is the position on the grid of
// 1/65,536 that adding 2^36 gives it (exact to take back off), and its floor the sample read first.
inline double pipeInterp(const float* line, double x) {
  const std::int32_t i = numFloorToI32((x + 68719476736.0) - 68719476736.0);
  const double t = x - static_cast<double>(i);
  const double a = line[i & effectLineMask];
  const double b = line[(i + 1) & effectLineMask];
  return a + (b - a) * t;
}

// One block of the pipe: the lines and the loop's constants, and the values that run on from block
// to block, left where the block ends.
struct PipeBlock {
  float* line0;
  float* line1;
  const float* input;
  int a, b;              // input points: a samples into line 0, b into line 1
  bool upright;          // the feedback is not negative (else the reflection is inverted)
  double fb, c1, c2;     // feedback; loop filter input gain and pole
  double reflect;        // line 1 read offset of the reflection
  std::uint32_t w0, w1;  // write positions (within the line)
  double y;              // loop filter state
  double g, h;           // wet gain and its step per sample
  double r0, r0b, d0;    // pickup 0's read offsets on lines 0 and 1, and their step
  double r1, r1b, d1;    // pickup 1's
  double o, e;           // the loop's read offset on line 0 (the tube's length) and its step
};

// The block's n samples: pickup 0 into out0, pickup 1 into out1.
template <bool glidesFit>
__attribute__((always_inline)) inline void pipeRun(PipeBlock& p, int n, float* out0, float* out1) {
  double g = p.g, r0 = p.r0, r0b = p.r0b, r1 = p.r1, r1b = p.r1b, o = p.o, y = p.y;
  double gAt[effectBlockFrames], r0At[effectBlockFrames], r0bAt[effectBlockFrames];
  double r1At[effectBlockFrames], r1bAt[effectBlockFrames], oAt[effectBlockFrames];
  auto step = [&] {
    g += p.h;
    r0 -= p.d0;
    r0b += p.d0;
    r1 -= p.d1;
    r1b += p.d1;
    o -= p.e;
  };
  if constexpr (!glidesFit) {
    for (int j = 0; j < n; ++j) {
      gAt[j] = g;
      r0At[j] = r0;
      r0bAt[j] = r0b;
      r1At[j] = r1;
      r1bAt[j] = r1b;
      oAt[j] = o;
      step();
    }
  }
  float* line0 = p.line0;
  float* line1 = p.line1;
  double pick0a[effectBlockFrames], pick0b[effectBlockFrames], pick1a[effectBlockFrames], pick1b[effectBlockFrames];
  for (int j = 0; j < n; ++j) {
    if constexpr (glidesFit) gAt[j] = g;
    const std::uint32_t w0 = (p.w0 + j) & effectLineMask, w1 = (p.w1 + j) & effectLineMask;
    // Reflection from the end of line 1 into the start of line 0, inverted by negative feedback.
    const double v = line1[static_cast<std::int32_t>(p.reflect + w1) & effectLineMask] + pipeTiny;  // 0 .. 65,535
    line0[w0] = static_cast<float>(p.upright ? v : -v);
    // The end of line 0 through the loop filter into line 1.
    const double s = pipeInterp(line0, w0 + (glidesFit ? o : oAt[j])) + pipeTiny;
    y = (s * -p.fb) * p.c1 + y * p.c2 + pipeTiny;
    line1[w1] = static_cast<float>(y);
    // The input enters both lines at its point along the tube (read here, where it is used, so that it
    // does not hold a register across the filter).
    const double x = p.input[j];
    line0[(w0 + 32768 - p.a) & effectLineMask] += static_cast<float>(x);
    float& into1 = line1[(w1 + 32768 - p.b) & effectLineMask];
    into1 = static_cast<float>(p.upright ? into1 + x : into1 - x);
    pick0a[j] = pipeInterp(line0, w0 + (glidesFit ? r0 : r0At[j]));
    pick0b[j] = pipeInterp(line1, w1 + (glidesFit ? r0b : r0bAt[j]));
    pick1a[j] = pipeInterp(line0, w0 + (glidesFit ? r1 : r1At[j]));
    pick1b[j] = pipeInterp(line1, w1 + (glidesFit ? r1b : r1bAt[j]));
    if constexpr (glidesFit) step();
  }
  for (int j = 0; j < n; ++j) {
    out0[j] = static_cast<float>((pick0a[j] + pick0b[j] + pipeTiny) * gAt[j]);
    out1[j] = static_cast<float>((pick1a[j] + pick1b[j] + pipeTiny) * gAt[j]);
  }
  p.w0 = (p.w0 + n) & effectLineMask;
  p.w1 = (p.w1 + n) & effectLineMask;
  p.y = y;
  p.g = g;
  p.r0 = r0;
  p.r0b = r0b;
  p.r1 = r1;
  p.r1b = r1b;
  p.o = o;
}
