// Pitch and gain of a voice, and the voice start that seeds its oscillator state for a note.
#include <cmath>

#include "engine/controllerMap.h"
#include "engine/engine.h"
#include "engine/noteCurveRuntime.h"
#include "engine/numeric.h"
#include "engine/renderMath.h"
#include "engine/velocityRuntime.h"
#include "oscillators/oscFractal.h"
#include "oscillators/oscFrame.h"
#include "oscillators/oscGranular.h"
#include "preset/oscRecord.h"

// The voice index stored in the state is bounded by engineMaxVoices before it is used to index
// engine->voices or a modulation row. Every helper below reaches the voice through this function.
static int stateVoice(const OscVoiceState* state) {
  const int v = state->voiceIndex;
  return numIndexOrZero<int>(v, engineMaxVoices);
}

// Modulation multipliers for the record's unit and this state's voice. Pitch reads slot 2 for wave
// A and slot 5 for wave B, and gain reads slot 31. The voice start also reads named slots from the
// same row.
static const float* modRow(Engine* engine, const ChannelOscRecord* record, const OscVoiceState* state) {
  return engine->modMultipliers[oscRecordUnit(record, 0)][stateVoice(state)];
}

// An increment below 0 becomes 0, and one above oscIncrementMax becomes oscIncrementMax.
static double clampIncrement(double inc) { return numClamp<double>(inc, 0.0, oscIncrementMax); }

// A null link counts as 1. Links of 0.5, null and 2 give 1.0.
static double lfoProduct(const float* const links[3]) {
  double p = 1.0;
  for (int i = 0; i < 3; ++i) p *= links[i] ? *links[i] : 1.0f;
  return p;
}

// The result is the product of the voice's pitch, the record ratio, the modulation, the
// controllers' pitch factor, the engine rate, the glide ratio and the LFOs. With a voice pitch of
// 4, a ratio of 2 and every other factor at 1, the increment is 8.
static double notePitch(Engine* engine, const OscVoiceState* state, double ratio, double modulation) {
  const Voice& voice = engine->voices[stateVoice(state)];
  return lfoProduct(state->lfoPitch) * (voice.pitch * ratio * modulation * engine->controllers.pitchFactor) *
         engineRateFactor() * voice.glideRatio;
}

// Trans and Ratio modes follow the played note through notePitch. Any other mode uses the fixed
// pitchInc, scaled only by the modulation and the rate factor, so voice pitch, glide, LFOs and the
// pitch controller have no effect. A null argument gives 0.
double oscVoicePitch(Engine* engine, const ChannelOscRecord* record, const OscVoiceState* state) {
  if (!engine || !record || !state) return 0.0;
  const double m = modRow(engine, record, state)[2];
  double inc;
  if (record->freqMode == oscFreqTrans || record->freqMode == oscFreqRatio)
    inc = notePitch(engine, state, record->pitchRatio, m);
  else
    inc = static_cast<double>(record->pitchInc) * m * engineRateFactor();
  return clampIncrement(inc);
}

// Wave B counterpart of oscVoicePitch. It reads freqModeB, pitchRatioB and pitchIncB, and takes
// its modulation from slot 5.
double oscVoicePitchB(Engine* engine, const ChannelOscRecord* record, const OscVoiceState* state) {
  if (!engine || !record || !state) return 0.0;
  const double m = modRow(engine, record, state)[5];
  double inc;
  if (record->freqModeB == oscFreqTrans || record->freqModeB == oscFreqRatio)
    inc = notePitch(engine, state, record->pitchRatioB, m);
  else
    inc = static_cast<double>(record->pitchIncB) * m * engineRateFactor();
  return clampIncrement(inc);
}

// The volume control's smoothed factor scales every oscillator; the switched oscillator level control
// acts on the FM index / balance instead (ccMapFmFactor).
static double controllerGain(Engine* engine) { return engine->controllers.volume; }

// A gain under oscGainFloor becomes 0, and a gain above 1 becomes 1.
static double limitGain(double g) { return numGate(g, static_cast<double>(oscGainFloor), 1.0); }

// Running gain of the voice. Unlike the initial gain set at a fresh start, it leaves out
// state->gainFactor.
double oscVoiceGain(Engine* engine, const ChannelOscRecord* record, const OscVoiceState* state) {
  if (!engine || !record || !state) return 0.0;
  const double g = lfoProduct(state->lfoGain) *
                   (record->level * controllerGain(engine) * engine->masterGain * state->velocityGain) *
                   modRow(engine, record, state)[31];
  return limitGain(g);
}

// Trans is limited to 0..48 semitones and turned into a frequency ratio. 12 gives 2 and 48 gives
// 16. A negative value gives 1.
double oscSpreadRatio(const ChannelOscRecord* record) {
  // Derived from "Trans" itself: the stored ratio is not carried by every record copy.
  double trans = record->trans;
  trans = numClamp(trans, 0.0, 48.0);
  return trans == 0.0 ? 1.0 : numExp2(trans / 12.0);  // 2^0 is exactly 1: no call needed
}

// Unison voices alternate below and above the note with growing powers. With t = 2, k = 0..4 give
// 1, 0.5, 2, 0.25 and 4.
double oscUnisonSpread(int k, double t) {
  const int j = (k + 1) / 2;
  const double base = ((k + 1) & 1) ? t : 1.0 / t;
  return j == 0 || base == 1.0 ? 1.0 : numPow(base, j);  // x^0 and 1^j are exactly 1
}

// spreads must hold count values. A count of 0 or less writes nothing.
void oscUnisonSpreads(const ChannelOscRecord* record, int count, double* spreads) {
  const double t = oscSpreadRatio(record);
  for (int k = 0; k < count; ++k) spreads[k] = oscUnisonSpread(k, t);
}

// ---- voice start ----

void oscVoiceStart(Engine* engine, std::int16_t channel, std::int16_t voice, std::int16_t note, std::uint8_t legato) {
  // An invalid channel or voice leaves every state untouched.
  if (!engine || channel < 0 || channel >= engineChannels || voice < 0 || voice >= engineMaxVoices) return;
  ChannelOscRecord* record = engineGetChannel(engine, channel);
  OscVoiceState* state = engineGetOscVoiceState(engine, channel, voice);
  if (!record || !state) return;
  // Set first because modRow, oscVoicePitch and the gain computation all index the voice through
  // this field.
  state->voiceIndex = voice;
  const Voice& v = engine->voices[voice];
  const bool monoHeld = v.state == voiceStateMonoReleased;
  const float* mod = modRow(engine, record, state);
  const int unit = oscRecordUnit(record, channel);

  // The velocity factors are seeded before the pitch and gain computations, and velocityGain
  // enters the fresh gain below.
  state->velocityGain = static_cast<float>(velocityGetAmount(engine, 1, unit) * noteCurveValue(engine, 1, unit, note));
  state->incA = static_cast<float>(oscVoicePitch(engine, record, state));
  state->velocityParam = static_cast<float>(velocityGetAmount(engine, 2, unit) * noteCurveValue(engine, 2, unit, note));
  state->incB = static_cast<float>(oscVoicePitchB(engine, record, state));
  // Legato keeps the sample playback state. Any other start reinitialises it.
  if (!legato) sampleVoiceInit(&state->sampleVoice);
  if (record->type == oscTypeSample || record->type == oscTypeGranular) state->incA *= record->sampleInfo.rateFactor;

  // A start is not fresh for a mono patch (polyphony 1) whose voice state is at or below
  // voiceStateFree, for a legato start, or for a mono-released voice. Only fresh starts reset the
  // phases, the gain, the sample position, the grains and the decimator.
  const bool fresh = !((engine->header.polyphony == 1 && v.state <= voiceStateFree) || legato || monoHeld);
  if (fresh) {
    state->phaseA = 0.0f;
    // The initial gain includes state->gainFactor on top of the factors of oscVoiceGain.
    state->gain = static_cast<float>(limitGain(
        lfoProduct(state->lfoGain) *
        (state->gainFactor * record->level * controllerGain(engine) * engine->masterGain * state->velocityGain) *
        mod[modRowOscVolume]));
    state->phaseB = 0.0f;
    state->sampleVoice.position = 0.0;
    state->sampleVoice.startOffset = mod[modRowSampleStart];
    // The block's voice is set before grainSetup runs on it.
    state->grainBlock.voice = static_cast<std::uint32_t>(voice);
    grainSetup(engine, &record->subRecord, &state->grainBlock);
    oscStateClear48(state->decimator);
  }

  // Type-specific seeds are skipped on legato starts, so the index, balance and fractal state
  // carry over.
  if (!legato) {
    switch (record->type) {
      case oscTypeDouble: state->mixValue = record->balanceDouble * state->velocityParam * mod[modRowOscIndex]; break;
      case oscTypeFm: {
        double index = record->fmIndex * state->velocityParam * mod[modRowOscIndex] * lfoProduct(state->lfoFmIndex) *
                       ccMapFmFactor(engine, static_cast<std::int16_t>(unit));
        state->fmIndex = static_cast<float>(index);
        break;
      }
      case oscTypeRingmod: state->mixValue = record->balanceRingmod * state->velocityParam * mod[modRowOscIndex]; break;
      case oscTypeFractalize: {
        const float x = record->displacement;
        fractBuildTree(state, x);
        state->fractalSplit[0] = x;
        state->fractalSplit[1] = x;
        // Layer gains form a geometric series in g. With g = 0.5, levels 0..6 get 1, 0.5, 0.25 and
        // so on down to 1/64. A mono-released voice keeps its layers.
        if (!monoHeld) {
          const double g = mod[modRowFractAmount] * state->velocityParam * record->amount;
          double gl = 1.0;
          for (int level = 0; level < oscFractalLevels; ++level) {
            FractalLevel& l = state->fractalLevels[level];
            l.currentSegment = 0;
            l.cyclePhase = 0.0f;
            l.segmentEnded = 0;
            l.layerGain = static_cast<float>(gl);
            gl *= g;
          }
        }
        break;
      }
      default: break;
    }
  }

  // Unison voices: every start, legato included.
  const double t = oscSpreadRatio(record);
  // At least one unison voice is always run, and never more than the state arrays hold.
  int n = record->numVoices;
  n = numClamp(n, 1, oscUnisonMax);
  // Recomputed from the record, not read from state->incA. Wave B reuses the increment stored
  // above.
  const double incA = clampIncrement(oscVoicePitch(engine, record, state));
  const double incB = state->incB;
  // Unison phases restart only when phase reset is on and the start is neither legato nor
  // mono-released.
  const bool resetPhases = record->phaseReset && !legato && !monoHeld;
  for (int k = 0; k < n; ++k) {
    const float r = dspRandomNext();
    state->unisonRandom[k] = r;
    // Random detune in octaves. r = 0.75, randTrans 12 and modulation 1 give d = 0.5, a factor of
    // about 1.414, before the spread is applied.
    const double d = (2.0 * r - 1.0) * record->randTrans * mod[modRowUnisonRandTrans] / 12.0;
    const double f = numExp2(d) * oscUnisonSpread(k, t);
    state->unisonIncA[k] = static_cast<float>(f * incA);
    state->unisonIncB[k] = static_cast<float>(f * incB);
    if (resetPhases) {
      state->unisonPhaseA[k] = 0.0f;
      state->unisonPhaseB[k] = 0.0f;
    }
  }
}
