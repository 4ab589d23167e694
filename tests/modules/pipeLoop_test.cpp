// The pipe's loop with its glides laid out first (the i686 build's form, modules/pipeLoop.h) against
// the loop that steps them, bit for bit on every build: the pickups, both lines and the state left for
// the next block, over every block length, from random lines and settings of the routine's ranges
// (either feedback sign, pickups at the input point, tubes short and long).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "modules/pipeLoop.h"

namespace {

::testing::AssertionResult sameBits(const std::vector<float>& got, const std::vector<float>& want) {
  if (std::memcmp(got.data(), want.data(), want.size() * sizeof(float)) == 0) return ::testing::AssertionSuccess();
  for (std::size_t i = 0; i < want.size(); ++i)
    if (std::memcmp(&got[i], &want[i], sizeof(float)) != 0)
      return ::testing::AssertionFailure() << "value " << i << ": " << got[i] << " against " << want[i];
  return ::testing::AssertionFailure();
}

}  // namespace

TEST(PipeLoop, GlidesLaidOutFirstMatchTheSteppedOnes) {
  std::mt19937 rng(32);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::vector<float> line0(effectLineFloats), line1(effectLineFloats);
  for (int n = 1; n <= effectBlockFrames; ++n) {
    for (float& x : line0) x = static_cast<float>(u(rng) - 0.5);
    for (float& x : line1) x = static_cast<float>(u(rng) - 0.5);
    std::vector<float> input(static_cast<std::size_t>(n));
    for (float& x : input) x = static_cast<float>(u(rng) - 0.5);
    // A tube's length, its glide and the pickups' glides as the routine works them out.
    const double length = n % 5 == 0 ? 1.0 + 40.0 * u(rng) : 1.0 + 32767.0 * u(rng);
    const double lengthTo = length * (0.5 + 0.5 * u(rng));
    const double q0 = length * u(rng), q1 = length * u(rng);
    const double p0 = length * u(rng), p1 = n % 3 == 0 ? length * 0.5 : length * u(rng);
    PipeBlock block;
    block.a = static_cast<int>(length * (n % 3 == 0 ? 0.5 : u(rng)));  // every third at pickup 1
    block.b = static_cast<int>(length - block.a);
    block.fb = 1.998 * u(rng) - 0.999;
    block.upright = block.fb >= 0.0;
    block.c1 = u(rng);
    block.c2 = 1.0 - block.c1;
    block.reflect = 32768.0 - length;
    block.w0 = static_cast<std::uint32_t>(rng()) & effectLineMask;
    block.w1 = n % 2 ? block.w0 : static_cast<std::uint32_t>(rng()) & effectLineMask;
    block.y = u(rng) - 0.5;
    block.g = u(rng);
    block.h = (u(rng) - block.g) / n;
    block.r0 = 32768.0 - q0;
    block.r0b = 32768.0 - (length - q0);
    block.d0 = (p0 - q0) / n;
    block.r1 = 32768.0 - q1;
    block.r1b = 32768.0 - (length - q1);
    block.d1 = (p1 - q1) / n;
    block.o = 32768.0 - length;
    block.e = (lengthTo - length) / n;

    PipeBlock want = block, got = block;
    std::vector<float> wantLine0 = line0, wantLine1 = line1, gotLine0 = line0, gotLine1 = line1;
    want.line0 = wantLine0.data();
    want.line1 = wantLine1.data();
    got.line0 = gotLine0.data();
    got.line1 = gotLine1.data();
    want.input = got.input = input.data();
    std::vector<float> want0(n), want1(n), got0(n), got1(n);
    pipeRun<true>(want, n, want0.data(), want1.data());
    pipeRun<false>(got, n, got0.data(), got1.data());
    ASSERT_TRUE(sameBits(got0, want0)) << "pickup 0, block of " << n;
    ASSERT_TRUE(sameBits(got1, want1)) << "pickup 1, block of " << n;
    ASSERT_TRUE(sameBits(gotLine0, wantLine0)) << "line 0, block of " << n;
    ASSERT_TRUE(sameBits(gotLine1, wantLine1)) << "line 1, block of " << n;
    ASSERT_EQ(got.w0, want.w0) << "block of " << n;
    ASSERT_EQ(got.w1, want.w1) << "block of " << n;
    const double gotState[] = {got.y, got.g, got.r0, got.r0b, got.r1, got.r1b, got.o};
    const double wantState[] = {want.y, want.g, want.r0, want.r0b, want.r1, want.r1b, want.o};
    ASSERT_EQ(std::memcmp(gotState, wantState, sizeof gotState), 0) << "filter state and glides, block of " << n;
  }
}
