// "Ringmod" oscillator: per unison voice wave A times a mix of a constant and wave B,
// A x ((1 - balance) + balance x B). Plain waves only; wave B runs from where it stopped, without a
// phase offset.
#include <cmath>
#include <cstring>

#include "engine/engine.h"
#include "oscillators/oscDouble.h"
#include "oscillators/oscFrame.h"
#include "oscillators/oscTableRead.h"
#include "oscillators/oscUnisonAdd.h"
#include "preset/oscRecord.h"
#include "preset/wave.h"

void oscRenderRingmod(Engine* engine, ChannelOscRecord* record, std::int16_t channel, std::int16_t frames) {
  OscUnisonBlock block;
  if (!oscUnisonBegin(&block, engine, record, channel, frames, false)) return;
  const int n = frames;
  // The ring and dry curves in one array: the unison loop addresses both from one register.
  float levels[2][engineBlockMax];
  float* const ring = levels[0];
  float* const dry = levels[1];

  OscUnisonVoice voice;
  while (oscUnisonNextVoice(&block, &voice)) {
    OscVoiceState* state = voice.state;
    // Dry level from 1 - previous balance to 1 - balance (limited to 0..1); ring level from the
    // previous balance to the balance; the same curves for every unison voice.
    const double b = oscDoubleBalance(engine, state, block.unit, record->balanceRingmod);
    const double bPrev = oscDoubleLimitBalance(state->mixValue);
    double dryEnd = 1.0 - b;
    dryEnd = !(dryEnd >= 1e-24) ? 0.0 : (dryEnd > 1.0 ? 1.0 : dryEnd);
    const float dry0 = static_cast<float>(1.0 - bPrev);
    const float ring0 = static_cast<float>(bPrev);
    const float dryStep = static_cast<float>((dryEnd - dry0) / n);
    const float ringStep = static_cast<float>((b - ring0) / n);
    oscLevelRamps(dry, dry0, dryStep, ring, ring0, ringStep, n);

    for (int k = 0; k < block.unison; ++k) {
      const double f = voice.detune[k];
      const double phaseA = oscWrapPhase(voice.shiftA + state->unisonPhaseA[k]);
      const double phaseB = oscWrapPhase(state->unisonPhaseB[k]);
      const OscWaveRamp a = oscDoubleRamp(&state->unisonIncA[k], f * voice.incA, n, phaseA, 0);
      const OscWaveRamp w = oscDoubleRamp(&state->unisonIncB[k], f * voice.incB, n, phaseB, 0);
      OscPhaseRamp ra = oscWaveRampPhase(a), rb = oscWaveRampPhase(w);
      oscRingmodAddUnison<oscTwoRampsFit>(voice.out, n, block.plainA, block.plainB, ra, rb, ring, dry);
      state->unisonPhaseA[k] = oscWrapPhase(ra.p / 65536.0 - voice.shiftA);
      state->unisonPhaseB[k] = static_cast<float>(rb.p / 65536.0);
    }
    state->mixValue = static_cast<float>(b);
    oscApplyAmplitude(engine, record, state, block.scale, voice.out, frames);
  }
}
