// The per-sample loops of "LPF -24dB" and "Notch" (twoPole.cpp), of the band-pass (bandPass.cpp) and
// of the allpass phaser's pairs of lanes (allpassPhaser.cpp), in two forms. Their state and
// coefficients do not fit the i686 build's eight vector registers in one loop (moduleWholeLoopFits
// false): there each runs its parts one after the other, each part's state in registers. The builds
// with sixteen registers keep the one loop: apart, the parts' chains overlap less (1.5 to 4 % of the
// filter's time). Both forms do the same operations in the same order, so give the same samples and
// memory bit for bit (tests/modules/filterLoops_test.cpp holds them to each other on every build).
// Always inlined, as the loops were where they are used.
#pragma once

#include "engine/engine.h"
#include "modules/moduleLoopForm.h"

// "LPF -24dB" over samples n .. end - 1 of one segment (at most 8 samples): two sections, the first fed
// back from the second's output 8 samples before. hz[i] = z[i-8], hz[i+7] = z[i-1]; y1, y2 the first
// section's last two outputs. Apart, the first section runs over the segment first (its output kept
// in x), reading the second's output from before the segment.
template <bool oneLoop>
__attribute__((always_inline)) inline void filterLpf24Run(float* x, float* hz, int n, int end, float g0, float a1,
                                                          float a2, float k, float gain, float& y1, float& y2) {
  if constexpr (oneLoop) {
    for (; n < end; ++n) {
      const float y = g0 * ((x[n] + 1e-24f) - k * hz[n]) + a1 * y1 + a2 * y2 + 1e-24f;
      const float z = g0 * y + a1 * hz[n + 7] + a2 * hz[n + 6] + 1e-24f;
      y2 = y1;
      y1 = y;
      hz[n + 8] = z;
      x[n] = gain * z;
    }
    return;
  }
  for (int i = n; i < end; ++i) {
    const float y = g0 * ((x[i] + 1e-24f) - k * hz[i]) + a1 * y1 + a2 * y2 + 1e-24f;
    y2 = y1;
    y1 = y;
    x[i] = y;
  }
  for (; n < end; ++n) {
    const float z = g0 * x[n] + a1 * hz[n + 7] + a2 * hz[n + 6] + 1e-24f;
    hz[n + 8] = z;
    x[n] = gain * z;
  }
}

// "Notch"'s coefficients of one segment: the low-pass section (g0, la1, la2, its resonance kLow), the
// high-pass section (h0, ha1, ha2, its resonance kHigh) and the high-pass output's factor.
struct FilterNotchCoefs {
  float g0, la1, la2, kLow;
  float h0, ha1, ha2, kHigh;
  float outFactor;
};

// "Notch" over samples n .. end - 1 of one segment: the low-pass section's outputs in ha (ha[i] =
// a[i-9], ha[i+8] = a[i-1]), the high-pass section's memory in b1, b2 (outputs) and w1, w2 (inputs).
// Each output is the sum of the previous sample's two section outputs. Apart, the high-pass section
// runs over the segment first, keeping each sample's previous output for the sum, then the low-pass
// section with the output.
template <bool oneLoop>
__attribute__((always_inline)) inline void filterNotchRun(float* x, float* ha, int n, int end,
                                                          const FilterNotchCoefs& c, float& b1, float& b2, float& w1,
                                                          float& w2) {
  if constexpr (oneLoop) {
    for (; n < end; ++n) {
      const float in = x[n];
      x[n] = ha[n + 8] + c.outFactor * b1 + 2e-24f;
      const float a = c.g0 * (in - c.kLow * ha[n]) + c.la1 * ha[n + 8] + c.la2 * ha[n + 7] + 2e-24f;
      const float w = c.h0 * (in + c.kHigh * b2) + 1e-24f;
      const float b = w - 2.0f * w1 + w2 + c.ha1 * b1 + c.ha2 * b2 + 1e-24f;
      ha[n + 9] = a;
      w2 = w1;
      w1 = w;
      b2 = b1;
      b1 = b;
    }
    return;
  }
  float hb[engineBlockMax];  // hb[i] = b[i-1]
  for (int i = n; i < end; ++i) {
    hb[i] = b1;
    const float w = c.h0 * (x[i] + c.kHigh * b2) + 1e-24f;
    const float b = w - 2.0f * w1 + w2 + c.ha1 * b1 + c.ha2 * b2 + 1e-24f;
    w2 = w1;
    w1 = w;
    b2 = b1;
    b1 = b;
  }
  for (int i = n; i < end; ++i) {
    const float in = x[i];
    x[i] = ha[i + 8] + c.outFactor * hb[i] + 2e-24f;
    ha[i + 9] = c.g0 * (in - c.kLow * ha[i]) + c.la1 * ha[i + 8] + c.la2 * ha[i + 7] + 2e-24f;
  }
}

// The band-pass's coefficient ramps over a block: a1, a2 and the input gain g, each stepped per sample.
struct FilterBandPassRamps {
  float a1, da1, a2, da2, g, dg;
};

// The band-pass over x[0 .. N - 1] in place: y1, y2 its last two outputs, u1, u2 its last two scaled
// inputs (u = g x). Apart, the scaled inputs of a run of 16 samples are worked out first, then the
// recursion runs over the run: over runs this short the processor works out the next run's inputs
// while the recursion waits on itself.
template <bool oneLoop>
__attribute__((always_inline)) inline void filterBandPassRun(float* x, int N, FilterBandPassRamps r, float& y1,
                                                             float& y2, float& u1, float& u2) {
  if constexpr (oneLoop) {
    for (int n = 0; n < N; ++n) {
      const float u = r.g * x[n] + 1e-24f;
      const float y = r.a1 * y1 + r.a2 * y2 + u - u2 + 2e-24f;
      x[n] = y;
      y2 = y1;
      y1 = y;
      u2 = u1;
      u1 = u;
      r.a1 += r.da1;
      r.a2 += r.da2;
      r.g += r.dg;
    }
    return;
  }
  const int run = 16;
  float hu[2 + engineBlockMax];  // hu[n] = u[n-2]
  hu[0] = u2;
  hu[1] = u1;
  for (int n0 = 0; n0 < N; n0 += run) {
    const int end = N - n0 < run ? N : n0 + run;
    for (int n = n0; n < end; ++n) {
      hu[n + 2] = r.g * x[n] + 1e-24f;
      r.g += r.dg;
    }
    for (int n = n0; n < end; ++n) {
      const float y = r.a1 * y1 + r.a2 * y2 + hu[n + 2] - hu[n] + 2e-24f;
      x[n] = y;
      y2 = y1;
      y1 = y;
      r.a1 += r.da1;
      r.a2 += r.da2;
    }
  }
  u1 = hu[N + 1];
  u2 = hu[N];
}

// Two lanes side by side in one 128-bit vector of doubles.
typedef double FilterPair __attribute__((vector_size(16)));

// The allpass phaser's N stages over two lanes side by side, lane0 and lane1 in place: y[k], w[k] stage
// k's last output and input; a the allpass coefficient and g the output gain, stepped per sample by da
// and dg; fb the feedback. Apart, the two ramps of a run of 16 samples are laid out first, then the
// stages run over the run: over runs this short the processor lays out the next run while the stages'
// chain still works on this one.
template <int N, bool oneLoop>
__attribute__((always_inline)) inline void filterPhaserPairRun(float* lane0, float* lane1, int frames, FilterPair* y,
                                                               FilterPair* w, FilterPair a, FilterPair da, FilterPair g,
                                                               FilterPair dg, FilterPair fb) {
  if constexpr (oneLoop) {
    for (int i = 0; i < frames; ++i) {
      const FilterPair x = {lane0[i], lane1[i]};
      FilterPair v = x + fb * y[N - 1];
      for (int k = 0; k < N; ++k) {
        const FilterPair out = a * (v - y[k]) + w[k];
        w[k] = v;
        y[k] = out;
        v = out;
      }
      const FilterPair result = (x + y[N - 1]) * g;
      lane0[i] = static_cast<float>(result[0]);
      lane1[i] = static_cast<float>(result[1]);
      a += da;
      g += dg;
    }
    return;
  }
  const int run = 16;
  for (int i0 = 0; i0 < frames; i0 += run) {
    const int end = frames - i0 < run ? frames : i0 + run;
    FilterPair as[run], gs[run];
    for (int i = i0; i < end; ++i) {
      as[i - i0] = a;
      gs[i - i0] = g;
      a += da;
      g += dg;
    }
    for (int i = i0; i < end; ++i) {
      const FilterPair x = {lane0[i], lane1[i]};
      FilterPair v = x + fb * y[N - 1];
      for (int k = 0; k < N; ++k) {
        const FilterPair out = as[i - i0] * (v - y[k]) + w[k];
        w[k] = v;
        y[k] = out;
        v = out;
      }
      const FilterPair result = (x + y[N - 1]) * gs[i - i0];
      lane0[i] = static_cast<float>(result[0]);
      lane1[i] = static_cast<float>(result[1]);
    }
  }
}
