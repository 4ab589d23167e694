// The performance budget: whole-engine blocks of 128 frames at 44.1 kHz (2.9025 ms each) through
// the audio client's sub-block, as nanoseconds per played voice per output sample and as the share
// of a block's real-time budget.
//   BM_BudgetTypical/N   N voices of the typical voice: three "Single" oscillators, "LPF 4 pole" on
//                        each channel, default envelopes. Goal at 64 voices: at most 15 ns per voice
//                        per sample natively, 25 ns in the Windows builds under Wine.
//   BM_BudgetMode/M      64 voices with all three channels at oscillator mode M at its heaviest
//                        settings (the rest as the typical voice): the survey behind the worst case.
//   BM_BudgetWorstCase   64 voices, every channel at the heaviest mode ("Fractalize", perf/budgetRig.h),
//                        "LPF 8 pole", the channel modulators (frequency shifters), the waveshaper
//                        and the three-unit effect in "Synthetic" with its early taps.
//                        Goal: under half of the budget.
// Each iteration sets the engine up afresh (untimed: the notes struck and 65 blocks for the restart ramp
// and the attacks) and times the next benchEngineBlocks (512) blocks one by one (bench/engineBlocks.h:
// every build times the same blocks, so its figures over another build's are the code's ratio).
// Counters: ns_per_voice_sample and us_per_block are plain numbers (nanoseconds, microseconds) of the
// median block, which a busy machine disturbs far less than the mean; budget_fraction is the median
// block over 2.9025 ms, mean_budget_fraction and worst_budget_fraction the mean and the slowest block
// (the worst includes whatever else the machine did); sounding is the count of voices still playing
// at the end (every voice must still sound, or the figure would flatter the engine); lanes is the lane
// set the kernels ran (0 scalar, 1 SSE2, 2 AVX: engine/lanes.h; MORVANE_LANES=scalar|sse2|avx in the
// environment forces one, to compare the widths on one machine).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <memory>

#include "engine/lanes.h"
#include "engineBlocks.h"
#include "perf/budgetRig.h"

namespace {

// The lane set named in MORVANE_LANES, forced before any engine is made.
const int forcedLanes = [] {
  const char* name = std::getenv("MORVANE_LANES");
  return name ? lanesForce(lanesParse(name)) : -1;
}();

void runBudget(benchmark::State& state, const BudgetSetup& setup) {
  std::unique_ptr<BudgetRig> rig;
  BlockTimes times;
  for (auto _ : state) {
    (void)_;
    state.PauseTiming();
    rig.reset();
    benchRandomAfresh();
    rig.reset(new BudgetRig(setup));
    times.reserve(benchEngineBlocks);
    state.ResumeTiming();
    if (!rig->engine()) {
      state.SkipWithError("engineCreate failed");
      break;
    }
    for (int b = 0; b < benchEngineBlocks; ++b) times.time([&] { rig->subBlock(); });
    benchmark::DoNotOptimize(rig->output(0)[0]);
  }
  if (!rig || !rig->engine() || times.empty()) return;
  const double median = times.median();
  state.counters["ns_per_voice_sample"] = median * 1e9 / (static_cast<double>(setup.voices) * budgetFrames);
  state.counters["us_per_block"] = median * 1e6;
  state.counters["budget_fraction"] = median / budgetBlockSeconds;
  state.counters["mean_budget_fraction"] = times.mean() / budgetBlockSeconds;
  state.counters["worst_budget_fraction"] = times.worst() / budgetBlockSeconds;
  state.counters["sounding"] = rig->soundingVoices();
  state.counters["lanes"] = lanesActive;
  if (rig->soundingVoices() != setup.voices) state.SkipWithError("voices stopped sounding during the run");
}

void BM_BudgetTypical(benchmark::State& state) { runBudget(state, budgetTypical(static_cast<int>(state.range(0)))); }

void BM_BudgetMode(benchmark::State& state) {
  const BudgetSetup s = budgetMode(static_cast<int>(state.range(0)));
  state.SetLabel(s.osc[0].name);
  runBudget(state, s);
}

void BM_BudgetWorstCase(benchmark::State& state) {
  const BudgetSetup s = budgetWorstCase();  // every channel at budgetHeaviest(budgetWorstMode)
  state.SetLabel(s.osc[0].name);
  runBudget(state, s);
}

}  // namespace

BENCHMARK(BM_BudgetTypical)->Arg(1)->Arg(16)->Arg(64)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BudgetMode)->DenseRange(0, budgetModes - 1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BudgetWorstCase)->Unit(benchmark::kMicrosecond);
