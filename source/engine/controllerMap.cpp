// Controller map runtime: defaults, the preset/engine copy and the per-block smoothing.
#include "engine/controllerMap.h"

#include <cmath>
#include <cstring>

#include "engine/engine.h"
#include "engine/numeric.h"
#include "engine/renderMath.h"
#include "modules/pitchIndex.h"
#include "preset/midiSources.h"

namespace {

const std::int16_t sourceZero = 0;  // the value of a source that stores none

// Per-value curves for the 128 controller values, built once at static initialisation so the block
// path only indexes them; at v = 64, lin is about 0.504 and sq about 0.254.
struct SourceTables {
  float lin[128];  // v / 127
  float sq[128];   // (v / 127)^2
  SourceTables() {
    for (int v = 0; v < 128; ++v) {
      lin[v] = static_cast<float>(v / 127.0);
      sq[v] = static_cast<float>((v / 127.0) * (v / 127.0));
    }
  }
};
const SourceTables tables;

// One-pole step that closes the fraction c of the gap to the target; with c = 1/11 a jump from 0
// to 1 reaches about 0.091 after one block. A non-finite result snaps straight to the target, so a
// NaN or infinite state recovers in one call.
float smooth(float value, float target, float c) {
  const float next = value + (target - value) * c;
  return std::isfinite(next) ? next : target;
}

// Scales the source's distance from 64 by the width, clamps it to 0..127 and truncates it to index
// the pan curve. Value 100 with width 0.5 gives 64 + 36 × 0.5 = 82; value 127 with width 2 gives
// 190, clamped to 127.
float positionTarget(const Engine* engine, std::int16_t source, float width) {
  double i = 64.0 + (ccMapSourceValue(engine, source) - 64) * static_cast<double>(width);
  i = numClamp(i, 0.0, 127.0);
  return engine->levels.panCurve[static_cast<int>(i)];
}

}  // namespace

// Zeroes the whole record first, so every field not set below starts at 0. A null record is
// ignored.
void ccMapDefaults(ControllerSettings* c) {
  if (!c) return;
  std::memset(c, 0, sizeof *c);
  c->bendRange = 24.0f;
  c->pitchFactor = c->bendFactor = 1.0f;
  c->bendSmoothing = 1.0f / 11.0f;
  c->sustainController = 64;
  c->positionLrSource = 10;
  c->positionWidth = 1.0f;
  // Positions are held in the pan curve's units, so they start at its centre.
  c->positionLr = c->positionLrTarget = ccMapPositionCentre;
  c->positionSmoothing = 1.0f / 11.0f;
  c->positionFbSource = 11;
  c->positionFb = c->positionFbTarget = ccMapPositionCentre;
  c->volumeSource = 7;
  c->volumeSpare = c->volume = c->volumeTarget = 1.0f;
  c->volumeSmoothing = 1.0f / 11.0f;
  for (auto& s : c->filterSwitches) s = 1;
  c->filterSource = 1;
  c->filterGain = 1.0f;
  c->filterOffset = 0.0f;
  c->filterDepth = c->filterGainTarget = c->filterSpare = 1.0f;
  c->filterSmoothing = 1.0f / 11.0f;
  for (auto& s : c->oscSwitches) s = 1;
  c->oscLevelSource = 1;
  c->oscLevelSmoothing = 1.0f / 11.0f;
  c->oscLevelDepth = c->oscLevel = c->oscLevelTarget = 1.0f;
  c->effectSource = 1;
  c->effectSmoothing = 1.0f / 26.0f;
  c->effectDepth = 0.0f;
  c->effectLevel = c->effectLevelTarget = 1.0f;
  for (auto& t : c->timeCoefficients) t = 1.0f;
  c->glideMode = 2;
  c->spareA = 65;
  c->spareB = 5;
}

// Copies only the setting fields. The running values are then set to the target record's own
// targets, so the next block starts without a glide. A null record, or the same record as source
// and target, changes nothing.
void ccMapCopy(Engine*, const ControllerSettings* s, ControllerSettings* t) {
  if (!s || !t || s == t) return;
  t->bendRange = s->bendRange;
  t->bendSmoothing = s->bendSmoothing;
  t->positionLrSource = s->positionLrSource;
  t->positionWidth = s->positionWidth;
  t->positionSmoothing = s->positionSmoothing;
  t->positionFbSource = s->positionFbSource;
  t->volumeSource = s->volumeSource;
  t->volumeSpare = s->volumeSpare;
  t->volumeSmoothing = s->volumeSmoothing;
  std::memcpy(t->filterSwitches, s->filterSwitches, sizeof t->filterSwitches);
  t->filterSource = s->filterSource;
  t->filterDepth = s->filterDepth;
  t->filterSmoothing = s->filterSmoothing;
  std::memcpy(t->oscSwitches, s->oscSwitches, sizeof t->oscSwitches);
  t->oscLevelSource = s->oscLevelSource;
  t->oscLevelSmoothing = s->oscLevelSmoothing;
  t->oscLevelDepth = s->oscLevelDepth;
  t->effectSource = s->effectSource;
  t->effectSmoothing = s->effectSmoothing;
  t->effectDepth = s->effectDepth;
  std::memcpy(t->timeCoefficients, s->timeCoefficients, sizeof t->timeCoefficients);
  t->glideMode = s->glideMode;
  t->spareA = s->spareA;
  t->spareB = s->spareB;
  t->pitchFactor = t->bendFactor;
  t->positionLr = t->positionLrTarget;
  t->volume = t->volumeTarget;
  t->oscLevel = t->oscLevelTarget;
  t->effectLevel = t->effectLevelTarget;
  t->filterSpare = t->filterGainTarget;
  t->positionFb = s->positionFbTarget;
}

// Always returns a readable address. A null engine, a source outside 0..127 that is not pressure,
// and pitch bend all get the shared zero.
const std::int16_t* midiSourceValuePtr(Engine* engine, std::int16_t source) {
  if (!engine) return &sourceZero;
  if (source == midiSourcePressure) return reinterpret_cast<const std::int16_t*>(&engine->midi.channelPressure);
  if (source >= 0 && source <= 127) return &engine->midi.controllers[source];
  return &sourceZero;
}

// The result is clamped to 0..127, so it can index the 128-entry tables directly. A null engine or
// an unknown source reads 0.
int ccMapSourceValue(const Engine* engine, std::int16_t source) {
  if (!engine) return 0;
  int v = 0;
  if (source >= 0 && source <= 127)
    v = engine->midi.controllers[source];
  else if (source == midiSourcePressure)
    v = engine->midi.channelPressure;
  else if (source == midiSourcePitchBend)
    v = engine->midi.pitchBend;
  return numClamp<int>(v, 0, 127);
}

float ccMapBendFactor(const ControllerSettings* c, int coarse) {
  if (!c) return 1.0f;
  int b = numClamp<int>(coarse, 0, 127);
  // 127 is moved to 128 so that full bend reaches exactly the bend range. With range 24, 128 gives
  // +24 semitones, a factor of 4, and 0 gives a factor of 0.25.
  if (b == 127) b = 128;
  const double semitones = static_cast<double>(c->bendRange) * (b - 64) / 64.0;
  const double f = numExp2(semitones / 12.0);
  return std::isfinite(f) ? static_cast<float>(f) : 1.0f;
}

// Channels outside 0..2, or with their switch off, are left unscaled at 1.
float ccMapFmFactor(const Engine* engine, std::int16_t channel) {
  if (!engine || channel < 0 || channel > 2 || !engine->controllers.oscSwitches[channel]) return 1.0f;
  return engine->controllers.oscLevel;
}

// Each step reads its source, computes a target, then smooths the running value toward it. The
// filter offset is derived from the filter gain that has just been smoothed.
void ccMapProcessBlock(Engine* engine) {
  if (!engine) return;
  ControllerSettings& c = engine->controllers;
  // 1 Pitch bend.
  c.pitchFactor = smooth(c.pitchFactor, c.bendFactor, c.bendSmoothing);
  // 2 Volume.
  c.volumeTarget = tables.sq[ccMapSourceValue(engine, c.volumeSource)];
  c.volume = numGate(smooth(c.volume, c.volumeTarget, c.volumeSmoothing), 1e-24f, 1.0f);
  // 3 Filter.
  {
    const int v = ccMapSourceValue(engine, c.filterSource);
    double depth = c.filterDepth;
    depth = numClamp(depth, 0.0, 1.0);
    // At v = 127 the target is depth^0 = 1. With depth 0.25 and v = 64 it is 0.25^0.496, about
    // 0.503.
    c.filterGainTarget = static_cast<float>(numPow(depth, 1.0 - tables.lin[v]));
    c.filterGain = numGate(smooth(c.filterGain, c.filterGainTarget, c.filterSmoothing), 1e-24f, 1.0f);
    // A gain of 0 takes the fixed offset 480 instead of dividing by zero.
    c.filterOffset = c.filterGain > 0.0f ? static_cast<float>(dspRatioToIndex(1.0f / c.filterGain)) : 480.0f;
  }
  // 4 Oscillator level (the FM index / balance control).
  {
    const float depth = c.oscLevelDepth;
    // Depth is the floor of the target. With depth 0.5 and v = 64 it gives 0.5 × 0.254 + 0.5,
    // about 0.627, and depth 1 holds the target at 1.
    c.oscLevelTarget = (1.0f - depth) * tables.sq[ccMapSourceValue(engine, c.oscLevelSource)] + depth;
    c.oscLevel = numGate(smooth(c.oscLevel, c.oscLevelTarget, c.oscLevelSmoothing), 1e-24f, 1.0f);
  }
  // 5 Effect level (the master effect's time control).
  c.effectLevelTarget = tables.sq[ccMapSourceValue(engine, c.effectSource)];
  c.effectLevel = numGate(smooth(c.effectLevel, c.effectLevelTarget, c.effectSmoothing), 1e-24f, 1.0f);
  // 6, 7 Positions.
  c.positionLrTarget = positionTarget(engine, c.positionLrSource, c.positionWidth);
  c.positionLr = numGate(smooth(c.positionLr, c.positionLrTarget, c.positionSmoothing), 1e-24f, 1.0f);
  c.positionFbTarget = positionTarget(engine, c.positionFbSource, c.positionWidth);
  c.positionFb = numGate(smooth(c.positionFb, c.positionFbTarget, c.positionSmoothing), 1e-24f, 1.0f);
}
