/*
 * Runs the pipe effect: a tube of two 32,768-sample delay lines joined by a reflection and a
 * filtered feedback path, with the input entering at one point and two pickups read as the left
 * and right outputs. Each block, effectPipeRoutine turns the record and the modulation row into a
 * PipeBlock of constants and glides, hands it to pipeRun, then stores where each glide ended in
 * the runtime state so the next block starts there. effectPipeRecompute resets that state. The
 * setters edit a copy of the record and commit it, and do nothing when no copy is given.
 */
#include "modules/pipeEffect.h"

#include <cmath>

#include "engine/engine.h"
#include "engine/numeric.h"
#include "modules/effectFrame.h"
#include "modules/effectShared.h"
#include "modules/onePoleTables.h"
#include "modules/pipeLoop.h"
#include "modules/pitchIndex.h"
#include "preset/editBlock.h"
#include "preset/fieldTables.h"

static inline bool isFiniteValue(double v) { return std::isfinite(v); }

// Clears the write positions, the loop filter state and the pickup glide starts, so the next
// block's pickups glide in from offset 0.
void effectPipeRecompute(Engine* engine) {
  if (!engine) return;
  EffectPipeState& s = effectRuntime(engine)->pipe;
  s.w0 = s.w1 = 0;
  s.y = 0.0f;
  s.q0 = s.q1 = 0.0f;
  s.length = static_cast<float>(32768.0 - engine->effectPipe.delay);
}

// Every field but time is held to the pipe's own ranges; time uses the shared effect range, and
// both pickup mods share one range.
void effectPipeClampRecord(EffectPipeRecord* r) {
  if (!r) return;
  const FieldRange* F = pipeFields;
  r->delay = effectFieldClamp(F[pipeFieldDelay], r->delay);
  r->time = effectFieldClamp(effectFields[effectFieldTime], r->time);
  r->feedback = effectFieldClamp(F[pipeFieldFeedback], r->feedback);
  r->inputPos = effectFieldClamp(F[pipeFieldInputPos], r->inputPos);
  r->pickupPos[0] = effectFieldClamp(F[pipeFieldPickupPos0], r->pickupPos[0]);
  r->pickupPos[1] = effectFieldClamp(F[pipeFieldPickupPos1], r->pickupPos[1]);
  r->filterIndex = effectFieldClamp(F[pipeFieldFilterIndex], r->filterIndex);
  r->lengthMod = effectFieldClamp(F[pipeFieldLengthMod], r->lengthMod);
  r->pickupMod[0] = effectFieldClamp(F[pipeFieldPickupMod], r->pickupMod[0]);
  r->pickupMod[1] = effectFieldClamp(F[pipeFieldPickupMod], r->pickupMod[1]);
}

// Controller and LFO factor of one length, limited to 0.0001..1 (a pipe only ever shortens).
static double pipeModFactor(Engine* engine, float amount, std::uint8_t invert, bool seconds) {
  return effectClampd(effectTimeModFactor(engine, amount, invert, seconds), 0.0001, 1.0, 1.0);
}

void effectPipeRoutine(Engine* engine, std::int16_t frames) {
  // Any failed guard returns before output, dry scaling or flushing for this block.
  if (!engine || engine->effectType != effectPipe || frames < 1 || frames > effectBlockFrames) return;
  EffectRuntime* rt = effectRuntime(engine);
  float* line0 = rt->lines[0];
  float* line1 = rt->lines[1];
  if (!line0 || !line1) return;
  const EffectPipeRecord& r = engine->effectPipe;
  EffectPipeState& st = rt->pipe;
  const float* mod = effectModRow(engine);
  const int n = frames;

  // Input: the omni bus of the sound field, else the first bus alone.
  const float* source = effectFieldLayout(engine) ? engine->buses[2] : engine->buses[0];
  float* input = rt->block3;
  for (int j = 0; j < n; ++j) input[j] = source[j];

  // Tiny offsets at every 31st and 21st sample keep the recirculating lines out of the denormal
  // range.
  for (int j = 0; j < n; j += 31) line0[j] += 1e-10f;
  for (int j = 0; j < n; j += 21) line1[j] += 1e-10f;

  // Tube length in samples at the running rate.
  const bool seconds = r.header.timeUnit != effectUnitBeats;
  // In seconds mode delay is already in samples at 44,100 Hz (see the getter and setter); in beats
  // mode it is time times samples per beat. It is then scaled to the running rate and held to the
  // line.
  double length = seconds ? r.delay : tempoGetSamplesPerBeat(engine) * r.time;
  length *= engineRateRatio();
  length = effectClampd(length, 0.0, 32768.0, 0.0);

  // Input point: a samples into line 0, b into line 1.
  const int a = static_cast<int>(length * r.inputPos);
  const int b = static_cast<int>(length - a);

  // The glide of the last block ends where this one starts; a lost value restarts the glide.
  if (!isFiniteValue(st.q0)) st.q0 = 0.0f;
  if (!isFiniteValue(st.q1)) st.q1 = 0.0f;
  if (!isFiniteValue(st.length)) st.length = static_cast<float>(length);

  const double m1 = pipeModFactor(engine, r.pickupMod[0], r.pickupModInvert[0], seconds);
  const double m2 = pipeModFactor(engine, r.pickupMod[1], r.pickupModInvert[1], seconds);
  st.display[0] = static_cast<float>(r.pickupPos[0] * m1);
  st.display[1] = static_cast<float>(r.pickupPos[1] * m2);
  const double p0 = length * r.pickupPos[0] * m1;
  const double p1 = length * r.pickupPos[1] * m2;
  const double q0 = st.q0, q1 = st.q1;
  const double r0 = 32768.0 - q0, r0b = 32768.0 - (length - q0);
  const double r1 = 32768.0 - q1, r1b = 32768.0 - (length - q1);
  const double d0 = (p0 - q0) / n, d1 = (p1 - q1) / n;

  // The loop's read offset glides from the stored length to length × m0. After n steps o = 32768 -
  // length × m0, which becomes st.length.
  const double m0 = pipeModFactor(engine, r.lengthMod, r.lengthModInvert, seconds);
  st.display[2] = static_cast<float>(m0);
  const double o = 32768.0 - st.length;
  const double e = (length * m0 - st.length) / n;

  // The wet gain glides from the last block's wet to this one's, both times levelA; a step too
  // small to matter is zeroed so the gain stays constant. prevWet is updated here for the next
  // block.
  const double g = static_cast<double>(rt->prevWet) * r.levelA;
  double h = (static_cast<double>(r.levelA) * mod[effectModWet] - g) / n;
  if (numAbsBelow(h, pipeTiny)) h = 0.0;
  rt->prevWet = mod[effectModWet];

  effectScaleDry(engine, r.levelB * mod[effectModDry], n);

  double fb = r.feedback;
  // A feedback under 0.001 in size counts as none before modulation scales it.
  if (numAbsBelow(fb, 0.001)) fb = 0.0;
  fb *= mod[effectModFeedback];
  // The loop gain stays below one whatever the feedback modulation asks, so the loop cannot run away.
  fb = effectClampd(fb, -0.999, 0.999, 0.0);
  const bool upright = fb >= 0.0;

  // The filter field and the filter modulation pick one row of the one-pole tables: input gain c1
  // and pole c2.
  const int k = effectFilterTableIndex(r.filterIndex, mod[effectModFilter]);
  const double c1 = onePoleLowTable[k];
  const double c2 = onePoleFeedbackTable[k];

  PipeBlock block;
  block.line0 = line0;
  block.line1 = line1;
  block.input = input;
  block.a = a;
  block.b = b;
  block.upright = upright;
  block.fb = fb;
  block.c1 = c1;
  block.c2 = c2;
  block.reflect = 32768.0 - length;
  block.w0 = st.w0 & effectLineMask;
  block.w1 = st.w1 & effectLineMask;
  block.y = st.y;
  block.g = g;
  block.h = h;
  block.r0 = r0;
  block.r0b = r0b;
  block.d0 = d0;
  block.r1 = r1;
  block.r1b = r1b;
  block.d1 = d1;
  block.o = o;
  block.e = e;
  float* out0 = rt->block1;
  float* out1 = rt->block2;
  // moduleWholeLoopFits chooses the loop form. Both forms give the same samples.
  pipeRun<moduleWholeLoopFits>(block, n, out0, out1);
  // Offsets go back into state as positions along the tube, so the next block's glides start where
  // these ended.
  st.q0 = static_cast<float>(32768.0 - block.r0);
  st.q1 = static_cast<float>(32768.0 - block.r1);
  st.length = static_cast<float>(32768.0 - block.o);
  st.w0 = block.w0;
  st.w1 = block.w1;
  st.y = static_cast<float>(block.y);

  // Pickup 0 hard left, pickup 1 hard right, both scaled by the wet multiplier once more.
  const float w = mod[effectModWet];
  // Pickup 0 is placed at 0 and pickup 1 at 1; the wet multiplier is applied again here.
  effectPlaceConstant(engine, 0, 0.0f, w, out0, n);
  effectPlaceConstant(engine, 1, 1.0f, w, out1, n);
  effectFlushBuses(engine, n);
}

// ---- parameters

double effectPipeGetDelay(Engine* engine) { return engine ? engine->effectPipe.delay * (1.0 / 44100.0) : 0.0; }
// The seconds are stored as samples at 44,100 Hz whatever the running rate; the routine applies
// the rate ratio. The other setters follow the same copy, set and commit order.
void effectPipeSetDelay(Engine* engine, double seconds) {
  EffectPipeRecord* r = effectEditCopy<EffectPipeRecord>(engine, effectPipe);
  if (!r) return;
  r->delay = effectFieldSet(pipeFields[pipeFieldDelay], seconds * 44100.0, r->delay);
  effectEditCommit(engine);
}

double effectPipeGetFeedback(Engine* engine) { return engine ? engine->effectPipe.feedback : 0.0; }
void effectPipeSetFeedback(Engine* engine, double value) {
  EffectPipeRecord* r = effectEditCopy<EffectPipeRecord>(engine, effectPipe);
  if (!r) return;
  r->feedback = effectFieldSet(pipeFields[pipeFieldFeedback], value, r->feedback);
  effectEditCommit(engine);
}

double effectPipeGetInputPos(Engine* engine) { return engine ? engine->effectPipe.inputPos : 0.0; }
void effectPipeSetInputPos(Engine* engine, double value) {
  EffectPipeRecord* r = effectEditCopy<EffectPipeRecord>(engine, effectPipe);
  if (!r) return;
  r->inputPos = effectFieldSet(pipeFields[pipeFieldInputPos], value, r->inputPos);
  effectEditCommit(engine);
}

// Any element other than 0 reads pickup 1, while the setter ignores any element but 0 and 1.
double effectPipeGetPickupPos(Engine* engine, std::int16_t element) {
  if (!engine) return 0.0;
  return engine->effectPipe.pickupPos[element == 0 ? 0 : 1];
}
void effectPipeSetPickupPos(Engine* engine, std::int16_t element, double value) {
  if (element != 0 && element != 1) return;
  EffectPipeRecord* r = effectEditCopy<EffectPipeRecord>(engine, effectPipe);
  if (!r) return;
  r->pickupPos[element] = effectFieldSet(pipeFields[pipeFieldPickupPos0 + element], value, r->pickupPos[element]);
  effectEditCommit(engine);
}

double effectPipeGetFilterFreq(Engine* engine) { return engine ? dspIndexToFreq(engine->effectPipe.filterIndex) : 0.0; }
void effectPipeSetFilterFreq(Engine* engine, double hz) {
  EffectPipeRecord* r = effectEditCopy<EffectPipeRecord>(engine, effectPipe);
  if (!r) return;
  // The frequency is held to 30..22,000 Hz and stored as a pitch index: 8,000 Hz gives 57.707802 ×
  // ln 1600 ≈ 425.8.
  r->filterIndex = static_cast<float>(dspFreqToIndex(effectClampd(hz, 30.0, 22000.0, 8000.0)));
  effectEditCommit(engine);
}

double effectPipeGetLengthMod(Engine* engine) { return engine ? engine->effectPipe.lengthMod : 0.0; }
void effectPipeSetLengthMod(Engine* engine, double value) {
  EffectPipeRecord* r = effectEditCopy<EffectPipeRecord>(engine, effectPipe);
  if (!r) return;
  r->lengthMod = effectFieldSet(pipeFields[pipeFieldLengthMod], value, r->lengthMod);
  effectEditCommit(engine);
}

std::uint8_t effectPipeGetLengthModInvert(Engine* engine) { return engine ? engine->effectPipe.lengthModInvert : 0; }
void effectPipeSetLengthModInvert(Engine* engine, std::uint8_t value) {
  EffectPipeRecord* r = effectEditCopy<EffectPipeRecord>(engine, effectPipe);
  if (!r) return;
  // The flag is stored as given, not clamped.
  r->lengthModInvert = value;
  effectEditCommit(engine);
}

double effectPipeGetPickupMod(Engine* engine, std::int16_t element) {
  if (!engine) return 0.0;
  return engine->effectPipe.pickupMod[element == 0 ? 0 : 1];
}
void effectPipeSetPickupMod(Engine* engine, std::int16_t element, double value) {
  if (element != 0 && element != 1) return;
  EffectPipeRecord* r = effectEditCopy<EffectPipeRecord>(engine, effectPipe);
  if (!r) return;
  r->pickupMod[element] = effectFieldSet(pipeFields[pipeFieldPickupMod], value, r->pickupMod[element]);
  effectEditCommit(engine);
}

std::uint8_t effectPipeGetPickupModInvert(Engine* engine, std::int16_t element) {
  if (!engine) return 0;
  return engine->effectPipe.pickupModInvert[element == 0 ? 0 : 1];
}
void effectPipeSetPickupModInvert(Engine* engine, std::int16_t element, std::uint8_t value) {
  if (element != 0 && element != 1) return;
  EffectPipeRecord* r = effectEditCopy<EffectPipeRecord>(engine, effectPipe);
  if (!r) return;
  r->pickupModInvert[element] = value;
  effectEditCommit(engine);
}
