// The sound-field panners: a source placed at (x, y) feeds the front/back lane (B0) with y / r2, the
// left/right lane (B1) with x / r2 and the omni lane (B2) with 0.707 / sqrt(r2). The position glides a
// quarter of the remaining way each block and the gains ramp linearly over the block; a block whose
// gains do not change adds at fixed gains.
#include <cmath>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "engine/engine.h"
#include "engine/lfoRuntime.h"
#include "engine/numeric.h"
#include "engine/renderMath.h"
#include "engine/surround.h"

namespace {

struct Gains {
  float front, side, omni;  // lanes 0, 1, 2
};

Gains gainsAt(double x, double y, double r2) {
  return Gains{static_cast<float>(y / r2), static_cast<float>(x / r2), static_cast<float>(0.707 / numSqrt(r2))};
}

// Moves a value toward +1 (m > 0) or -1 (m < 0) by the fraction |m| of the remaining way.
double bend(double base, double m) {
  if (m == 0.0) return base;
  return m >= 0.0 ? base + m * (1.0 - base) : base + m * (1.0 + base);
}

// One axis of the glide: a quarter of the remaining way. Once less than the denormal guard (1e-24) of
// the way remains, the position takes its target and the glide ends, as the controller map's smoothed
// values end at that floor. Without it a glide toward 0 went on for some 2,600 blocks, the last ones in
// the double denormals, and its float gains passed through theirs; now a glide across the whole field
// ends within 195 blocks (0.57 s), its gains above 1e-25 until they reach 0. The guard lies far below
// any step a float gain can show, so no rendered sample changes.
double glideAxis(double current, double target, double smoothing) {
  const double next = numFiniteOr<double>(current + (target - current) * smoothing, 0.0);
  return numSnapWithin(next, target, numDenormalGuard);
}

// Position update shared by both panners: reads the position and returns the new smoothed point.
void nextPosition(PanState* s, double* nx, double* ny) {
  if (s->position) {
    s->baseX = s->position->x;
    s->baseY = s->position->y;
  }
  *nx = glideAxis(s->currentX, bend(s->baseX, s->modX), s->smoothing);
  *ny = glideAxis(s->currentY, bend(s->baseY, s->modY), s->smoothing);
}

bool sameGains(const Gains& a, const Gains& b) { return a.front == b.front && a.side == b.side && a.omni == b.omni; }

// Adds src into three lanes with gains ramping linearly from a to b (lane 0 skipped when told). The
// three ramps run in one loop: each is a chain of dependent additions, and side by side they overlap.
void addRamped3(const float* src, float* lane0, float* lane1, float* lane2, const Gains& a, const Gains& b, int n,
                bool skipLane0) {
  const float fn = static_cast<float>(n);
  const float step0 = (b.front - a.front) / fn, step1 = (b.side - a.side) / fn, step2 = (b.omni - a.omni) / fn;
  float g0 = a.front, g1 = a.side, g2 = a.omni;
  if (skipLane0) {
    for (int i = 0; i < n; ++i) {
      const float x = src[i];
      lane1[i] += x * g1;
      lane2[i] += x * g2;
      g1 += step1;
      g2 += step2;
    }
    return;
  }
  for (int i = 0; i < n; ++i) {
    const float x = src[i];
    lane0[i] += x * g0;
    lane1[i] += x * g1;
    lane2[i] += x * g2;
    g0 += step0;
    g1 += step1;
    g2 += step2;
  }
}

// dst[i] += src[i] x gain, four samples at a time: the -O2 vectorizer leaves the plain loop scalar (its
// count is any number, and src might overlap dst as far as it knows). The same product and sum per sample.
void addScaled(const float* src, float* dst, float gain, int n) {
  int i = 0;
#ifdef __SSE2__
  const __m128 g = _mm_set1_ps(gain);
  for (; i + 4 <= n; i += 4)
    _mm_storeu_ps(dst + i, _mm_add_ps(_mm_loadu_ps(dst + i), _mm_mul_ps(_mm_loadu_ps(src + i), g)));
#endif
  for (; i < n; ++i) dst[i] += src[i] * gain;
}

// Adds src into three lanes at fixed gains (lane 0 skipped when told): what addRamped3 adds, bit for bit,
// when both ends hold the same gains.
void addFixed3(const float* src, float* lane0, float* lane1, float* lane2, const Gains& a, int n, bool skipLane0) {
  if (!skipLane0) addScaled(src, lane0, a.front, n);
  addScaled(src, lane1, a.side, n);
  addScaled(src, lane2, a.omni, n);
}

float clampUnit(float v) { return numClampOr(v, -1.0f, 1.0f, 0.0f); }

const int panDestinationX = envDestPanLr;  // envelope destinations of the two pan axes
const int panDestinationY = envDestPanFb;

// Whether a channel owns an envelope slot with that destination.
bool ownsEnvelope(Engine* engine, std::int16_t source, int destination) {
  if (source > 2) return false;
  for (int i = 0; i < envSlotCount; ++i) {
    const EnvelopeSlot& slot = engine->envSlots[i];
    if (slot.allocated && slot.destination == destination && slot.owner == source) return true;
  }
  return false;
}

// The pan modulation of one axis: controller position c (0..1, 0.5 centre), the voice's LFO sum and,
// for a channel that owns an envelope with that destination, the envelope's multiplier.
double axisModulation(Engine* engine, std::int16_t source, std::int16_t voice, float c, double lfo, int destination,
                      bool envelope) {
  double p = bend(2.0 * c - 1.0, lfo);
  if (envelope) {
    const double e = engine->modMultipliers[source][voice][destination];
    p = bend(p, 2.0 * e - 1.0);
  }
  p = numFiniteOr<double>(p, 0.0);
  return numClamp(p, -1.0, 1.0);
}

}  // namespace

void panPositionInit(PanPosition* position) {
  if (!position) return;
  position->flag = 1;
  position->x = 0.0f;
  position->y = 0.0f;
}

void panStateInit(PanState* state, PanPosition* position) {
  if (!state) return;
  *state = PanState{0.5, 0.5, 0.5, 0.5, 0.25, 0.0, 0.0, position};
}

void panStateReset(PanState* state) {
  if (!state || !state->position) return;
  state->baseX = state->currentX = state->position->x;
  state->baseY = state->currentY = state->position->y;
}

void panSetPosition(Engine* engine, std::int16_t source, float x, float y) {
  if (!engine || source < 0 || source >= engineUnits) return;
  engine->panPositions[source].x = clampUnit(x);
  engine->panPositions[source].y = clampUnit(y);
}

float panGetPosition(Engine* engine, std::int16_t source, std::int16_t which) {
  if (!engine || source < 0 || source >= engineUnits) return 0.5f;
  return which == 0 ? engine->panPositions[source].x : engine->panPositions[source].y;
}

void surroundSetChannelPair(Engine* engine, std::int16_t channel, float a, float b) {
  panSetPosition(engine, channel, a, b);
}

float surroundGetChannelPair(Engine* engine, std::int16_t channel, std::int16_t which) {
  return panGetPosition(engine, channel, which);
}

void fieldPanMono(PanState* s, const float* src, float* lane0, float* lane1, float* lane2, std::int16_t n,
                  bool twoSpeakerLayout) {
  if (!s || !src || !lane0 || !lane1 || !lane2 || n < 1) return;
  double nx, ny;
  nextPosition(s, &nx, &ny);
  const double cx = s->currentX, cy = s->currentY;
  const Gains a = gainsAt(cx, cy, cx * cx + cy * cy + static_cast<double>(0.2f));
  const bool moved = nx != cx || ny != cy;
  const Gains b = moved ? gainsAt(nx, ny, nx * nx + ny * ny + static_cast<double>(0.2f)) : a;
  s->currentX = nx;
  s->currentY = ny;
  const int m = n & ~7;  // groups of eight frames
  if (sameGains(a, b))
    addFixed3(src, lane0, lane1, lane2, a, m, twoSpeakerLayout);
  else
    addRamped3(src, lane0, lane1, lane2, a, b, m, twoSpeakerLayout);
}

void fieldPanStereo(PanState* s, const float* srcLeft, const float* srcRight, float* lane0, float* lane1, float* lane2,
                    std::int16_t n) {
  if (!s || !srcLeft || !srcRight || !lane0 || !lane1 || !lane2 || n < 1) return;
  double nx, ny;
  nextPosition(s, &nx, &ny);
  const double cx = s->currentX, cy = s->currentY;
  for (int side = 0; side < 2; ++side) {
    const double x0 = side == 0 ? cx - (1.0 + cx) / 2.0 : cx + (1.0 - cx) / 2.0;
    const double x1 = side == 0 ? nx - (1.0 + nx) / 2.0 : nx + (1.0 - nx) / 2.0;
    const Gains a = gainsAt(x0, cy, 0.3 + x0 * x0 + cy * cy);
    const Gains b = gainsAt(x1, ny, 0.3 + x1 * x1 + ny * ny);
    const float* src = side == 0 ? srcLeft : srcRight;
    if (sameGains(a, b))
      addFixed3(src, lane0, lane1, lane2, a, n, false);
    else
      addRamped3(src, lane0, lane1, lane2, a, b, n, false);
  }
  s->currentX = nx;
  s->currentY = ny;
}

PanEnvelopes panFindEnvelopes(Engine* engine, std::int16_t source) {
  PanEnvelopes found{false, false};
  if (!engine || source < 0 || source >= engineUnits) return found;
  found.x = ownsEnvelope(engine, source, panDestinationX);
  found.y = ownsEnvelope(engine, source, panDestinationY);
  return found;
}

void panToFieldLanes(Engine* engine, std::int16_t source, std::int16_t voice, int inputLanes, const float* src,
                     float* lane0, float* lane1, float* lane2, std::int16_t n) {
  if (!engine || source < 0 || source >= engineUnits) return;
  panToFieldLanesWith(engine, source, voice, inputLanes, src, lane0, lane1, lane2, n, panFindEnvelopes(engine, source));
}

void panToFieldLanesWith(Engine* engine, std::int16_t source, std::int16_t voice, int inputLanes, const float* src,
                         float* lane0, float* lane1, float* lane2, std::int16_t n, PanEnvelopes envelopes) {
  if (!engine || source < 0 || source >= engineUnits || voice < 0 || voice >= engineMaxVoices || !src) return;
  PanState* s = &engine->panStates[source][voice];
  const ControllerSettings& c = engine->controllers;
  s->modX =
      axisModulation(engine, source, voice, c.positionLr, lfoSumFieldX(engine, voice), panDestinationX, envelopes.x);
  s->modY =
      axisModulation(engine, source, voice, c.positionFb, lfoSumFieldY(engine, voice), panDestinationY, envelopes.y);
  if (inputLanes == 1) {
    const bool two = engine->surround.layout <= 1;
    fieldPanMono(s, src, lane0, lane1, lane2, n, two);
  } else {
    fieldPanStereo(s, src, src + n, lane0, lane1, lane2, n);
  }
}

void panToField(Engine* engine, std::int16_t source, std::int16_t voice, int inputLanes, const float* src,
                int outputForm, float* dst, std::int16_t n) {
  if (!engine || source < 0 || source >= engineUnits || !src || !dst || n < 1) return;
  panToFieldWith(engine, source, voice, inputLanes, src, outputForm, dst, n, panFindEnvelopes(engine, source));
}

void panToFieldWith(Engine* engine, std::int16_t source, std::int16_t voice, int inputLanes, const float* src,
                    int outputForm, float* dst, std::int16_t n, PanEnvelopes envelopes) {
  if (!engine || source < 0 || source >= engineUnits || !src || !dst || n < 1) return;
  if (outputForm == 1 && inputLanes == 1) {
    for (int i = 0; i < n; ++i) dst[i] += src[i];
    return;
  }
  panToFieldLanesWith(engine, source, voice, inputLanes, src, dst, dst + n, dst + 2 * n, n, envelopes);
}
