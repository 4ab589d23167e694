/*
 * Builds 481-entry band-pass coefficient tables once, at static initialisation, and filters each
 * lane of a block in place. Per lane, bandPassProcess turns the bandwidth and resonance modulation
 * into Q and clamps the start and target pitch indices. It interpolates the tables at both
 * positions and ramps the coefficients linearly across the block. The recursion itself runs in
 * filterBandPassRun, with memory kept in memA. The index reached is stored, so the next block
 * starts its ramp where this one ended.
 */
#include "modules/bandPass.h"

#include <cmath>

#include "engine/engine.h"
#include "engine/numeric.h"
#include "engine/renderMath.h"
#include "modules/filterLoops.h"

// Memory A of a lane: y[n-1], y[n-2], u[n-1], u[n-2] (u the scaled input) in 0..3.

namespace {

BandPassTables build() {
  BandPassTables t{};
  const double pi = 3.14159265358979323846;
  // Entry j sits j/40 octave above 5 Hz at 44,100 Hz: j = 0 is 5 Hz, j = 480 is 20,480 Hz.
  for (int j = 0; j <= 480; ++j) {
    const double f = 5.0 * std::pow(2.0, j / 40.0);
    const double w = 2.0 * pi * f / 44100.0;
    const double rho = std::exp(-2.0 * pi * f / (30.0 * 44100.0));
    t.a[j] = static_cast<float>(-2.0 * std::cos(w));
    t.b[j] = static_cast<float>((1.0 + rho) * std::cos(w));
    t.c[j] = static_cast<float>(-rho);
    t.d[j] = static_cast<float>(2.0 / (1.0 - rho));
  }
  return t;
}

inline double lerp(const float* t, double x) {
  const int i = static_cast<int>(x);  // callers keep x within 25..476
  // Reads t[i + 1], so x must stay below 480. For example, x = 100.25 gives t[100] plus a quarter
  // of the way to t[101].
  return t[i] + (static_cast<double>(t[i + 1]) - t[i]) * (x - i);
}

inline float settle(float v) {
  // Non-finite and near-zero state restarts from 0; anything else is clamped to
  // ±bandPassStateLimit.
  if (!std::isfinite(v)) return 0.0f;
  if (numAbsBelow(v, 1e-24f)) return 0.0f;
  return numClampPassNaN(v, -bandPassStateLimit, bandPassStateLimit);
}

struct Coefs {
  double a1, a2, g;
};

Coefs coefsAt(double x, double bw, double inputGain) {
  const BandPassTables& T = bandPassTables;
  const double A = lerp(T.a, x), B = lerp(T.b, x), C = lerp(T.c, x), D = lerp(T.d, x);
  // With Q = 30 (bw = 1), a2 = C, and the gain is inputGain / (1 + D).
  return {-A - bw * numAbs(A + B), (1.0 + C) * bw - 1.0, inputGain / (1.0 + D / bw)};
}

}  // namespace

const BandPassTables bandPassTables = build();

void bandPassProcess(Engine* engine, FilterRecord* record, FilterVoiceState* state, float* x, std::int16_t,
                     std::int16_t frames) {
  const int N = frames;
  if (N < 1 || N > engineBlockMax) return;
  double Q = record->bandwidth * static_cast<double>(filterModMultiplier(engine, record, state, modRowFilterRes));
  // Q is clamped to 1..1e6.
  Q = numClamp(Q, 1.0, 1e6);
  const double bw = 30.0 / Q;
  // Q = 1 gives about 436.2, and any Q from about 35.1 up is capped at 476.
  double upper = 435.0 + 35.0 * Q / 30.0;
  if (upper > 476.0) upper = 476.0;
  const double c = filterTargetIndex(engine, record, state);
  // A non-finite target keeps the current index, so the block glides nowhere.
  const double p = numClamp<double>(std::isfinite(c) ? c : state->currentIndex, 80.0, upper);
  const double p0 = numClamp<double>(state->currentIndex, 25.0, upper);

  const double inputGain = record->gain * numPow(Q, 0.65);
  const Coefs from = coefsAt(p0, bw, inputGain), to = coefsAt(p, bw, inputGain);
  FilterBandPassRamps ramps;
  ramps.a1 = static_cast<float>(from.a1);
  ramps.a2 = static_cast<float>(from.a2);
  ramps.g = static_cast<float>(from.g);
  // Dividing by N makes the last sample's coefficients land one step short of the target values.
  ramps.da1 = static_cast<float>((to.a1 - from.a1) / N);
  ramps.da2 = static_cast<float>((to.a2 - from.a2) / N);
  ramps.dg = static_cast<float>((to.g - from.g) / N);

  // Adds a tiny offset every 20 samples, keeping the recursion out of denormal range.
  for (int i = 0; i < N; i += 20) x[i] += 1e-10f;
  float* m = state->memA;
  // Memory left by another type's kernel is brought within the guard first.
  float y1 = settle(m[0]) + 1e-24f, y2 = settle(m[1]) + 1e-24f, u1 = settle(m[2]) + 1e-24f, u2 = settle(m[3]) + 1e-24f;
  filterBandPassRun<moduleWholeLoopFits>(x, N, ramps, y1, y2, u1, u2);
  m[0] = settle(y1);
  m[1] = settle(y2);
  m[2] = settle(u1);
  m[3] = settle(u2);
  // The next block's ramp starts from this clamped target.
  state->currentIndex = static_cast<float>(p);
}

void filterRenderBpf(Engine* engine, FilterRecord* record, std::int16_t filter, std::int16_t frames) {
  filterRunLanes(engine, record, filter, frames, bandPassProcess);
}
