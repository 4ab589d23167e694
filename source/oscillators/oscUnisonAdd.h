// The per-unison-voice loops of "Double" and "Ringmod": two waves' phase ramps read and combined into a
// voice's buffer with the block's level curves. Two steady ramps (a held pitch: neither increment moves)
// take two vectors each and fit one loop in every build. Where two moving ramps do not fit one loop
// (oscTwoRampsFit: the i686 build's eight vector registers, where the loop spilled their phases and
// steps to the stack each pass), wave B is read on its own first (oscTableReadRamp, whose loop holds
// one ramp), and the loop that reads wave A takes B's samples from there. Every form gives the same
// samples and leaves the ramps where the others do, bit for bit (tests/oscillators/oscFastPaths_test.cpp
// checks them against the one loop of two moving ramps on every build). Always inlined, as the loops
// were where they are used.
#pragma once

#include "engine/engine.h"
#include "oscillators/oscTableRead.h"

// "Double": out += B x levelB + A x levelA. Ramp4: the four-sample form of the ramps (OscPhaseRamp4,
// or OscPhaseSteady4 where neither increment moves).
template <bool twoRamps, class Ramp4>
__attribute__((always_inline)) inline void oscDoubleRun(float* out, int n, const float* tableA, const float* tableB,
                                                        OscPhaseRamp& a, OscPhaseRamp& b, const float* levelA,
                                                        const float* levelB) {
  float termB[twoRamps ? 1 : 2 * engineBlockMax];
  if (!twoRamps) oscTableReadRamp(tableB, b, n, termB, levelB);
  int j = 0;
#ifdef OSC_TABLE_READ_SSE2
  if (n >= 4) {
    Ramp4 a4(a), b4(b);
    for (; j + 4 <= n; j += 4) {
      const __m128 fromB =
          twoRamps ? _mm_mul_ps(oscTableRead4(tableB, b4.p), _mm_loadu_ps(levelB + j)) : _mm_loadu_ps(termB + j);
      const __m128 x = _mm_add_ps(fromB, _mm_mul_ps(oscTableRead4(tableA, a4.p), _mm_loadu_ps(levelA + j)));
      _mm_storeu_ps(out + j, _mm_add_ps(_mm_loadu_ps(out + j), x));
      a4.advance();
      if (twoRamps) b4.advance();
    }
    a = a4.scalar(a.step);
    if (twoRamps) b = b4.scalar(b.step);
  }
#endif
  for (; j < n; ++j) {
    const float fromB = twoRamps ? oscTableRead(tableB, b.next()) * levelB[j] : termB[j];
    out[j] += fromB + oscTableRead(tableA, a.next()) * levelA[j];
  }
}

template <bool twoRamps>
__attribute__((always_inline)) inline void oscDoubleAddUnison(float* out, int n, const float* tableA,
                                                              const float* tableB, OscPhaseRamp& a, OscPhaseRamp& b,
                                                              const float* levelA, const float* levelB) {
#ifdef OSC_TABLE_READ_SSE2
  if (a.step == 0 && b.step == 0) {  // two steady ramps fit one loop in every build
    oscDoubleRun<true, OscPhaseSteady4>(out, n, tableA, tableB, a, b, levelA, levelB);
    return;
  }
  oscDoubleRun<twoRamps, OscPhaseRamp4>(out, n, tableA, tableB, a, b, levelA, levelB);
#else
  oscDoubleRun<twoRamps, OscPhaseRamp>(out, n, tableA, tableB, a, b, levelA, levelB);
#endif
}

// "Ringmod": out += A x (B x ring + dry), as (B x A) x ring + A x dry. Ramp4: the four-sample form
// of the ramps (OscPhaseRamp4, or OscPhaseSteady4 where neither increment moves).
template <bool twoRamps, class Ramp4>
__attribute__((always_inline)) inline void oscRingmodRun(float* out, int n, const float* tableA, const float* tableB,
                                                         OscPhaseRamp& a, OscPhaseRamp& b, const float* ring,
                                                         const float* dry) {
  float readB[twoRamps ? 1 : engineBlockMax];
  if (!twoRamps) oscTableReadRamp(tableB, b, n, readB);
  int j = 0;
#ifdef OSC_TABLE_READ_SSE2
  if (n >= 4) {
    Ramp4 a4(a), b4(b);
    for (; j + 4 <= n; j += 4) {
      const __m128 x = oscTableRead4(tableA, a4.p);
      const __m128 fromB = twoRamps ? oscTableRead4(tableB, b4.p) : _mm_loadu_ps(readB + j);
      const __m128 y =
          _mm_add_ps(_mm_mul_ps(_mm_mul_ps(fromB, x), _mm_loadu_ps(ring + j)), _mm_mul_ps(x, _mm_loadu_ps(dry + j)));
      _mm_storeu_ps(out + j, _mm_add_ps(_mm_loadu_ps(out + j), y));
      a4.advance();
      if (twoRamps) b4.advance();
    }
    a = a4.scalar(a.step);
    if (twoRamps) b = b4.scalar(b.step);
  }
#endif
  for (; j < n; ++j) {
    const float x = oscTableRead(tableA, a.next());
    const float fromB = twoRamps ? oscTableRead(tableB, b.next()) : readB[j];
    out[j] += fromB * x * ring[j] + x * dry[j];
  }
}

template <bool twoRamps>
__attribute__((always_inline)) inline void oscRingmodAddUnison(float* out, int n, const float* tableA,
                                                               const float* tableB, OscPhaseRamp& a, OscPhaseRamp& b,
                                                               const float* ring, const float* dry) {
#ifdef OSC_TABLE_READ_SSE2
  if (a.step == 0 && b.step == 0) {  // two steady ramps fit one loop in every build
    oscRingmodRun<true, OscPhaseSteady4>(out, n, tableA, tableB, a, b, ring, dry);
    return;
  }
  oscRingmodRun<twoRamps, OscPhaseRamp4>(out, n, tableA, tableB, a, b, ring, dry);
#else
  oscRingmodRun<twoRamps, OscPhaseRamp>(out, n, tableA, tableB, a, b, ring, dry);
#endif
}
