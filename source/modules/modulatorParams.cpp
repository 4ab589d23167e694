// Accessors of the channel modulators (user-interface thread).
#include <cmath>

#include "engine/engine.h"
#include "engine/numeric.h"
#include "engine/valueFormat.h"
#include "modules/modulator.h"
#include "preset/editBlock.h"
#include "preset/fieldTables.h"

namespace {

// A channel is valid only within 0..engineChannels-1; a negative index fails the first test.
inline bool validChannel(std::int16_t c) { return c >= 0 && c < engineChannels; }

// Getters read the engine's live record through this and return zero when the engine is null or
// the channel is out of range.
const ModulatorRecord* live(Engine* engine, std::int16_t channel) {
  return engine && validChannel(channel) ? &engine->modulators[channel] : nullptr;
}

// Changes one field of the edit copy and commits it (editKindModulator, one undo step).
template <class Change>
void edit(Engine* engine, std::int16_t channel, Change change) {
  // The checks come before editBeginModulator, so a bad channel never opens an edit copy.
  if (!engine || !validChannel(channel)) return;
  ModulatorRecord* copy = editBeginModulator(engine, channel);
  // When no edit copy is available, nothing is changed and nothing is committed.
  if (!copy) return;
  change(*copy);
  // Every setter runs its own begin/change/commit cycle, so changing two fields takes two calls
  // and two commits.
  editCommit(engine, editKindModulator, channel);
}

}  // namespace

std::uint8_t modulatorIsOn(Engine* engine, std::int16_t channel) {
  const ModulatorRecord* r = live(engine, channel);
  return r ? r->on : 0;
}

// Unlike the other setters, this writes the live record directly instead of going through an edit
// copy and editCommit.
void modulatorSetOn(Engine* engine, std::int16_t channel, std::uint8_t on) {
  if (!engine || !validChannel(channel)) return;
  // Clearing the audio buffers and switching the routing are done with the audio stopped (unless the
  // caller has stopped it already, in which case it stays stopped).
  const bool running = !engine->paused.load();
  // Audio is restarted at the end only when this call stopped it, so a caller that paused the
  // engine finds it still paused.
  if (running) engineStopAudio(engine, 1);
  // Any nonzero value is stored as 1.
  engine->modulators[channel].on = on ? 1 : 0;
  engineClearBuffers(engine);
  // The channel flags are rebuilt after the buffers are cleared, so the routing follows the new on
  // state.
  engineUpdateChannelFlags(engine);
  if (running) engineRestartAudio(engine);
}

std::uint16_t modulatorGetType(Engine* engine, std::int16_t channel) {
  if (!engine || !validChannel(channel)) return 0;
  const ModulatorRecord* r = editBeginModulator(engine, channel);  // commits a pending edit first
  return r ? r->type : 0;
}

void modulatorSetType(Engine* engine, std::int16_t channel, std::uint16_t type) {
  edit(engine, channel, [&](ModulatorRecord& r) {
    // Only the two known types are kept; any other value, for example 7, is stored as
    // modulatorRingmod.
    r.type =
        type == modulatorRingmod || type == modulatorFreqShift ? type : static_cast<std::uint16_t>(modulatorRingmod);
  });
}

std::int16_t modulatorGetFreqMode(Engine* engine, std::int16_t channel) {
  const ModulatorRecord* r = live(engine, channel);
  return r ? r->freqMode : 0;
}

void modulatorSetFreqMode(Engine* engine, std::int16_t channel, std::int16_t mode) {
  // The mode is stored without a range check; a mode outside 0..3 makes the frequency getter
  // return 0 and the frequency setter store nothing.
  edit(engine, channel, [&](ModulatorRecord& r) { r.freqMode = mode; });
}

double modulatorGetFrequency(Engine* engine, std::int16_t channel) {
  const ModulatorRecord* r = live(engine, channel);
  if (!r) return 0.0;
  // The mode picks the unit: 0 gives semitones from the ratio, 1 the raw ratio, 2 a note from the
  // increment by way of Hz, and 3 Hz from the increment.
  switch (r->freqMode) {
    case 0: return pitchRatioToSemis(r->ratio);
    case 1: return r->ratio;
    case 2: return pitchHzToNote(pitchIncToHz(r->increment));
    case 3: return pitchIncToHz(r->increment);
    default: return 0.0;
  }
}

void modulatorSetFrequency(Engine* engine, std::int16_t channel, double value) {
  edit(engine, channel, [&](ModulatorRecord& r) {
    double v;
    // The conversions mirror the getter and are chosen by the edit copy's freqMode.
    switch (r.freqMode) {
      case 0: v = pitchSemisToRatio(value); break;
      case 1: v = value; break;
      case 2: v = pitchNoteToInc(value); break;
      case 3: v = pitchHzToInc(value); break;
      // For an unknown mode the lambda stores nothing, but edit() still commits the unchanged
      // copy.
      default: return;
    }
    if (!std::isfinite(v) || numAbsAbove(v, 1e30)) return;  // a value that is no number stores nothing
    // Modes 0 and 1 store into the ratio field and modes 2 and 3 into the increment field;
    // fieldSetFloat gets that field's row from the table along with the current value.
    const int field = r.freqMode <= 1 ? modulatorFieldRatio : modulatorFieldIncrement;
    float* f = modulatorFieldOf(&r, field);
    *f = fieldSetFloat(modulatorFields[field], v, *f);
  });
}

std::int16_t modulatorGetWave(Engine* engine, std::int16_t channel) {
  const ModulatorRecord* r = live(engine, channel);
  return r ? r->wave : 0;
}

void modulatorSetWave(Engine* engine, std::int16_t channel, std::int16_t wave) {
  edit(engine, channel, [&](ModulatorRecord& r) { r.wave = wave; });
}

double modulatorGetBalance(Engine* engine, std::int16_t channel) {
  const ModulatorRecord* r = live(engine, channel);
  return r ? r->balance : 0.0;
}

void modulatorSetBalance(Engine* engine, std::int16_t channel, double value) {
  edit(engine, channel, [&](ModulatorRecord& r) {
    // Balance and feedback both go through the field table row for their field, with the current
    // value passed as the third argument.
    r.balance = fieldSetFloat(modulatorFields[modulatorFieldBalance], value, r.balance);
  });
}

double modulatorGetFeedback(Engine* engine, std::int16_t channel) {
  const ModulatorRecord* r = live(engine, channel);
  return r ? r->feedback : 0.0;
}

void modulatorSetFeedback(Engine* engine, std::int16_t channel, double value) {
  edit(engine, channel, [&](ModulatorRecord& r) {
    r.feedback = fieldSetFloat(modulatorFields[modulatorFieldFeedback], value, r.feedback);
  });
}

std::uint8_t modulatorGetShiftFlag(Engine* engine, std::int16_t channel) {
  const ModulatorRecord* r = live(engine, channel);
  return r ? r->shiftSwitch : 0;
}

void modulatorSetShiftFlag(Engine* engine, std::int16_t channel, std::uint8_t value) {
  // Any nonzero value is stored as 1.
  edit(engine, channel, [&](ModulatorRecord& r) { r.shiftSwitch = value ? 1 : 0; });
}
