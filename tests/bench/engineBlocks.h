// How the engine benchmark cases time their blocks: each iteration makes its engine afresh, outside
// the timed part, and times a fixed run of blocks of it. A slower build runs fewer iterations, never
// fewer or other blocks, so two builds' figures are those of the same blocks and their ratio is the
// code's. (Timing for a minimum time on one engine instead, a slower build would time fewer blocks,
// more of them from the start, where the panners still glide and the gains ramp.) The process-wide
// random numbers start afresh with each engine, so every iteration renders the same blocks.
#pragma once
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <vector>

#include "oscillators/dspRandom.h"
#include "oscillators/oscGranular.h"

// Blocks of 128 frames timed per iteration: 512, 1.5 s of sound at 44.1 kHz. Well past the panners'
// glide after the notes start (their gains ramp for the first 124 timed blocks of the budget cases,
// 188 of the field cases, then hold), so an iteration times the glide and more settled blocks after
// it, the same blocks in every build; and short enough that the heaviest case (the worst case, about
// 1 ms a block natively) takes one iteration of half a second.
const int benchEngineBlocks = 512;

// The engine's random numbers as the program starts them (voice starts, the three-unit effect, the
// grains).
inline void benchRandomAfresh() {
  dspRandomState = 220153u;
  grainRandomState = grainRandomSeed;
}

// The seconds of the blocks timed, over every iteration.
class BlockTimes {
 public:
  using Clock = std::chrono::steady_clock;

  // Room for one more iteration's blocks (called outside the timed part, so no timed block allocates).
  void reserve(int blocks) { each_.reserve(each_.size() + static_cast<std::size_t>(blocks)); }

  // Times one block, which renderBlock() renders.
  template <class Render>
  void time(Render renderBlock) {
    const auto t0 = Clock::now();
    renderBlock();
    const double s = std::chrono::duration<double>(Clock::now() - t0).count();
    each_.push_back(s);
    sum_ += s;
    worst_ = std::max(worst_, s);
  }

  bool empty() const { return each_.empty(); }
  double mean() const { return each_.empty() ? 0.0 : sum_ / static_cast<double>(each_.size()); }
  double worst() const { return worst_; }
  double median() {
    if (each_.empty()) return 0.0;
    auto middle = each_.begin() + static_cast<std::ptrdiff_t>(each_.size() / 2);
    std::nth_element(each_.begin(), middle, each_.end());
    return *middle;
  }

 private:
  std::vector<double> each_;
  double sum_ = 0.0;
  double worst_ = 0.0;
};
