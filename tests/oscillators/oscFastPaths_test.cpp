// The oscillators' fast paths compute exactly what the plain forms do: the inline phase reduction
// against the full floor-based one, the four-sample table reader and phase ramp against the
// one-sample forms (bit for bit, over random phases, increments and glides, all block lengths), the
// "Double" and "Ringmod" unison loops with wave B read apart (the i686 build's form) against the one
// loop of both ramps, and the detune factors whose power is skipped where it is exactly 1.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <random>
#include <vector>

#include "engine/renderMath.h"
#include "oscillators/oscDouble.h"
#include "oscillators/oscFrame.h"
#include "oscillators/oscRender.h"
#include "oscillators/oscTableRead.h"
#include "oscillators/oscUnisonAdd.h"
#include "preset/oscRecord.h"
#include "support/floatBits.h"

namespace {

float referenceWrap(double phase) {
  if (!std::isfinite(phase)) return 0.0f;
  const double p = phase - 1024.0 * std::floor(phase / 1024.0);
  float f = static_cast<float>(p);
  if (!(f >= 0.0f) || f >= 1024.0f) f = 0.0f;
  return f;
}

TEST(OscFastPaths, InlinePhaseReductionMatchesTheFloorFormBitForBit) {
  const double inf = std::numeric_limits<double>::infinity();
  std::vector<double> cases = {0.0,
                               -0.0,
                               1e-300,
                               -1e-300,
                               -1e-320,
                               1e-320,
                               1023.99999999999,
                               1024.0,
                               -1024.0,
                               2047.9999999999,
                               2048.0,
                               -1023.99999999,
                               -1e-14,
                               -5e-324,
                               5e-324,
                               0.5,
                               512.25,
                               1536.75,
                               -512.5,
                               3000.0,
                               -3000.0,
                               1e12,
                               -1e12,
                               inf,
                               -inf,
                               std::nan("")};
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> wide(-4096.0, 4096.0);
  for (int i = 0; i < 200000; ++i) cases.push_back(wide(rng));
  for (double x : cases) ASSERT_EQ(bitsOf(oscWrapPhase(x)), bitsOf(referenceWrap(x))) << "phase " << x;
}

std::vector<float> randomTable(std::mt19937& rng) {
  std::uniform_real_distribution<float> d(-1.0f, 1.0f);
  std::vector<float> t(1024);
  for (float& x : t) x = d(rng);
  return t;
}

// The plain reading of the oscillators before the four-sample form existed.
float plainRead(const float* table, std::uint32_t p) {
  const std::uint32_t i = (p >> 16) & 1023u;
  const float a = table[i];
  return a + (table[(i + 1) & 1023u] - a) * oscFractionRamp[(p & 0xFFFFu) >> 8];
}

TEST(OscFastPaths, TableReadersAndRampsMatchThePlainLoopForEveryLength) {
  oscDspInit();
  std::mt19937 rng(9);
  const std::vector<float> table = randomTable(rng);
  std::uniform_int_distribution<std::uint32_t> phase(0, oscPhaseMask);
  std::uniform_int_distribution<std::int32_t> inc(0, 512 * 65536);
  std::uniform_int_distribution<std::int32_t> step(-40000, 40000);
  for (int trial = 0; trial < 400; ++trial) {
    const int n = 1 + trial % 256;
    const std::uint32_t p0 = phase(rng);
    const std::int32_t i0 = inc(rng), s = trial % 3 == 0 ? 0 : step(rng);
    // Plain loop.
    std::vector<float> want(n);
    std::uint32_t p = p0;
    std::int32_t i = i0;
    for (int j = 0; j < n; ++j) {
      want[j] = plainRead(table.data(), p);
      p = (p + static_cast<std::uint32_t>(i)) & oscPhaseMask;
      i += s;
    }
    // Four at a time, then one at a time.
    std::vector<float> got(n);
    OscPhaseRamp r{p0, static_cast<std::uint32_t>(i0), static_cast<std::uint32_t>(s)};
    int j = 0;
#ifdef OSC_TABLE_READ_SSE2
    if (n >= 4) {
      OscPhaseRamp4 r4(r);
      for (; j + 4 <= n; j += 4) {
        _mm_storeu_ps(got.data() + j, oscTableRead4(table.data(), r4.p));
        r4.advance();
      }
      r = r4.scalar(r.step);
    }
#endif
    for (; j < n; ++j) got[j] = oscTableRead(table.data(), r.next());
    for (int k = 0; k < n; ++k) ASSERT_EQ(bitsOf(got[k]), bitsOf(want[k])) << "trial " << trial << " sample " << k;
    ASSERT_EQ(r.p, p) << "end phase, trial " << trial;
    ASSERT_EQ(static_cast<std::int32_t>(r.inc), i) << "end increment, trial " << trial;
  }
}

// Each form of a unison loop against the general one-loop form (both ramps moving, read in one loop)
// over the same random waves, ramps and level curves, for every length (one sample to a band-limited
// block): the same samples and the same ramps after, bit for bit. Every twelfth length has both
// increments steady (step 0), which the forms run on the steady ramps, one loop in every build.
template <typename Add>
void expectFormsMatch(Add reference, std::initializer_list<Add> forms, int most) {
  std::mt19937 rng(17);
  const std::vector<float> tableA = randomTable(rng), tableB = randomTable(rng);
  std::uniform_int_distribution<std::uint32_t> phase(0, oscPhaseMask);
  std::uniform_int_distribution<std::int32_t> inc(0, 512 * 65536);
  std::uniform_int_distribution<std::int32_t> step(-40000, 40000);
  std::uniform_real_distribution<float> level(-1.0f, 1.0f);
  for (int n = 1; n <= most; ++n) {
    OscPhaseRamp a{phase(rng), static_cast<std::uint32_t>(inc(rng)), n % 4 ? static_cast<std::uint32_t>(step(rng)) : 0};
    OscPhaseRamp b{phase(rng), static_cast<std::uint32_t>(inc(rng)), n % 3 ? static_cast<std::uint32_t>(step(rng)) : 0};
    std::vector<float> first(n), second(n), out(n);
    for (int j = 0; j < n; ++j) first[j] = level(rng), second[j] = level(rng), out[j] = level(rng);
    std::vector<float> want = out;
    OscPhaseRamp wantA = a, wantB = b;
    reference(want.data(), n, tableA.data(), tableB.data(), wantA, wantB, first.data(), second.data());
    int form = 0;
    for (Add add : forms) {
      std::vector<float> got = out;
      OscPhaseRamp gotA = a, gotB = b;
      add(got.data(), n, tableA.data(), tableB.data(), gotA, gotB, first.data(), second.data());
      for (int j = 0; j < n; ++j)
        ASSERT_EQ(bitsOf(got[j]), bitsOf(want[j])) << "form " << form << ", " << n << " samples, sample " << j;
      ASSERT_EQ(gotA.p, wantA.p) << "form " << form << ", " << n << " samples";
      ASSERT_EQ(gotA.inc, wantA.inc) << "form " << form << ", " << n << " samples";
      ASSERT_EQ(gotB.p, wantB.p) << "form " << form << ", " << n << " samples";
      ASSERT_EQ(gotB.inc, wantB.inc) << "form " << form << ", " << n << " samples";
      ++form;
    }
  }
}

#ifdef OSC_TABLE_READ_SSE2
TEST(OscFastPaths, UnisonLoopsOfEveryFormMatchTheOneLoopBitForBit) {
  oscDspInit();
  expectFormsMatch(oscDoubleRun<true, OscPhaseRamp4>, {oscDoubleAddUnison<true>, oscDoubleAddUnison<false>},
                   2 * engineBlockMax);
  expectFormsMatch(oscRingmodRun<true, OscPhaseRamp4>, {oscRingmodAddUnison<true>, oscRingmodAddUnison<false>},
                   engineBlockMax);
}
#endif

// Against the render's own power function: the C runtime's pow differs from it in the last bit on
// Windows, and the shortcuts must give what the call would.
TEST(OscFastPaths, DetuneFactorsWithoutThePowerCallAreTheSame) {
  ChannelOscRecord record{};
  for (double trans : {0.0, 0.1, 7.0, 48.0}) {
    record.trans = static_cast<float>(trans);
    EXPECT_EQ(oscSpreadRatio(&record), numPow(2.0, static_cast<float>(trans) / 12.0)) << trans;
  }
  for (double t : {1.0, 1.0057929410678534, 1.5, 16.0})
    for (int k = 0; k < oscUnisonMax; ++k) {
      const int j = (k + 1) / 2;
      const double base = ((k + 1) & 1) ? t : 1.0 / t;
      EXPECT_EQ(oscUnisonSpread(k, t), numPow(base, j)) << "k " << k << " t " << t;
    }
  // The voice keeps the last power of each unison voice: a detune that holds, one that changes and
  // comes back, and new random numbers (a new note) all give the power of their own exponent.
  OscVoiceState state{};
  for (int k = 0; k < oscUnisonMax; ++k) state.unisonRandom[k] = k == 0 ? 0.5f : 0.125f * k;
  for (double depth : {0.0, 0.3, 0.3, 12.0, 0.3, -7.5})
    for (int k = 0; k < oscUnisonMax; ++k) {
      const double e = (2.0 * state.unisonRandom[k] - 1.0) * depth / 12.0;
      EXPECT_EQ(oscDoubleDetune(&state, k, oscUnisonSpread(k, 1.2), depth), oscUnisonSpread(k, 1.2) * numPow(2.0, e))
          << "k " << k << " depth " << depth;
    }
  for (int k = 0; k < oscUnisonMax; ++k) state.unisonRandom[k] = 0.0625f * (k + 1);
  for (int k = 0; k < oscUnisonMax; ++k) {
    const double e = (2.0 * state.unisonRandom[k] - 1.0) * -7.5 / 12.0;
    EXPECT_EQ(oscDoubleDetune(&state, k, 1.0, -7.5), numPow(2.0, e)) << "new random numbers, k " << k;
  }
}

// The render's powers of two are numExp2's: numPow(2, y) gives the same bits for every y, special
// values too, so the render's call sites of either give the same samples.
TEST(OscFastPaths, PowersOfTwoAreExp2BitForBit) {
  std::mt19937 rng(29);
  std::uniform_real_distribution<double> wide(-1100.0, 1100.0), near(-4.0, 4.0);
  std::vector<double> ys = {0.0,
                            -0.0,
                            1.0,
                            -1.0,
                            0.5,
                            1023.9,
                            1024.0,
                            -1074.0,
                            -1075.0,
                            -1080.5,
                            1e300,
                            -1e300,
                            std::numeric_limits<double>::infinity(),
                            -std::numeric_limits<double>::infinity(),
                            std::numeric_limits<double>::quiet_NaN(),
                            std::numeric_limits<double>::denorm_min()};
  for (int i = 0; i < 100000; ++i) ys.push_back(i % 2 ? wide(rng) : near(rng));
  for (double y : ys) ASSERT_EQ(bitsOf(numExp2(y)), bitsOf(numPow(2.0, y))) << y;
}

}  // namespace
