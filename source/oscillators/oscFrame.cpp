// Oscillator frame: shared tables, the routine table by type, silence rule and the per-block entry.
#include "oscillators/oscFrame.h"

#include <cmath>
#include <cstring>

#include "engine/engine.h"
#include "engine/numeric.h"
#include "oscillators/oscAudioIn.h"
#include "oscillators/oscDouble.h"
#include "oscillators/oscGranular.h"
#include "oscillators/oscRender.h"
#include "oscillators/oscSample.h"
#include "oscillators/oscSingle.h"
#include "preset/oscRecord.h"
#include "preset/wave.h"

// The first 256 entries hold the interpolation weights k / 256 and the next 65536 hold their own
// index as a float, which oscIndexRamp points at. oscDspInit fills both, so it has to run before
// any render reads them.
float oscFractionRamp[256 + 65536];
float* const oscIndexRamp = oscFractionRamp + 256;
float oscGrainWindow[1024];
OscRenderRoutine OscRenderTable[8];
const float oscLfoNeutral = 1.0f;

// Returns the start of the joined table, so its reader sees the weights at 0..255 and the integers
// from 256 on.
const float* dspConstTable() { return oscFractionRamp; }

void oscBuildGrainWindow() {
  // Each entry is the sine table read three quarters of a cycle ahead (768 of 1024), moved from
  // -1..1 into 0..1.
  for (int i = 0; i < 1024; ++i)
    oscGrainWindow[i] = static_cast<float>((static_cast<double>(sineTable[(i + 768) & 1023]) + 1.0) * 0.5);
}

void oscDspInit() {
  for (int i = 0; i < 256; ++i) oscFractionRamp[i] = static_cast<float>(i * 0.00390625);
  for (int i = 0; i < 65536; ++i) oscIndexRamp[i] = static_cast<float>(i);
  oscBuildGrainWindow();
  // Every slot starts as the silent routine, so a type with no routine of its own clears its
  // voices instead of calling through a null pointer.
  for (int t = 0; t < 8; ++t) OscRenderTable[t] = oscRenderSilent;
  OscRenderTable[oscTypeSingle] = singleRender;
  OscRenderTable[oscTypeDouble] = oscRenderDouble;
  OscRenderTable[oscTypeFm] = oscRenderFm;
  OscRenderTable[oscTypeRingmod] = oscRenderRingmod;
  OscRenderTable[oscTypeFractalize] = oscRenderFractalize;
  OscRenderTable[oscTypeSample] = oscRenderSample;
  OscRenderTable[oscTypeGranular] = oscRenderGranular;
  OscRenderTable[oscTypeAudioIn] = oscRenderAudioIn;
}

// ---- helpers ----

float oscWrapPhaseSlow(double phase) {
  // A non-finite phase gives 0. For example, -1 becomes -1 - 1024 x floor(-1 / 1024) = 1023.
  if (!std::isfinite(phase)) return 0.0f;
  double p = phase - 1024.0 * std::floor(phase / 1024.0);
  float f = static_cast<float>(p);
  // A tiny negative input such as -1e-10 leaves p just under 1024, which rounds to 1024.0f as a
  // float; this test turns that into 0.
  if (!(f >= 0.0f) || f >= 1024.0f) f = 0.0f;
  return f;
}

int oscRecordUnit(const ChannelOscRecord* record, int channel) {
  // The record's own channel wins when it is in range; otherwise the given channel is used, passed
  // through numIndexOrZero.
  if (record && record->channel >= 0 && record->channel < engineChannels) return record->channel;
  return numIndexOrZero<int>(channel, engineChannels);
}

// ---- per-block entry ----

bool oscVoiceSilent(Engine* engine, const ChannelOscRecord* record, std::int16_t voice) {
  // A paused engine or an off record makes every voice silent; otherwise only voice states 0 and 6
  // count as silent.
  if (engine->paused.load(std::memory_order_relaxed) || !record->on) return true;
  const std::int32_t s = engine->voices[voice].state;
  return s == 0 || s == 6;
}

void oscClearVoiceBuffer(Engine* engine, std::int16_t channel, std::int16_t voice, std::int16_t frames) {
  float* out = engine->voiceBuffers[channel][voice];
  if (!out) return;
  // The buffer spans lanes x frames floats, and at least one lane is cleared even when the count
  // is below 1.
  int lanes = engineGetVoiceBufferCount(engine, channel);
  if (lanes < 1) lanes = 1;
  std::memset(out, 0, sizeof(float) * static_cast<std::size_t>(lanes) * static_cast<std::size_t>(frames));
}

void oscRenderSilent(Engine* engine, ChannelOscRecord*, std::int16_t channel, std::int16_t frames) {
  // Resetting the cursor makes engineNextActiveVoice start again from the first voice.
  engine->voiceCursor = -1;
  std::int16_t v;
  while ((v = engineNextActiveVoice(engine)) >= 0) oscClearVoiceBuffer(engine, channel, v, frames);
}

// ---- shared set-up of the two-wave unison oscillators ----

bool oscUnisonBegin(OscUnisonBlock* block, Engine* engine, ChannelOscRecord* record, std::int16_t channel,
                    std::int16_t frames, bool allowBandLimited) {
  // Bad input is rejected before the block is touched, so on false the block is left as it was.
  if (!engine || !record || channel < 0 || channel >= engineChannels || frames < 1 || frames > engineBlockMax)
    return false;
  block->engine = engine;
  block->record = record;
  block->channel = channel;
  block->frames = frames;
  int unison = record->numVoices;
  unison = numClamp(unison, 1, oscUnisonMax);
  block->unison = unison;
  // For example, unison 1 gives a scale of 1.0 and unison 3 gives 0.5.
  block->scale = 2.0f / static_cast<float>(unison + 1);
  block->unit = oscRecordUnit(record, channel);
  block->bandLimited = allowBandLimited && record->bandLimited != 0;
  // Band-limited voices render at twice the rate, so twice the frames are cleared and rendered.
  block->count = block->bandLimited ? 2 * frames : frames;
  oscUnisonSpreads(record, unison, block->spread);
  block->waveA = static_cast<std::int16_t>(record->waveA);
  block->waveB = static_cast<std::int16_t>(record->waveB);
  block->plainA = waveGet(engine, block->waveA)->samples;
  block->plainB = waveGet(engine, block->waveB)->samples;
  // The cursor is reset here so that the oscUnisonNextVoice loop that follows begins at the first
  // active voice.
  engine->voiceCursor = -1;
  return true;
}

OscVoiceState* oscNextVoice(Engine* engine, const ChannelOscRecord* record, std::int16_t channel, std::int16_t frames,
                            bool silenceRule, std::int16_t* voice, float** buffer) {
  std::int16_t v;
  while ((v = engineNextActiveVoice(engine)) >= 0) {
    float* b = engine->voiceBuffers[channel][v];
    // A voice with no buffer is skipped without being cleared. With silenceRule set, a silent
    // voice has its buffer cleared and is skipped, so a returned state always has a buffer to
    // render into.
    if (!b) continue;
    if (silenceRule && oscVoiceSilent(engine, record, v)) {
      oscClearVoiceBuffer(engine, channel, v, frames);
      continue;
    }
    OscVoiceState* state = engineGetOscVoiceState(engine, channel, v);
    state->voiceIndex = v;  // the voice this state renders for (pitch, envelope, modulation row)
    *voice = v;
    *buffer = b;
    return state;
  }
  return nullptr;
}

bool oscUnisonNextVoice(const OscUnisonBlock* block, OscUnisonVoice* voice) {
  Engine* engine = block->engine;
  const ChannelOscRecord* record = block->record;
  std::int16_t v;
  float* buffer;
  while (OscVoiceState* state = oscNextVoice(engine, record, block->channel, block->frames, true, &v, &buffer)) {
    voice->voice = v;
    voice->buffer = buffer;
    voice->state = state;
    voice->mod = engine->modMultipliers[block->unit][v];
    voice->out = block->bandLimited ? engine->wavetables[block->unit].oversample : buffer;
    // The renders add into the target, so it is zeroed over the whole block count first.
    std::memset(voice->out, 0, sizeof(float) * static_cast<std::size_t>(block->count));
    voice->incA = oscVoicePitch(engine, record, state);
    voice->incB = oscVoicePitchB(engine, record, state);
    voice->depth = static_cast<double>(record->randTrans) * voice->mod[modRowUnisonRandTrans];
    // The modulation row is scaled by 2048, the record's phase is added and 1024 is taken off. For
    // example, a row value of 0.5 with phaseA 0 gives 0.
    voice->shiftA = 2048.0 * voice->mod[modRowOscPhaseA] + record->phaseA - 1024.0;
    for (int k = 0; k < block->unison; ++k)
      voice->detune[k] = oscDoubleDetune(state, k, block->spread[k], voice->depth);
    return true;
  }
  return false;
}

void oscRenderAll(Engine* engine, std::int16_t frames) {
  if (!engine || frames < 1 || frames > engineBlockMax) return;
  engine->channelCursor = -1;
  std::int16_t ch;
  while ((ch = engineNextActiveChannel(engine)) >= 0) {
    ChannelOscRecord* record = engineGetChannel(engine, ch);
    const std::int32_t type = record->type;
    // A type outside 0..7, or a null slot, falls back to the silent routine.
    OscRenderRoutine routine = type >= 0 && type < 8 ? OscRenderTable[type] : nullptr;
    if (!routine) routine = oscRenderSilent;
    routine(engine, record, ch, frames);
  }
}
