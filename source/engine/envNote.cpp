// Note-on and note-off of a voice's envelope instances, the mid-block turn of an amplitude segment
// and the clean-up of tiny breakpoint values after a preset load.
#include "engine/envNote.h"

#include <cmath>

#include "engine/envCompile.h"
#include "engine/envGenShared.h"
#include "engine/renderMath.h"

using namespace envgen;

namespace {

// Converts the slot's phase, a fraction of one cycle, to a position in the 1024-sample wave and
// wraps it by floor; for example 1.25 gives 1280, minus 1024, which is 256. The hold counter
// restarts, and the factor is 1 until the generator computes one.
void lfoStart(const EnvelopeSlot* s, EnvelopeInstance* inst) {
  double phase = static_cast<double>(s->lfoPhase) * 1024.0;
  if (!std::isfinite(phase)) phase = 0.0;
  phase -= 1024.0 * std::floor(phase * (1.0 / 1024.0));
  inst->lfoPhase = phase >= 0.0 && phase < 1024.0 ? phase : 0.0;
  inst->holdCounter = 0.0;
  inst->lfoFactor = 1.0f;
}

// Every start, whatever the mode, begins with segment 0 as both start and target, so the first
// segment ramps from the start level to breakpoint 0.
void commonStart(const EnvelopeSlot* s, EnvelopeInstance* inst) {
  inst->state = envStateRunning;
  inst->elapsed = 0;
  inst->segmentTarget = 0;
  inst->segmentStart = 0;
  // The breakpoints of a slot held by the interface are not read: the first block ramps as a whole.
  inst->rampLength = envHandshakeLoad(s) >= 0 ? static_cast<float>(std::trunc(s->breakpoints[0].time)) : 0.0f;
}

// A global slot keeps a single instance, index 0, that all voices share; any other slot has one
// instance per voice.
EnvelopeInstance* instanceFor(Engine* engine, int slot, int voice) {
  return &engine->envInstances[slot][engine->envSlots[slot].global ? 0 : voice];
}

}  // namespace

// The voice's multipliers are reset to 1 for every unit and parameter before the instances
// multiply in their start levels. The sample position is applied only after all slots have
// started.
void envStartVoice(Engine* engine, std::int16_t voice, std::uint16_t legato) {
  if (!engine || voice < 0 || voice >= engineMaxVoices) return;
  for (int u = 0; u < engineUnits; ++u)
    for (int p = 0; p < engineModParams; ++p) engine->modMultipliers[u][voice][p] = 1.0f;
  for (int i = 0; i < envSlotCount; ++i) {
    EnvelopeSlot* s = &engine->envSlots[i];
    if (s->destination == envDestNone) continue;
    envStartInstance(engine, s, instanceFor(engine, i, voice), legato);
  }
  envApplySamplePosition(engine, voice);
}

void envStartInstance(Engine* engine, EnvelopeSlot* own, EnvelopeInstance* inst, std::uint16_t legato) {
  if (!engine || !own || !inst) return;
  // The previous output is read before anything changes, because the mono and effect-target paths
  // continue from it.
  const double prev = inst->output;
  // A legato note leaves every instance untouched except those in release mode.
  if (legato && own->mode != envModeRelease) return;
  if (own->mode == envModeControl) {
    // The runtime is looked up by the slot's home index, clamped into the slot range.
    const EnvelopeRuntime* R =
        envRuntimeGet(engine, static_cast<std::int16_t>(clampIndex(own->homeIndex, envSlotCount - 1)));
    if (R) multiplyInto(engine, own, inst->voice, R->value);
    // No shape runs in time: the instance holds (as at a sustain point) until the note is released,
    // so an amplitude stage reading it follows the controlled level instead of taking it as done.
    inst->state = envStateHolding;
    return;
  }
  EnvelopeSlot* S = shapeOf(engine, own);
  inst->releaseFactor = 1.0f;

  // A global looping envelope starts with the first held note only.
  if (S->global && (S->mode == envModeRetrigger || S->mode == envModeLoop)) {
    // Notes are still held, so a later note does not restart the shared loop.
    if (heldCount(engine) != 0) return;
    if (!S->effectTarget) {
      inst->startLevel = S->startLevel;
      multiplyInto(engine, own, inst->voice, S->startLevel);
    }
    engine->retriggerClock = 0.0;
    commonStart(S, inst);
    lfoStart(S, inst);
    return;
  }

  // Mono continuation: with start level 0, an instance released at output 0.6 restarts from 0.6.
  // It keeps lastReached and its LFO phase, while a running or holding instance restarts from the
  // start level.
  if (engine->polyphony < 2 && S->mode != envModeRetrigger) {
    // Mono: a new note continues from the present level when that is above the start level.
    if (!S->effectTarget) {
      if (prev <= S->startLevel || inst->state < envStateReleased) {
        inst->lastReached = 0;
        inst->startLevel = S->startLevel;
      } else {
        inst->startLevel = static_cast<float>(prev);
      }
    } else {
      inst->startLevel = static_cast<float>(prev);
    }
  } else if (!S->effectTarget) {
    inst->startLevel = S->startLevel;
    inst->lastReached = 0;
    lfoStart(S, inst);
  } else {
    inst->startLevel = static_cast<float>(prev);
  }
  commonStart(S, inst);
  multiplyInto(engine, own, inst->voice, inst->startLevel);
}

void envReleaseVoice(Engine* engine, std::int16_t voice, std::uint8_t updateVoiceState) {
  if (!engine || voice < 0 || voice >= engineMaxVoices) return;
  for (int i = 0; i < envSlotCount; ++i) {
    EnvelopeSlot* own = &engine->envSlots[i];
    if (own->destination == envDestNone) continue;
    // A global slot releases only when no note is still held.
    if (own->global && heldCount(engine) != 0) continue;
    EnvelopeInstance* inst = instanceFor(engine, i, voice);
    if (inst->state == envStateEnded || inst->state == envStateReleased) continue;
    if (own->mode == envModeControl) {
      // No release segment and no generator step to report the end later: the note ends here.
      inst->state = envStateEnded;
      voiceSetStateFromEnvelopes(engine, voice);
      continue;
    }
    const EnvelopeSlot* S = shapeOf(engine, own);
    // The instance jumps to the release segment unless, in release mode, it has already reached or
    // passed the release index; in that case only the factor is reset.
    if (inst->segmentStart < S->releaseIndex || S->mode != envModeRelease) {
      inst->state = envStateReleased;
      inst->elapsed = 0;
      inst->segmentStart = S->releaseIndex;
      inst->segmentTarget = static_cast<std::int16_t>(S->releaseIndex + 1);
      // The release ramps from the level last output, so there is no jump.
      inst->startLevel = inst->output;
      inst->releaseFactor = 1.0f;
      if (updateVoiceState) voiceSetStateFromEnvelopes(engine, inst->voice);
    } else {
      inst->releaseFactor = 1.0f;
    }
  }
}

// Treats the current target as reached at sample offset within the block and ramps into the next
// segment over the samples that are left. For example, with frames 64, offset 16 and D 100, rest
// is 48, E is 48 and x is 0.48.
double envGenRenderAlt(Engine* engine, EnvelopeSlot* own, EnvelopeInstance* inst, std::int16_t offset,
                       std::int16_t frames) {
  if (!engine || !own || !inst) return 1.0;
  EnvelopeSlot* S = shapeOf(engine, own);
  if (envHandshakeLoad(S) < 0) return inst->startLevel;
  if (inst->state != envStateReleased && inst->state != envStateRunning) return 1.0;
  const int vi = voiceIndex(inst->voice);
  const int last = lastIndexOf(S);
  if (frames < 1) frames = 1;
  if (offset < 0) offset = 0;

  int cu = inst->segmentTarget;
  int nx = cu + 1;
  // The state is chosen with the same precedence as the block generator: sustain first, then
  // release, then the last breakpoint.
  int st = cu == S->sustainIndex ? 2 : (cu == S->releaseIndex ? 1 : (cu >= last ? 0 : inst->state));
  if (S->mode == envModeRelease && st == 2) st = 1;
  const Breakpoint& bC = bpAt(S, cu);

  if (st == 0) {
    multiplyInto(engine, own, inst->voice, bC.level);
    inst->state = envStateEnded;
    voiceSetStateFromEnvelopes(engine, static_cast<std::int16_t>(vi));
    return bC.level;
  }
  if (st == 2 && S->mode != envModeLoop) {
    inst->state = envStateHolding;
    inst->segmentTarget = static_cast<std::int16_t>(nx);
    inst->segmentStart = static_cast<std::int16_t>(cu);
    double L = ampControl(engine, S, bC, vi, bC.level);
    if (S->lfoOn) L *= lfoFactor(engine, S, inst, cu, cu, 1.0, frames, false);
    return L;
  }
  if (st == 2)
    nx = S->loopStart;
  else
    inst->state = static_cast<std::int16_t>(st);
  const Breakpoint& bN = bpAt(S, nx);
  // Unlike the block generator, the time here is scaled only by the rate ratio and the time
  // control, with no link or tempo scaling.
  double D = bN.time * static_cast<double>(engineRateRatio());
  inst->startLevel = bC.level;

  D = timeControl(engine, S, bN, vi, D);
  if (!(D >= 1.0)) D = 1.0;
  const double rest = frames - offset;
  const double E = D < rest ? D : rest;
  const double x = (E > 1.0 ? E : 1.0) / D;

  double Ls = inst->startLevel;
  double L, p;
  if (!bN.step) {
    const double Ln = ampControl(engine, S, bN, vi, bN.level);
    if (st != 1) Ls = ampControl(engine, S, bC, vi, Ls);
    p = bN.slope == 1.0f ? x : numPow(x, static_cast<double>(bN.slope));
    L = Ls + (Ln - Ls) * p;
  } else {
    L = Ls;
    p = 1.0;
  }
  if (S->lfoOn) L *= lfoFactor(engine, S, inst, cu, nx, p, frames, true);

  // The result is capped at 1 and floored to 0 below tiny, or when it is NaN.
  double r = L < 1.0 ? L : 1.0;
  if (!(r >= tiny)) r = 0.0;
  multiplyInto(engine, own, inst->voice, r);
  inst->segmentTarget = static_cast<std::int16_t>(nx);
  inst->segmentStart = static_cast<std::int16_t>(cu);
  inst->elapsed = E > 0.0 ? static_cast<std::int32_t>(E) : 0;
  // The ramp covers the whole block unless the segment ends before the block does, in which case
  // it covers D.
  inst->rampLength = static_cast<float>(rest <= D ? frames : D);
  return r;
}

// Levels and slopes below 1e-24, including negative and NaN values, become 0. Times below 0.0001,
// including NaN, are raised to 0.0001, so no segment has zero or negative length.
void envSlotsFlushTinyValues(Engine* engine) {
  if (!engine) return;
  for (auto& s : engine->envSlots) {
    for (auto& b : s.breakpoints) {
      if (!(b.level >= 1e-24f)) b.level = 0.0f;
      if (!(b.slope >= 1e-24f)) b.slope = 0.0f;
      if (!(b.time >= 0.0001)) b.time = 0.0001;
    }
    if (!(s.startLevel >= 1e-24f)) s.startLevel = 0.0f;
  }
}
