// Cost of one device block of the audio client with a silent preset (every channel off): the edit
// commit, then one sub-block per 128 frames (dispatch, inputs, render, decode to eight outputs), as
// microseconds per device block of 128, 512 and 1024 frames. Each iteration makes its engine afresh
// (untimed) and times the same benchEngineBlocks (512) sub-blocks of it in device blocks of the size
// (bench/engineBlocks.h).
#include <benchmark/benchmark.h>

#include <chrono>

#include "audioPath/clientSubBlock.h"
#include "engine/engine.h"
#include "engine/engineConfig.h"
#include "engineBlocks.h"
#include "preset/editBlock.h"
#include "preset/wave.h"

namespace {

void BM_ClientDeviceBlockSilent(benchmark::State& state) {
  const int frames = static_cast<int>(state.range(0));
  const int deviceBlocks = benchEngineBlocks * 128 / frames;
  float out[8][128] = {};
  float* outputs[8];
  for (int k = 0; k < 8; ++k) outputs[k] = out[k];
  double seconds = 0.0, timed = 0.0;
  Engine* engine = nullptr;
  for (auto _ : state) {
    state.PauseTiming();
    engineDestroy(engine);
    benchRandomAfresh();
    presetWavesInit();
    engineCfgInitDefaults();
    engine = engineCreate();
    if (engine) {
      for (auto* channel : engine->channels) channel->on = 0;
      engineApplyPatchChange(engine, 1);
    }
    state.ResumeTiming();
    if (!engine) {
      state.SkipWithError("engineCreate failed");
      break;
    }
    const auto start = std::chrono::steady_clock::now();
    for (int d = 0; d < deviceBlocks; ++d) {
      editCommitPending(engine);
      for (int s = 0; s < frames; s += 128) clientRenderSubBlock(engine, nullptr, 0, outputs, 2, s + 128);
    }
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    timed += deviceBlocks;
    benchmark::DoNotOptimize(out[0][0]);
  }
  if (!engine) return;
  if (timed > 0.0) state.counters["us_per_device_block"] = seconds / timed * 1e6;
  engineDestroy(engine);
}
BENCHMARK(BM_ClientDeviceBlockSilent)->Arg(128)->Arg(512)->Arg(1024);

}  // namespace
