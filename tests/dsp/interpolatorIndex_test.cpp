// The cubic interpolator's output, bit for bit, against its first form, which took each output's input
// index as a 64-bit integer: random signals, counts and steps (the converters' block ratios and steps
// from tiny to as large as the position's range allows, backwards too), the history carried from call
// to call. Built natively as well as in the Windows test program.
#include "CubicInterpolator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace {

void shiftInWide(float* h, float value) {
  h[0] = h[1];
  h[1] = h[2];
  h[2] = h[3];
  h[3] = h[4];
  h[4] = value;
}

// The routine as it was, with its 64-bit index.
void interpolateWide(const float* in, float* out, int outFrames, int inFrames, double step, float* state) {
  if (outFrames < 1 || inFrames < 1) return;
  float* h = state;
  shiftInWide(h, in[0]);
  double p = 0.0;
  double t = 0.0;
  long long taken = 0;
  for (int k = 0; k < outFrames; ++k) {
    const double s0 = h[0], s1 = h[1], s2 = h[2], s3 = h[3];
    const double cc = (s2 - s0) / 2.0;
    const double a = (3.0 * (s1 - s2) + s3 - s0) / 2.0;
    out[k] = static_cast<float>(s1 + t * (cc + (s0 - 2.5 * s1 + 2.0 * s2 - 0.5 * s3 + a * t) * t));
    p += step;
    const long long i = static_cast<long long>(p);
    t = p - static_cast<double>(i);
    const long long index = i < inFrames - 1 ? i : inFrames - 1;
    while (taken < index) shiftInWide(h, in[++taken]);
  }
}

// A step of each kind: a converter's block ratio, a plain one, a tiny or denormal one, whole ones,
// one that takes the position to the edge of the int range, and the same backwards.
double randomStep(std::mt19937& rng, int outFrames) {
  std::uniform_int_distribution<int> kind(0, 9), frames(1, 4096);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  // The largest step whose outFrames sums stay below 2^31 with room for their rounding.
  const double edge = 2147483647.0 * (1.0 - 1e-9) / outFrames;
  double step = 0.0;
  switch (kind(rng)) {
    case 0: step = static_cast<double>(frames(rng)) / frames(rng); break;
    case 1: step = unit(rng) * 4.0; break;
    case 2: step = std::ldexp(unit(rng), -40); break;
    case 3: step = std::numeric_limits<double>::denorm_min() * frames(rng); break;
    case 4: step = static_cast<double>(frames(rng) % 4); break;
    case 5: step = edge * unit(rng); break;
    case 6: step = edge; break;
    case 7: step = 1.0 - std::ldexp(1.0, -52); break;
    case 8: step = 44100.0 / 48000.0 + std::ldexp(unit(rng) - 0.5, -30); break;
    default: step = 48000.0 / 44100.0; break;
  }
  return std::bernoulli_distribution(0.2)(rng) ? -step : step;
}

float randomSample(std::mt19937& rng) {
  static const float edges[] = {0.0f,
                                -0.0f,
                                1.0f,
                                -1.0f,
                                std::numeric_limits<float>::denorm_min(),
                                std::numeric_limits<float>::max(),
                                -std::numeric_limits<float>::max(),
                                1e-30f};
  if (std::bernoulli_distribution(0.05)(rng)) return edges[rng() % (sizeof(edges) / sizeof(edges[0]))];
  return std::uniform_real_distribution<float>(-1.0f, 1.0f)(rng);
}

TEST(CubicInterpolatorIndex, EqualsThe64BitIndexFormBitForBit) {
  std::mt19937 rng(20261214);
  std::uniform_int_distribution<int> counts(1, 2000);
  int compared = 0;
  for (int trial = 0; trial < 3000; ++trial) {
    float mine[DSP_INTERP_STATE] = {}, wide[DSP_INTERP_STATE] = {};
    for (int call = 0; call < 3; ++call) {
      const int inFrames = trial % 50 == 0 ? 1 : counts(rng);
      const int outFrames = trial % 70 == 0 ? 1 : counts(rng);
      const double step = randomStep(rng, outFrames);
      std::vector<float> in(inFrames);
      for (float& x : in) x = randomSample(rng);
      std::vector<float> got(outFrames, -7.0f), want(outFrames, -7.0f);
      dspInterpolate(in.data(), got.data(), outFrames, inFrames, step, mine);
      interpolateWide(in.data(), want.data(), outFrames, inFrames, step, wide);
      ASSERT_EQ(0, std::memcmp(got.data(), want.data(), sizeof(float) * outFrames))
          << "trial " << trial << " call " << call << ": " << outFrames << " outputs from " << inFrames
          << " inputs, step " << step;
      ASSERT_EQ(0, std::memcmp(mine, wide, sizeof(mine))) << "the history differs after trial " << trial;
      compared += outFrames;
    }
  }
  EXPECT_GT(compared, 1000000);
}

}  // namespace
