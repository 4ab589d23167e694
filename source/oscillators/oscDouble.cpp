// "Double" oscillator: per unison voice wave A and wave B, each at its own pitch and phase,
// crossfaded by "Balance" (0 wave A alone, 1 wave B alone). With the polarity switch the second
// level is the negative of the first, so the sum is level A x (A - B). Band-limited: both waves read
// the level that suits their pitch at twice the rate, then a 2:1 decimator.
#include <cmath>
#include <cstring>

#include "engine/engine.h"
#include "oscillators/oscDouble.h"
#include "oscillators/oscFrame.h"
#include "oscillators/oscSingle.h"
#include "oscillators/oscTableRead.h"
#include "oscillators/oscUnisonAdd.h"
#include "preset/oscRecord.h"
#include "preset/wave.h"

#include "engine/numeric.h"

namespace {

double limitLevel(double x) { return numGate(x, 1e-24, 1.0); }

}  // namespace

void oscRenderDouble(Engine* engine, ChannelOscRecord* record, std::int16_t channel, std::int16_t frames) {
  OscUnisonBlock block;
  if (!oscUnisonBegin(&block, engine, record, channel, frames, true)) return;
  const bool invert = record->auxSwitch != 0;
  const int n = block.count;
  // The two level curves in one array: the unison loop addresses both from one register.
  float levels[2][2 * engineBlockMax];
  float* const levelA = levels[0];
  float* const levelB = levels[1];

  OscUnisonVoice voice;
  while (oscUnisonNextVoice(&block, &voice)) {
    OscVoiceState* state = voice.state;
    // Levels: A from 1 - previous balance to 1 - balance, B from the previous balance to the balance;
    // the same curves for every unison voice.
    const double b = oscDoubleBalance(engine, state, block.unit, record->balanceDouble);
    const double bPrev = oscDoubleLimitBalance(state->mixValue);
    const float levelA0 = static_cast<float>(1.0 - bPrev);
    const float stepA = static_cast<float>((limitLevel(1.0 - b) - levelA0) / n);
    float levelB0, stepB;
    if (invert) {
      levelB0 = -levelA0;
      stepB = -stepA;
    } else {
      levelB0 = static_cast<float>(limitLevel(bPrev));
      stepB = static_cast<float>((b - levelB0) / n);
    }
    oscLevelRamps(levelA, levelA0, stepA, levelB, levelB0, stepB, n);

    for (int k = 0; k < block.unison; ++k) {
      const double f = voice.detune[k];
      const double phaseA = oscWrapPhase(voice.shiftA + state->unisonPhaseA[k]);
      const double phaseB = oscWrapPhase(static_cast<double>(record->phaseB) + state->unisonPhaseB[k]);
      const OscWaveRamp a = oscDoubleRamp(&state->unisonIncA[k], f * voice.incA, n, phaseA, block.bandLimited);
      const OscWaveRamp w = oscDoubleRamp(&state->unisonIncB[k], f * voice.incB, n, phaseB, block.bandLimited);
      const float* tableA = block.bandLimited ? oscPickTable(engine, record, a.start, block.waveA, 0) : block.plainA;
      const float* tableB = block.bandLimited ? oscPickTable(engine, record, w.start, block.waveB, 1) : block.plainB;

      OscPhaseRamp ra = oscWaveRampPhase(a), rb = oscWaveRampPhase(w);
      oscDoubleAddUnison<oscTwoRampsFit>(voice.out, n, tableA, tableB, ra, rb, levelA, levelB);
      state->unisonPhaseA[k] = oscWrapPhase(ra.p / 65536.0 - voice.shiftA);
      state->unisonPhaseB[k] = oscWrapPhase(rb.p / 65536.0 - record->phaseB);
    }
    state->mixValue = static_cast<float>(b);
    if (block.bandLimited) oscDownsampleVoice(engine, record, state, voice.buffer, frames);
    oscApplyAmplitude(engine, record, state, block.scale, voice.buffer, frames);
  }
}
