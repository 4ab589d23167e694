// The filter loops with their parts run apart (the i686 build's form, modules/filterLoops.h) against
// the one loop, bit for bit on every build: "LPF -24dB" and "Notch" over every segment length, the
// band-pass and the phaser's pairs of lanes over every block length, from random memory, input and
// coefficients of the kernels' ranges, memory and input at one level (at the guard level too).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "modules/bandPass.h"
#include "modules/filterLoops.h"
#include "modules/twoPoleTables.h"
#include "support/floatBits.h"

namespace {

::testing::AssertionResult sameBits(const std::vector<float>& got, const std::vector<float>& want) {
  for (std::size_t i = 0; i < want.size(); ++i)
    if (bitsOf(got[i]) != bitsOf(want[i]))
      return ::testing::AssertionFailure() << "value " << i << ": " << got[i] << " against " << want[i];
  return ::testing::AssertionSuccess();
}

// The level of one block's samples and memory: mostly moderate, some loud, some at the guard level
// (where only the guards' own bits tell the forms apart).
float randomLevel(std::mt19937& rng) { return rng() % 4 == 0 ? 1e-24f : (rng() % 3 == 0 ? 20.0f : 1.0f); }

// Random samples of one block at a level.
std::vector<float> randomBlock(std::mt19937& rng, int n, float level) {
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  std::vector<float> x(static_cast<std::size_t>(n));
  for (float& v : x) v = level * u(rng);
  return x;
}

// A table row of the two-pole filters, between two pitch indexes as the kernels interpolate.
int randomRow(std::mt19937& rng) { return static_cast<int>(rng() % (twoPoleLastIndex + 1)); }

const int segmentMost = 8;  // the two-pole kernels' segments: 128 frames in 16 of 8 at most

}  // namespace

TEST(FilterLoops, LowPass24SectionsApartMatchTheOneLoop) {
  const TwoPoleTables& T = twoPoleTables;
  std::mt19937 rng(24);
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  for (int trial = 0; trial < 40; ++trial) {
    for (int len = 1; len <= segmentMost; ++len) {
      const int at = static_cast<int>(rng() % 4);  // the segment's first sample in the block
      const int j = randomRow(rng);
      const float k = 1.9f * (0.5f + 0.5f * u(rng)), gain = 2.0f * u(rng);
      const float level = randomLevel(rng);
      std::vector<float> x = randomBlock(rng, at + len, level), hz = randomBlock(rng, at + len + 8, level);
      float y1 = level * u(rng), y2 = level * u(rng);
      std::vector<float> xWant = x, hzWant = hz;
      float y1Want = y1, y2Want = y2;
      filterLpf24Run<true>(xWant.data(), hzWant.data(), at, at + len, T.g0[j], T.a1[j], T.a2[j], k, gain, y1Want,
                           y2Want);
      filterLpf24Run<false>(x.data(), hz.data(), at, at + len, T.g0[j], T.a1[j], T.a2[j], k, gain, y1, y2);
      ASSERT_TRUE(sameBits(x, xWant)) << "samples, segment of " << len;
      ASSERT_TRUE(sameBits(hz, hzWant)) << "second section's outputs, segment of " << len;
      ASSERT_TRUE(sameBits({y1, y2}, {y1Want, y2Want})) << "first section's memory, segment of " << len;
    }
  }
}

TEST(FilterLoops, NotchSectionsApartMatchTheOneLoop) {
  const TwoPoleTables& T = twoPoleTables;
  std::mt19937 rng(9);
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  for (int trial = 0; trial < 40; ++trial) {
    for (int len = 1; len <= segmentMost; ++len) {
      const int at = static_cast<int>(rng() % 4);
      const int low = randomRow(rng), high = randomRow(rng);
      FilterNotchCoefs c;
      c.g0 = T.g0[low];
      c.la1 = T.a1[low];
      c.la2 = T.a2[low];
      c.kLow = 0.5f + 0.5f * u(rng);
      c.h0 = T.h0[high];
      c.ha1 = T.a1[high];
      c.ha2 = T.a2[high];
      c.kHigh = 0.925f + 0.925f * u(rng);
      c.outFactor = 0.67f + 0.33f * u(rng);
      const float level = randomLevel(rng);
      std::vector<float> x = randomBlock(rng, at + len, level), ha = randomBlock(rng, at + len + 9, level);
      std::vector<float> memory = randomBlock(rng, 4, level), want = memory;
      std::vector<float> xWant = x, haWant = ha;
      filterNotchRun<true>(xWant.data(), haWant.data(), at, at + len, c, want[0], want[1], want[2], want[3]);
      filterNotchRun<false>(x.data(), ha.data(), at, at + len, c, memory[0], memory[1], memory[2], memory[3]);
      ASSERT_TRUE(sameBits(x, xWant)) << "samples, segment of " << len;
      ASSERT_TRUE(sameBits(ha, haWant)) << "low-pass section's outputs, segment of " << len;
      ASSERT_TRUE(sameBits(memory, want)) << "high-pass section's memory, segment of " << len;
    }
  }
}

TEST(FilterLoops, BandPassInputApartMatchesTheOneLoop) {
  const BandPassTables& T = bandPassTables;
  std::mt19937 rng(6);
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  for (int n = 1; n <= engineBlockMax; ++n) {
    // Coefficients of a centre gliding between two rows, as the kernel's ramps.
    const int from = 25 + static_cast<int>(rng() % 450), to = 25 + static_cast<int>(rng() % 450);
    const float bw = 0.01f + 0.5f * (0.5f + 0.5f * u(rng));
    auto a1Of = [&](int j) { return -T.a[j] - bw * (T.a[j] + T.b[j] < 0 ? -(T.a[j] + T.b[j]) : T.a[j] + T.b[j]); };
    auto a2Of = [&](int j) { return (1.0f + T.c[j]) * bw - 1.0f; };
    FilterBandPassRamps r;
    r.a1 = a1Of(from);
    r.a2 = a2Of(from);
    r.g = 4.0f * (0.5f + 0.5f * u(rng));
    r.da1 = (a1Of(to) - r.a1) / static_cast<float>(n);
    r.da2 = (a2Of(to) - r.a2) / static_cast<float>(n);
    r.dg = u(rng) / static_cast<float>(n);
    const float level = randomLevel(rng);
    std::vector<float> x = randomBlock(rng, n, level), xWant = x;
    std::vector<float> memory = randomBlock(rng, 4, level), want = memory;
    filterBandPassRun<true>(xWant.data(), n, r, want[0], want[1], want[2], want[3]);
    filterBandPassRun<false>(x.data(), n, r, memory[0], memory[1], memory[2], memory[3]);
    ASSERT_TRUE(sameBits(x, xWant)) << "samples, block of " << n;
    ASSERT_TRUE(sameBits(memory, want)) << "memory, block of " << n;
  }
}

template <int N>
void expectPhaserFormsMatch(std::mt19937& rng) {
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (int n = 1; n <= engineBlockMax; ++n) {
    FilterPair y[N], w[N];
    for (int k = 0; k < N; ++k) y[k] = FilterPair{u(rng), u(rng)}, w[k] = FilterPair{u(rng), u(rng)};
    // The allpass coefficient within (-1, 1) gliding over the block, the gain and feedback of the
    // kernel's range.
    const FilterPair a = {0.99 * u(rng), 0.99 * u(rng)}, g = {0.5 + 0.5 * u(rng), 0.5 + 0.5 * u(rng)};
    const FilterPair da = FilterPair{0.99 * u(rng), 0.99 * u(rng)} - a, dg = {0.01 * u(rng), 0.01 * u(rng)};
    const FilterPair fb = {0.999 * u(rng), 0.999 * u(rng)};
    const float level = randomLevel(rng);
    std::vector<float> lane0 = randomBlock(rng, n, level), lane1 = randomBlock(rng, n, level);
    std::vector<float> want0 = lane0, want1 = lane1;
    FilterPair yWant[N], wWant[N];
    for (int k = 0; k < N; ++k) yWant[k] = y[k], wWant[k] = w[k];
    filterPhaserPairRun<N, true>(want0.data(), want1.data(), n, yWant, wWant, a, da / n, g, dg, fb);
    filterPhaserPairRun<N, false>(lane0.data(), lane1.data(), n, y, w, a, da / n, g, dg, fb);
    ASSERT_TRUE(sameBits(lane0, want0)) << "lane 0, " << N << " stages, block of " << n;
    ASSERT_TRUE(sameBits(lane1, want1)) << "lane 1, " << N << " stages, block of " << n;
    ASSERT_EQ(std::memcmp(y, yWant, sizeof y), 0) << "stages' outputs, " << N << " stages, block of " << n;
    ASSERT_EQ(std::memcmp(w, wWant, sizeof w), 0) << "stages' inputs, " << N << " stages, block of " << n;
  }
}

TEST(FilterLoops, PhaserPairRampsApartMatchTheOneLoop) {
  std::mt19937 rng(8);
  expectPhaserFormsMatch<2>(rng);
  expectPhaserFormsMatch<4>(rng);
  expectPhaserFormsMatch<8>(rng);
}
