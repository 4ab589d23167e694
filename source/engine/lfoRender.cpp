// The LFO unit on the audio thread: per-block evaluation of the three LFOs, restarts by note-on and
// by a retrigger controller, and the summed sound-field position of a voice.
#include <cmath>
#include <cstring>

#include "engine/engine.h"
#include "engine/lfoRuntime.h"
#include "engine/numeric.h"
#include "engine/renderMath.h"
#include "modules/pitchIndex.h"
#include "preset/wave.h"

namespace {

// A controller source as a fraction 0..1: 0..127 a controller, -1 the channel pressure, else 0.
double sourceFraction(const Engine* engine, std::int16_t source) {
  // Sources 0..127 read that controller and -1 the channel pressure; any other source stays 0. The
  // clamp keeps a stored value outside 0..127 in range, so 64 gives 64 / 127, about 0.504.
  int value = 0;
  if (source >= 0 && source <= 127)
    value = engine->midi.controllers[source];
  else if (source == -1)
    value = engine->midi.channelPressure;
  value = numClamp<int>(value, 0, 127);
  return value / 127.0;
}

// Base of a range factor (rateRange and the like): 0..1, anything else (NaN included) as the limit.
double rangeBase(float x) {
  // Negatives and NaN fail this test and give 0; values above 1 give 1.
  if (!(x >= 0.0f)) return 0.0;
  return x > 1.0f ? 1.0 : static_cast<double>(x);
}

// A non-finite time gives the fallback, and short times are lifted to lfoMinSeconds; there is no
// upper limit here.
double limitSeconds(double s, double fallback) {
  if (!std::isfinite(s)) return fallback;
  return s < lfoMinSeconds ? lfoMinSeconds : s;
}

// A depth used as a fraction 0..1 (setters store what they are given).
double unit(double x) {
  if (!(x >= 0.0)) return 0.0;
  return x > 1.0 ? 1.0 : x;
}

// Hold step in force: the hold period over its factor, kept finite.
double holdStep(const Lfo* lfo) {
  // A factor at or below 1e-9 (NaN too) gives the longest step; the later test lifts a NaN step to
  // the shortest.
  const double factor = lfo->holdRateFactor;
  double step = factor > 1e-9 ? lfo->holdPeriod / factor : lfoMaxSeconds;
  if (!(step >= lfoMinSeconds)) step = lfoMinSeconds;
  return step > lfoMaxSeconds ? lfoMaxSeconds : step;
}

// Phase is a table position in [0, 1024): 1030.5 wraps to 6.5 and -1 to 1023.
double wrapPhase(double phase) {
  if (!std::isfinite(phase)) return 0.0;
  const double x = phase - 1024.0 * std::floor(phase / 1024.0);
  return x >= 0.0 && x < 1024.0 ? x : 0.0;  // rounding of a tiny negative or a huge phase
}

}  // namespace

// Runs only while a request is pending. lfoRenderBlock clears the request after every voice is
// rendered, so each voice state of a per-voice LFO restarts in the same block. The hold timer gets
// a full step, so a new held value is taken at once.
void lfoRetriggerCheck(const Lfo* record, LfoVoiceState* state) {
  if (!record || !state) return;
  if (!record->retrigger || !record->retriggerRequest) return;
  state->phase = wrapPhase(record->startPhase);
  if (record->sampleHold) state->holdTimer = holdStep(record);
}

void lfoRenderVoice(Engine* engine, Lfo* lfo, LfoVoiceState* state, std::int16_t voice, std::int16_t frames) {
  if (!engine || !lfo || !state) return;
  const double dt = frames / static_cast<double>(engineSampleRate());
  const double a = lfo->depth;

  lfoRetriggerCheck(lfo, state);
  const double period = limitSeconds(lfo->period, 1.0);
  // One period moves the phase by 1024 positions, scaled by rateFactor. With a 0.5 s period,
  // factor 1 and 64 frames at 48000 Hz, it moves about 2.73.
  state->phase = wrapPhase(state->phase + (1.0 / period) * 1024.0 * dt * lfo->rateFactor);

  if (lfo->sampleHold) {
    const double step = holdStep(lfo);
    // Until the timer reaches a step, the early return leaves every output at its held value. With
    // a 0.125 s step, 0.12 s plus a 0.01 s block leaves 0.005 s over.
    double timer = numFiniteOr<double>(state->holdTimer, 0.0) + dt;
    if (timer < step) {
      state->holdTimer = timer;
      return;  // outputs keep their values until the next hold step
    }
    timer -= step;
    if (timer >= step) timer = numFmod(timer, step);  // a step shorter than the block
    state->holdTimer = timer;
  }

  const WaveRecord* wave = waveGet(engine, lfo->waveId);
  const float* w = wave ? wave->samples : sineTable;
  const double x = state->phase;
  // Linear interpolation between neighbouring entries; index 1023 pairs with entry 0.
  int k = static_cast<int>(x);
  if (k < 0 || k > 1023) k = 0;
  const double f = x - k;
  double s = (w[k] + (w[(k + 1) & 1023] - w[k]) * f) * a + 1e-24;
  s = numClampStrictLo(s, -0.99999, 0.99999);  // NaN too
  // 256 positions on is a quarter of the table, which gives the second field axis.
  const int k2 = (k + 256) & 1023;
  double q = (w[k2] + (w[(k2 + 1) & 1023] - w[k2]) * f) * a;
  q = numFiniteOr(q, 0.0);

  const double p = lfo->pitchPolarity ? s : -s;
  const double pitchDepth = numFiniteOr<double>(lfo->pitchDepth, 0.0);
  double exponent = p * pitchDepth * a;
  // The clamp keeps the exponent within ±30 octaves. Exactly 0 gives a factor of 1 with no call to
  // numExp2.
  exponent = numClamp(exponent, -30.0, 30.0);
  state->pitchFactor = exponent == 0.0 ? 1.0f : static_cast<float>(1e-24 + numExp2(exponent));

  // Since s = wave × a with the wave in [-1, 1], u and n both run over [1 - a, 1] in opposite
  // directions. With a = 1 and s = 0.5, u = 0.75 and n = 0.25.
  const double u = 1.0 + 0.5 * s - 0.5 * a + 1e-24;
  const double n = 2.0 - u - a;
  const double fieldDepth = unit(lfo->fieldDepth);
  state->fieldX = static_cast<float>(s * fieldDepth);
  state->fieldY = static_cast<float>(q * fieldDepth);
  const double ampDepth = unit(lfo->ampDepth);
  // The modulated value is blended with 1 by the depth, so depth 0 leaves the gain at 1.
  state->ampMultiplier = static_cast<float>((lfo->ampPolarity ? u : n) * ampDepth + (1.0 - ampDepth));
  const double channelDepth = unit(lfo->channelDepth);
  state->channelMultiplier =
      static_cast<float>(1e-24 + (1.0 - channelDepth) + (lfo->channelPolarity ? u : n) * channelDepth);
  if (voice == 0) lfo->displayValue = static_cast<float>(u);

  const double base = rangeBase(lfo->filterRange);
  // With base 1, pow would give 1 whatever t is.
  if (base == 1.0) {  // no filter modulation (the default): factor 1, offset 0, without pow and log
    state->filterFactor = 1.0f;
    state->filterIndexOffset = 0.0f;
    return;
  }
  const double t = lfo->filterPolarity ? u : n;
  // The exponent 1 - t lies in [0, a]: base 0.25 and t = 0.5 give 0.5.
  const double filterFactor = 1e-24 + numPow(base, 1.0 - t);
  state->filterFactor = static_cast<float>(filterFactor);
  double offset = 480.0;
  // A factor too small to invert takes the largest offset; the result is held to [0, 480].
  if (filterFactor > 1e-20) offset = dspRatioToIndex(static_cast<float>(1.0 / filterFactor));
  if (!(offset >= 0.0)) offset = 0.0;
  state->filterIndexOffset = static_cast<float>(offset > 480.0 ? 480.0 : offset);
}

void lfoRenderBlock(Engine* engine, std::int16_t i, std::int16_t frames) {
  if (!engine || i < 0 || i >= lfoCount || frames < 1) return;
  Lfo* lfo = &engine->lfos[i];
  // Clearing the request here stops a trigger that arrived while the LFO was off from firing once
  // it is turned on.
  if (!lfo->on) {
    lfo->retriggerRequest = 0;
    return;
  }
  const double amount = numFiniteOr<double>(lfo->depthAmount, 0.0);
  // amount blends the controller's fraction with 1: amount 0.5 with the controller at 0 gives
  // depth 0.5.
  lfo->depth = static_cast<float>(unit(amount * sourceFraction(engine, lfo->depthController) + (1.0 - amount)));
  // The controller at 127 gives factor 1, and at 0 gives the range base itself.
  lfo->rateFactor =
      static_cast<float>(numPow(rangeBase(lfo->rateRange), 1.0 - sourceFraction(engine, lfo->rateController)));
  if (lfo->sampleHold)
    lfo->holdRateFactor = static_cast<float>(
        numPow(rangeBase(lfo->holdRateRange), 1.0 - sourceFraction(engine, lfo->holdRateController)));
  const double beat = tempoGetSecondsPerBeat(engine);
  lfo->period = limitSeconds(lfo->periodSync ? beat * lfo->periodBeats : lfo->periodSeconds, 1.0);
  lfo->holdPeriod = limitSeconds(lfo->holdSync ? beat * lfo->holdBeats : lfo->holdSeconds, 0.125);
  if (lfo->perVoice) {
    int voices = engine->polyphony;
    // The cap keeps the loop inside the per-voice state rows.
    if (voices > engineMaxVoices) voices = engineMaxVoices;
    for (int v = 0; v < voices; ++v)
      lfoRenderVoice(engine, lfo, &engine->lfoStates[i][v], static_cast<std::int16_t>(v), frames);
  } else {
    lfoRenderVoice(engine, lfo, &engine->lfoStates[i][0], 0, frames);
  }
  lfo->retriggerRequest = 0;
}

void lfoRenderAll(Engine* engine, std::int16_t frames) {
  if (!engine) return;
  for (std::int16_t i = 0; i < lfoCount; ++i) lfoRenderBlock(engine, i, frames);
}

void lfoNoteOn(Engine* engine, std::int16_t voice, bool legato) {
  // A legato note keeps the running phase.
  if (!engine || legato || voice < 0 || voice >= engineMaxVoices) return;
  for (int i = 0; i < lfoCount; ++i) {
    const Lfo* lfo = &engine->lfos[i];
    if (!lfo->perVoice) continue;
    LfoVoiceState* state = &engine->lfoStates[i][voice];
    state->phase = wrapPhase(lfo->startPhase);
    if (lfo->sampleHold) state->holdTimer = holdStep(lfo);
  }
}

void lfoControllerTrigger(Engine* engine, std::int16_t controller, std::int16_t value) {
  // Only raises a request; the next lfoRenderBlock acts on it.
  if (!engine || value == 0) return;
  for (Lfo& lfo : engine->lfos)
    if (lfo.retrigger && lfo.retriggerController == controller) lfo.retriggerRequest = 1;
}

LfoVoiceState* lfoFollowedState(Engine* engine, std::int16_t lfo, std::int16_t voice) {
  if (!engine || lfo < 0 || lfo >= lfoCount || voice < 0 || voice >= engineMaxVoices) return nullptr;
  // An LFO that is not per voice keeps all its state in slot 0.
  return &engine->lfoStates[lfo][engine->lfos[lfo].perVoice ? voice : 0];
}

static double fieldSum(Engine* engine, std::int16_t voice, bool y) {
  if (!engine || voice < 0 || voice >= engineMaxVoices) return 0.0;
  double sum = 0.0, depths = 0.0;
  for (std::int16_t i = 0; i < lfoCount; ++i) {
    const Lfo& lfo = engine->lfos[i];
    if (!lfo.on) continue;
    const LfoVoiceState* s = lfoFollowedState(engine, i, voice);
    sum += y ? s->fieldY : s->fieldX;
    depths += lfo.fieldDepth;
  }
  // When the summed raw depths pass 1 the sum is scaled down: two LFOs of depth 0.8 are scaled by
  // 1 / 1.6.
  if (depths > 1.0) sum *= 1.0 / depths;
  return numFiniteOr(sum, 0.0);
}

double lfoSumFieldX(Engine* engine, std::int16_t voice) { return fieldSum(engine, voice, false); }
double lfoSumFieldY(Engine* engine, std::int16_t voice) { return fieldSum(engine, voice, true); }
