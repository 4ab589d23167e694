// Cost of one 128-frame engine block, as microseconds per block and as the share of the 2.9 ms a
// block lasts at 44.1 kHz. Each iteration makes its engine afresh (untimed) and times the same
// benchEngineBlocks (512) blocks of it (bench/engineBlocks.h): every build times the same blocks.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <random>

#include "engine/engine.h"
#include "engine/midiQueue.h"
#include "engine/surround.h"
#include "engineBlocks.h"
#include "modules/effectFrame.h"
#include "modules/effectRecords.h"
#include "modules/filterModule.h"
#include "modules/filterParams.h"
#include "modules/modulator.h"
#include "modules/threeUnitEffect.h"
#include "modules/waveshaper.h"
#include "preset/wave.h"

namespace {

using Clock = std::chrono::steady_clock;

// An engine at polyphony 64 with all three channels on, the master count 3 (every channel panned into
// the field), "7 Cinema" plus the LFE on eight outputs.
Engine* fieldEngine() {
  presetWavesInit();
  engineCfgInitDefaults();
  Engine* engine = engineCreate();
  if (!engine) return nullptr;
  engine->header.polyphony = 64;
  for (auto* channel : engine->channels) channel->on = 1;
  engineSetVoiceBufferCount(engine, 3, 3);
  surroundSetLfeOn(&engine->surround, 1);
  surroundSetModeAndClamp(&engine->surround, 10);
  engineApplyPatchChange(engine, 1);
  return engine;
}

// The audio client's sub-block: push the device MIDI, dispatch, render, decode to eight outputs, ramp.
void clientSubBlock(Engine* engine, float* const* outputs, const std::uint8_t* midi, int midiCount) {
  for (int i = 0; i < midiCount; ++i) midiQueuePushShort(&engine->midi, midi[3 * i], midi[3 * i + 1], midi[3 * i + 2]);
  engine->blockLength = 128;
  const bool dispatched = !engine->paused.load() && midiDispatchDue(engine, 128);
  engineRender(engine, 128);
  if (dispatched) midiProcessBlock(engine);
  surroundMix(engine, &engine->surround, engine->buses[0], outputs, 8, 0, engine->outputGain, 128);
  engineOutputRamp(engine, outputs[0], outputs[1]);
  if (engine->midi.sustain == 0) engine->midi.sustain = -1;
}

struct Outputs {
  float data[8][128] = {};
  float* ptr[8];
  Outputs() {
    for (int k = 0; k < 8; ++k) ptr[k] = data[k];
  }
};

void report(benchmark::State& state, const BlockTimes& times) {
  const double blockSeconds = 128.0 / 44100.0;
  state.counters["us_per_block"] = times.mean() * 1e6;
  state.counters["worst_us"] = times.worst() * 1e6;
  state.counters["budget_fraction"] = times.mean() / blockSeconds;
  state.counters["worst_budget_fraction"] = times.worst() / blockSeconds;
}

// Runs the iterations of a case: each makes an engine with make() and, with `count` events, strikes
// `midi` in one sub-block, untimed, then times benchEngineBlocks sub-blocks that each push `each`
// (eachCount events); the last engine is handed to `last` and destroyed.
template <class Make, class Last>
void timeBlocks(benchmark::State& state, Make make, const std::uint8_t* midi, int count, const std::uint8_t* each,
                int eachCount, Last last) {
  Outputs out;
  BlockTimes times;
  Engine* engine = nullptr;
  for (auto _ : state) {
    state.PauseTiming();
    engineDestroy(engine);
    benchRandomAfresh();
    engine = make();
    if (engine && count > 0) clientSubBlock(engine, out.ptr, midi, count);
    times.reserve(benchEngineBlocks);
    state.ResumeTiming();
    if (!engine) {
      state.SkipWithError("engineCreate failed");
      break;
    }
    for (int b = 0; b < benchEngineBlocks; ++b) times.time([&] { clientSubBlock(engine, out.ptr, each, eachCount); });
    benchmark::DoNotOptimize(out.data[0][0]);
  }
  if (!engine) return;
  report(state, times);
  last(engine);
  engineDestroy(engine);
}

// Times client sub-blocks after one sub-block that strikes 64 notes (36..99), reports the block figures
// and the voices left sounding.
template <class Make>
void timeChord64(benchmark::State& state, Make make) {
  std::uint8_t notes[64 * 3];
  for (int v = 0; v < 64; ++v) {
    notes[3 * v] = 0x90;
    notes[3 * v + 1] = static_cast<std::uint8_t>(36 + v);
    notes[3 * v + 2] = 100;
  }
  timeBlocks(state, make, notes, 64, nullptr, 0, [&](Engine* engine) {
    int active = 0;
    for (const Voice& v : engine->voices) active += v.active ? 1 : 0;
    state.counters["active_voices"] = active;
  });
}

// 64 sounding voices through the whole chain: three oscillators each, field panning per channel, the
// lane add onto the buses and the eight-output decode with the LFE.
void BM_Engine64VoicesFieldSevenPlusLfe(benchmark::State& state) { timeChord64(state, fieldEngine); }

// A burst of 1,000 MIDI events in every sub-block at polyphony 64: note-ons (most of them steal),
// note-offs, pedal and all-notes-off; the figure that matters is the worst block, and dropped counts
// the events the queue dropped over an iteration's 512 bursts.
void BM_EngineMidiBurst1000(benchmark::State& state) {
  std::mt19937 rng(7);
  std::uint8_t burst[1000 * 3];
  for (int i = 0; i < 1000; ++i) {
    const unsigned r = rng() % 100;
    std::uint8_t* e = burst + 3 * i;
    e[1] = static_cast<std::uint8_t>(24 + rng() % 80);
    e[2] = static_cast<std::uint8_t>(1 + rng() % 127);
    if (r < 70)
      e[0] = 0x90;
    else if (r < 95)
      e[0] = 0x80;
    else if (r < 99) {
      e[0] = 0xB0;
      e[1] = 64;
    } else {
      e[0] = 0xB0;
      e[1] = 123;
    }
  }
  timeBlocks(state, fieldEngine, nullptr, 0, burst, 1000,
             [&](Engine* engine) { state.counters["dropped"] = static_cast<double>(midiDroppedCount(engine)); });
}

// The engine and module side of the worst case: 64 voices of three "Single" channels on the field path
// (7 speakers and the LFE), each channel through "LPF 8 pole" and a "Freq Shift" modulator, the
// master filter "LPF 8 pole" and the waveshaper per voice, the three-unit effect in "Synthetic" with
// every unit and the early taps. The oscillators are the cheapest kind here, so the figure is mostly
// the modules' own cost.
Engine* modulesWorstCaseEngine() {
  Engine* engine = fieldEngine();
  if (!engine) return nullptr;
  for (std::int16_t f = 0; f < 4; ++f) {
    filterSetOn(engine, f, 1);
    filterSetType(engine, f, filterLpf8Pole);
    filterSetResonance(engine, f, 0.6);
    filterSetFrequency(engine, f, 1500.0);
  }
  for (std::int16_t c = 0; c < 3; ++c) {
    modulatorSetOn(engine, c, 1);
    modulatorSetType(engine, c, modulatorFreqShift);
  }
  waveshaperSetOn(engine, 1);
  for (int u = 0; u < 3; ++u) {
    effectRevSetUnitOn(engine, u, 1);
    effectRevSetUnitMode(engine, u, revModeSynthetic);
  }
  effectRevSetEarlyTapsOn(engine, 1);
  effectSetType(engine, effectRev);
  effectSetOn(engine, 1);
  engineApplyPatchChange(engine, 1);
  return engine;
}
void BM_EngineModulesWorstCase(benchmark::State& state) { timeChord64(state, modulesWorstCaseEngine); }

// Engine blocks alone (no client sub-block) with `activeVoices` voices held on note 60, timed as one
// run of benchEngineBlocks blocks per iteration: the mean block.
void runEngineBlocks(benchmark::State& state, int activeVoices) {
  float out1[128] = {}, out2[128] = {};
  double seconds = 0.0, blocks = 0.0;
  Engine* engine = nullptr;
  for (auto _ : state) {
    state.PauseTiming();
    engineDestroy(engine);
    benchRandomAfresh();
    engineCfgInitDefaults();
    engine = engineCreate();
    if (engine) {
      engine->header.polyphony = 64;
      engineApplyPatchChange(engine, 1);
      for (int v = 0; v < activeVoices; ++v) {
        engine->voices[v].active = 1;
        engine->voices[v].note = 60;
      }
      for (auto* channel : engine->channels) channel->on = 1;
      engineUpdateChannelFlags(engine);
    }
    state.ResumeTiming();
    if (!engine) {
      state.SkipWithError("engineCreate failed");
      break;
    }
    const auto start = Clock::now();
    for (int b = 0; b < benchEngineBlocks; ++b) {
      engineRender(engine, 128);
      engineOutputRamp(engine, out1, out2);
    }
    seconds += std::chrono::duration<double>(Clock::now() - start).count();
    blocks += benchEngineBlocks;
    benchmark::DoNotOptimize(engine->buses[0][0]);
  }
  if (!engine) return;
  const double perBlock = blocks > 0.0 ? seconds / blocks : 0.0;
  const double blockSeconds = 128.0 / 44100.0;  // 2.9 ms
  state.counters["us_per_block"] = perBlock * 1e6;
  state.counters["budget_fraction"] = perBlock / blockSeconds;
  engineDestroy(engine);
}

void BM_EngineRenderIdle(benchmark::State& state) { runEngineBlocks(state, 0); }
void BM_EngineRender64Voices(benchmark::State& state) { runEngineBlocks(state, 64); }

}  // namespace

BENCHMARK(BM_EngineRenderIdle)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EngineRender64Voices)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Engine64VoicesFieldSevenPlusLfe)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EngineMidiBurst1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EngineModulesWorstCase)->Unit(benchmark::kMicrosecond);
