/*
 * Reads and writes a channel oscillator's settings and keeps its band-limited tables in step. Most
 * setters open an edit copy with beginEdit, change it and hand it back through commit. Transpose,
 * random transpose, unison count, on, phase reset, band limiting and type are instead written
 * straight into the live record. Getters read through readRecord, which also accepts the edit
 * copy's index. Tables are rebuilt only while a channel is both on and band-limited. oscCopyRecord
 * transfers settings between records, and oscRelinkVoices aligns voice phases with another channel
 * that is on.
 */
#include "preset/oscParams.h"

#include <cmath>
#include <cstring>

#include "engine/engine.h"
#include "engine/numeric.h"
#include "engine/renderMath.h"
#include "engine/valueFormat.h"
#include "oscillators/oscHalfband.h"
#include "preset/editBlock.h"
#include "preset/fieldTables.h"
#include "preset/oscRecord.h"
#include "preset/presetHeader.h"
#include "preset/wave.h"

namespace {

// Converts table positions to radians. The header's one-radian value, 162.974655, times this
// factor gives 1.0.
const double kIndexToRadians = 0.006135923151546361;  // 2 pi / 1024

// Setters take channels 0..2; getters also the edit copy's index. Another index has no record (the
// engine's lookup would hand back channel 0 for it).
ChannelOscRecord* liveRecord(Engine* engine, std::int16_t channel) {
  if (!engine || channel < 0 || channel >= engineChannels) return nullptr;
  return engineGetChannel(engine, channel);
}

// The edit copy's index is accepted for reading only. Every other index goes through the live
// bounds check.
ChannelOscRecord* readRecord(Engine* engine, std::int16_t channel) {
  if (engine && channel == engineEditIndex) return engineGetChannel(engine, channel);
  return liveRecord(engine, channel);
}

// Returns null for an invalid channel or one with no record. Each caller that gets a record calls
// commit afterwards, including when the value was refused and nothing changed.
ChannelOscRecord* beginEdit(Engine* engine, std::int16_t channel) {
  if (!engine || channel < 0 || channel >= engineChannels || !engineGetChannel(engine, channel)) return nullptr;
  return editBeginOsc(engine, channel);
}

void commit(Engine* engine, std::int16_t channel) { editCommit(engine, editKindOsc, channel); }

// Turns cycles into a table position modulo 1024. 1.25 gives 256 and -0.25 gives 768. A value that
// is not finite gives 0. A remainder that rounds up to exactly 1024 also gives 0, so the result
// stays below 1024.
float wrapPhase(float cycles) {
  if (!std::isfinite(cycles)) return 0.0f;
  double x = double(cycles) * 1024.0;
  double w = x - 1024.0 * std::floor(x / 1024.0);
  return (w >= 0.0 && w < 1024.0) ? float(w) : 0.0f;
}

// The ratio or increment of the mode, held within its row (a value that is no number is refused).
void storePitch(std::int32_t mode, float value, float* ratio, float* inc, bool waveB) {
  // Trans converts semitones to a ratio and Ratio stores the value as it is. Note and Hz convert
  // to an increment. Each result is passed to fieldSetFloat together with the previous value. An
  // unknown mode stores nothing.
  const FieldRange& ratioRow = oscFields[waveB ? oscFieldPitchRatioB : oscFieldPitchRatio];
  const FieldRange& incRow = oscFields[waveB ? oscFieldPitchIncB : oscFieldPitchInc];
  switch (mode) {
    case oscFreqTrans: *ratio = fieldSetFloat(ratioRow, pitchSemisToRatio(value), *ratio); break;
    case oscFreqRatio: *ratio = fieldSetFloat(ratioRow, value, *ratio); break;
    case oscFreqNote: *inc = fieldSetFloat(incRow, pitchNoteToInc(value), *inc); break;
    case oscFreqHz: *inc = fieldSetFloat(incRow, pitchHzToInc(value), *inc); break;
    default: break;
  }
}

// Inverse of storePitch for the given mode. An unknown mode reads as 1.0.
double readPitch(const ChannelOscRecord* r, std::int32_t mode, float ratio, float inc) {
  switch (mode) {
    case oscFreqTrans: return pitchRatioToSemis(ratio);
    case oscFreqRatio: return ratio;
    case oscFreqNote: return pitchHzToNote(pitchIncToHz(inc));
    case oscFreqHz: return pitchIncToHz(inc);
    default: return 1.0;
  }
}

// Values below 1e-24 (negatives and NaN too) become 0, values above the row's top the top.
float rowClamp(int field, float x) { return numGate(x, 1e-24f, static_cast<float>(oscFields[field].hi)); }

// The wave id goes into the edit copy. Tables are rebuilt from that copy only if it is on and
// band-limited, and then the edit is committed.
void setWave(Engine* engine, std::int16_t channel, std::int16_t id, bool waveA) {
  ChannelOscRecord* c = beginEdit(engine, channel);
  if (!c) return;
  (waveA ? c->waveA : c->waveB) = id;
  if (c->on && c->bandLimited) oscRebuildTables(engine, channel, c);
  commit(engine, channel);
}

}  // namespace

// Fills oscBandLevels tables for wave A and for wave B of the channel, each level built from the
// wave's samples.
void oscRebuildTables(Engine* engine, std::int16_t channel, const ChannelOscRecord* r) {
  if (!engine || !r || channel < 0 || channel >= engineChannels) return;
  ChannelWavetables& t = engine->wavetables[channel];
  const WaveRecord* a = waveGet(engine, static_cast<std::int16_t>(r->waveA));
  for (int k = 0; k < oscBandLevels; ++k) oscBuildBandLimitedTable(k, t.waveA[k], a->samples);
  const WaveRecord* b = waveGet(engine, static_cast<std::int16_t>(r->waveB));
  for (int k = 0; k < oscBandLevels; ++k) oscBuildBandLimitedTable(k, t.waveB[k], b->samples);
}

void oscSetWaveA(Engine* engine, std::int16_t channel, std::int16_t id) { setWave(engine, channel, id, true); }
void oscSetWaveB(Engine* engine, std::int16_t channel, std::int16_t id) { setWave(engine, channel, id, false); }

// The value is read in the current frequency mode, so a mode change should come before a pitch
// set. In Trans mode, 12 is taken as semitones and stored as a ratio.
void oscSetPitch(Engine* engine, std::int16_t channel, float value) {
  ChannelOscRecord* c = beginEdit(engine, channel);
  if (!c) return;
  storePitch(c->freqMode, value, &c->pitchRatio, &c->pitchInc, false);
  commit(engine, channel);
}

void oscSetPitchB(Engine* engine, std::int16_t channel, float value) {
  ChannelOscRecord* c = beginEdit(engine, channel);
  if (!c) return;
  storePitch(c->freqModeB, value, &c->pitchRatioB, &c->pitchIncB, true);
  commit(engine, channel);
}

// Writes the live record directly, without an edit. A value that is not finite is taken as 0.
// transRatio is stored alongside, but oscSpreadRatio derives its ratio from trans itself.
void oscSetTrans(Engine* engine, std::int16_t channel, double semitones) {
  ChannelOscRecord* r = liveRecord(engine, channel);
  if (!r) return;
  r->trans = fieldSetFloat(oscFields[oscFieldTrans], numFiniteOr(semitones, 0.0), r->trans);
  r->transRatio = float(numExp2(double(r->trans) / 12.0));  // as the render works the spread out
}

void oscSetRandTrans(Engine* engine, std::int16_t channel, double semitones) {
  ChannelOscRecord* r = liveRecord(engine, channel);
  if (!r) return;
  r->randTrans = fieldSetFloat(oscFields[oscFieldRandTrans], numFiniteOr(semitones, 0.0), r->randTrans);
}

// A count outside 1..8 leaves the previous count.
void oscSetNumVoices(Engine* engine, std::int16_t channel, std::int16_t voices) {
  ChannelOscRecord* r = liveRecord(engine, channel);
  if (r && voices >= 1 && voices <= 8) r->numVoices = voices;
}

// The buffers are cleared whether the channel is switched on or off. Tables are rebuilt only when
// switching on while band limiting is set.
void oscSetOn(Engine* engine, std::int16_t channel, std::uint8_t on) {
  ChannelOscRecord* r = liveRecord(engine, channel);
  if (!r) return;
  r->on = on;
  if (on && r->bandLimited) oscRebuildTables(engine, channel, r);
  engineClearBuffers(engine);
}

// Both ranges are checked before any edit begins, so a refused value opens no edit. Input -1 is
// accepted.
void oscSetAudioInput(Engine* engine, std::int16_t channel, std::int16_t selector, std::int16_t input) {
  if (selector < 0 || selector > 2 || input < -1 || input >= oscAudioInputCount) return;
  ChannelOscRecord* c = beginEdit(engine, channel);
  if (!c) return;
  c->inputs[selector] = input;
  commit(engine, channel);
}

// A value that is not finite becomes 0 before the field limits apply, and a tiny result is
// flushed.
void oscSetInputGain(Engine* engine, std::int16_t channel, float gain) {
  ChannelOscRecord* c = beginEdit(engine, channel);
  if (!c) return;
  c->inputGain = numFlushTiny(fieldSetFloat(oscFields[oscFieldInputGain], numFiniteOr(gain, 0.0f), c->inputGain));
  commit(engine, channel);
}

void oscSetLevel(Engine* engine, std::int16_t channel, float level) {
  ChannelOscRecord* c = beginEdit(engine, channel);
  if (!c) return;
  c->level = rowClamp(oscFieldLevel, level);
  commit(engine, channel);
}

// Only Double and Ringmod channels store a balance. Other types commit with nothing changed.
void oscSetBalance(Engine* engine, std::int16_t channel, float balance) {
  ChannelOscRecord* c = beginEdit(engine, channel);
  if (!c) return;
  if (c->type == oscTypeDouble)
    c->balanceDouble = rowClamp(oscFieldBalanceDouble, balance);
  else if (c->type == oscTypeRingmod)
    c->balanceRingmod = rowClamp(oscFieldBalanceRingmod, balance);
  commit(engine, channel);
}

// The index is scaled into phase units before clamping, and oscGetFmIndex converts it back to
// radians.
void oscSetFmIndex(Engine* engine, std::int16_t channel, float index) {
  ChannelOscRecord* c = beginEdit(engine, channel);
  if (!c) return;
  c->fmIndex = rowClamp(oscFieldFmIndex, index * oscFmIndexScale);  // no infinity reaches the phases
  commit(engine, channel);
}

void oscSetPhaseA(Engine* engine, std::int16_t channel, float cycles) {
  ChannelOscRecord* c = beginEdit(engine, channel);
  if (!c) return;
  c->phaseA = wrapPhase(cycles);
  commit(engine, channel);
}

void oscSetPhaseB(Engine* engine, std::int16_t channel, float cycles) {
  ChannelOscRecord* c = beginEdit(engine, channel);
  if (!c) return;
  c->phaseB = wrapPhase(cycles);
  commit(engine, channel);
}

// Only modes 0..3 are accepted. Another mode is ignored, but the edit is still committed.
void oscSetFreqMode(Engine* engine, std::int16_t channel, std::int16_t mode) {
  ChannelOscRecord* c = beginEdit(engine, channel);
  if (!c) return;
  if (mode >= 0 && mode <= 3) c->freqMode = mode;
  commit(engine, channel);
}

void oscSetFreqModeB(Engine* engine, std::int16_t channel, std::int16_t mode) {
  ChannelOscRecord* c = beginEdit(engine, channel);
  if (!c) return;
  if (mode >= 0 && mode <= 3) c->freqModeB = mode;
  commit(engine, channel);
}

void oscSetAuxSwitch(Engine* engine, std::int16_t channel, std::uint8_t on) {
  ChannelOscRecord* c = beginEdit(engine, channel);
  if (!c) return;
  c->auxSwitch = on ? 1 : 0;
  commit(engine, channel);
}

void oscSetPhaseReset(Engine* engine, std::int16_t channel, std::uint8_t on) {
  ChannelOscRecord* r = liveRecord(engine, channel);
  if (r) r->phaseReset = on;
}

// Switching band limiting off keeps the existing tables. Switching it on rebuilds them only when
// the channel is on.
void oscSetBandLimited(Engine* engine, std::int16_t channel, std::uint8_t on) {
  ChannelOscRecord* r = liveRecord(engine, channel);
  if (!r) return;
  r->bandLimited = on ? 1 : 0;
  if (on && r->on) oscRebuildTables(engine, channel, r);
}

// The channel is taken as unsigned and cast to int16 for the lookup. A type at or above
// oscTypeCount is ignored.
void oscSetType(Engine* engine, std::uint16_t channel, std::uint16_t type) {
  ChannelOscRecord* r = liveRecord(engine, static_cast<std::int16_t>(channel));
  if (!r || type >= oscTypeCount) return;
  r->type = type;
}

std::int16_t oscGetWaveA(Engine* e, std::int16_t ch) {
  ChannelOscRecord* r = readRecord(e, ch);
  return r ? static_cast<std::int16_t>(r->waveA) : 0;
}
std::int16_t oscGetWaveB(Engine* e, std::int16_t ch) {
  ChannelOscRecord* r = readRecord(e, ch);
  return r ? static_cast<std::int16_t>(r->waveB) : 0;
}
// Returned in the unit of the current mode. With no record the result is 1.0.
double oscGetPitch(Engine* e, std::int16_t ch) {
  ChannelOscRecord* r = readRecord(e, ch);
  return r ? readPitch(r, r->freqMode, r->pitchRatio, r->pitchInc) : 1.0;
}
double oscGetPitchB(Engine* e, std::int16_t ch) {
  ChannelOscRecord* r = readRecord(e, ch);
  return r ? readPitch(r, r->freqModeB, r->pitchRatioB, r->pitchIncB) : 1.0;
}
double oscGetTrans(Engine* e, std::int16_t ch) {
  ChannelOscRecord* r = readRecord(e, ch);
  return r ? r->trans : 0.0;
}
double oscGetRandTrans(Engine* e, std::int16_t ch) {
  ChannelOscRecord* r = readRecord(e, ch);
  return r ? r->randTrans : 0.0;
}
std::int16_t oscGetNumVoices(Engine* e, std::int16_t ch) {
  ChannelOscRecord* r = readRecord(e, ch);
  return r ? static_cast<std::int16_t>(r->numVoices) : 1;
}
std::uint8_t oscIsOn(Engine* e, std::int16_t ch) {
  ChannelOscRecord* r = readRecord(e, ch);
  return r ? r->on : 0;
}
float oscGetLevel(Engine* e, std::int16_t ch) {
  ChannelOscRecord* r = readRecord(e, ch);
  return r ? r->level : 0.0f;
}
// 162.974655 stored reads back as 1.0 radian.
double oscGetFmIndex(Engine* e, std::int16_t ch) {
  ChannelOscRecord* r = readRecord(e, ch);
  return r ? r->fmIndex * kIndexToRadians : 1.0;
}
// Converts a table position to cycles. 768 reads as 0.75.
double oscGetPhaseA(Engine* e, std::int16_t ch) {
  ChannelOscRecord* r = readRecord(e, ch);
  return r ? r->phaseA * 0.0009765625 : 0.0;
}
double oscGetPhaseB(Engine* e, std::int16_t ch) {
  ChannelOscRecord* r = readRecord(e, ch);
  return r ? r->phaseB * 0.0009765625 : 0.0;
}
std::int16_t oscGetType(Engine* e, std::int16_t ch) {
  ChannelOscRecord* r = readRecord(e, ch);
  return r ? static_cast<std::int16_t>(r->type) : 0;
}
std::int16_t oscGetFreqMode(Engine* e, std::int16_t ch) {
  ChannelOscRecord* r = readRecord(e, ch);
  return r ? static_cast<std::int16_t>(r->freqMode) : 0;
}
std::int16_t oscGetFreqModeB(Engine* e, std::int16_t ch) {
  ChannelOscRecord* r = readRecord(e, ch);
  return r ? static_cast<std::int16_t>(r->freqModeB) : 0;
}
// Any nonzero switch reads as 1.
std::uint8_t oscGetAuxSwitch(Engine* e, std::int16_t ch) {
  ChannelOscRecord* r = readRecord(e, ch);
  return r ? (r->auxSwitch != 0) : 0;
}
// With no record this reads as 1, unlike the other flags.
std::uint8_t oscGetPhaseReset(Engine* e, std::int16_t ch) {
  ChannelOscRecord* r = readRecord(e, ch);
  return r ? r->phaseReset : 1;
}
std::uint8_t oscGetBandLimited(Engine* e, std::int16_t ch) {
  ChannelOscRecord* r = readRecord(e, ch);
  return r ? (r->bandLimited != 0) : 0;
}

// Targets 0..3 are accepted. With setup, the destination is first reinitialised, and the source
// type is applied to channel n through oscSetType. A copied level of 0 arrives as 1e-24 because of
// the added offset.
void oscCopyRecord(Engine* engine, const ChannelOscRecord* s, ChannelOscRecord* d, std::int16_t n,
                   std::uint8_t withSetup) {
  if (!s || !d || n < 0 || n > 3) return;
  if (withSetup && engine) {
    oscInitRecord(engine, d, n);
    if (s->type >= 0 && s->type < oscTypeCount)
      oscSetType(engine, static_cast<std::uint16_t>(n), static_cast<std::uint16_t>(s->type));
  }
  d->on = s->on;
  d->waveA = s->waveA;
  d->pitchInc = s->pitchInc;
  d->phaseA = s->phaseA;
  d->pitchRatio = s->pitchRatio;
  d->channel = n;
  d->level = s->level + 1e-24f;
  d->inputGain = s->inputGain;
  d->phaseReset = s->phaseReset;
  d->trans = s->trans;
  d->randTrans = s->randTrans;
  d->numVoices = s->numVoices;
  d->displacement = s->displacement;
  d->amount = s->amount;
  d->iterations = s->iterations;
  d->inputs[0] = s->inputs[0];
  d->inputs[1] = s->inputs[1];
  d->pitchRatioB = s->pitchRatioB;
  d->waveB = s->waveB;
  d->type = s->type;
  d->freqMode = s->freqMode;
  d->freqModeB = s->freqModeB;
  d->phaseB = s->phaseB;
  d->pitchIncB = s->pitchIncB;
  d->balanceDouble = s->balanceDouble;
  d->fmIndex = s->fmIndex;
  d->balanceRingmod = s->balanceRingmod;
  d->auxSwitch = s->auxSwitch;
  d->bandLimited = s->bandLimited;
  // The n < engineChannels test keeps target 3 from indexing engine->wavetables.
  if (withSetup && engine && d->on && d->bandLimited && n < engineChannels) oscRebuildTables(engine, n, d);
  // The sample slot in part: the file record and display fields, then the stored settings.
  SampleInfo& di = d->sampleInfo;
  const SampleInfo& si = s->sampleInfo;
  di.tag = si.tag;
  std::memcpy(di.name, si.name, sizeof di.name);
  std::memcpy(di.path, si.path, sizeof di.path);
  std::memcpy(di.pathRest, si.pathRest, sizeof di.pathRest);
  di.displayMapped = si.displayMapped;
  di.displayMapping = si.displayMapping;
  std::memcpy(di.displayName, si.displayName, sizeof di.displayName);
  di.readAsMono = si.readAsMono;
  di.loopStart = si.loopStart;
  di.loopEnd = si.loopEnd;
  di.loopMode = si.loopMode;
  di.startPosition = si.startPosition;
  // The first seven words of the granular sub-record, then its channel.
  d->subRecord.count = s->subRecord.count;
  d->subRecord.size = s->subRecord.size;
  d->subRecord.diffusion = s->subRecord.diffusion;
  d->subRecord.time = s->subRecord.time;
  d->subRecord.randTime = s->subRecord.randTime;
  d->subRecord.randFreq = s->subRecord.randFreq;
  d->subRecord.randAmp = s->subRecord.randAmp;
  // The sub-record takes the destination's channel, not the source's.
  d->subRecord.channel = n;
}

// When the channel is off, every voice's gain is set to 0. When it is on, each voice copies its A
// and B phases from the first other channel that is on. If no other channel is on, nothing
// changes. Voices are limited by both the patch polyphony and engineMaxVoices.
void oscRelinkVoices(Engine* engine, std::int16_t channel) {
  ChannelOscRecord* r = liveRecord(engine, channel);
  if (!r) return;
  const std::int16_t voices = patchGetPolyphony(engine);
  std::int16_t other = -1;
  // The search runs only while this channel is on, so an off channel never looks for a partner.
  for (std::int16_t c = 0; c < engineChannels && r->on; ++c) {
    ChannelOscRecord* o = liveRecord(engine, c);
    if (c != channel && o && o->on) {
      other = c;
      break;
    }
  }
  for (std::int16_t v = 0; v < voices && v < engineMaxVoices; ++v) {
    OscVoiceState* state = engineGetOscVoiceState(engine, channel, v);
    if (!state) continue;
    if (!r->on) {
      state->gain = 0.0f;
    } else if (other >= 0) {
      const OscVoiceState* from = engineGetOscVoiceState(engine, other, v);
      if (from) {
        state->phaseA = from->phaseA;
        state->phaseB = from->phaseB;
      }
    }
  }
}
