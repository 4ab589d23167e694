// The sound core's absolute values, conversions and choices that keep the 32-bit build off the x87
// unit (engine/numeric.h) give, bit for bit, what the plain forms they stand for give: std::fabs and its
// comparisons, floor and truncation, the 64-bit integer conversion, isfinite and NaN tests. Checked on
// the values where such forms differ (signed zeros, the denormal edge, NaN, infinities, the ends of
// each range) and on a deterministic spread of bit patterns, in every build: the 32-bit build's own
// conversions are the x87 ones that the helpers replace.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "engine/numeric.h"
#include "support/floatBits.h"

namespace {

// Values where the forms could part: zeros, the edges around the limits the sound code tests, NaN and
// the infinities, and pseudo-random bit patterns of every exponent.
std::vector<double> edgeDoubles() {
  const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
  std::vector<double> v = {0.0,
                           -0.0,
                           1e-30,
                           -1e-30,
                           std::nextafter(1e-30, 0.0),
                           std::nextafter(-1e-30, 0.0),
                           1e-24,
                           -1e-24,
                           1e-20,
                           0.001,
                           -0.001,
                           0.5,
                           -0.5,
                           1.0,
                           -1.0,
                           64.0,
                           -64.0,
                           std::nextafter(64.0, inf),
                           1e12,
                           -1e12,
                           std::nextafter(1e12, inf),
                           1e30,
                           -1e30,
                           std::numeric_limits<double>::denorm_min(),
                           -std::numeric_limits<double>::denorm_min(),
                           std::numeric_limits<double>::max(),
                           -std::numeric_limits<double>::max(),
                           inf,
                           -inf,
                           nan,
                           -nan};
  std::uint64_t s = 0x9e3779b97f4a7c15u;
  for (int i = 0; i < 4000; ++i) {
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    double x;
    std::memcpy(&x, &s, sizeof x);
    v.push_back(x);
  }
  return v;
}

TEST(NumericExact, AbsoluteValuesAndTheirTestsAreThoseOfFabs) {
  const double limits[] = {1e-30, 1e-24, 0.001, 64.0, 1e12, 1e30, std::numeric_limits<double>::infinity()};
  for (double x : edgeDoubles()) {
    EXPECT_EQ(bitsOf(numAbs(x)), bitsOf(std::fabs(x))) << x;
    const float f = static_cast<float>(x);
    EXPECT_EQ(bitsOf(numAbs(f)), bitsOf(std::fabs(f))) << f;
    for (double limit : limits) {
      EXPECT_EQ(numAbsBelow(x, limit), std::fabs(x) < limit) << x << " below " << limit;
      EXPECT_EQ(numAbsAbove(x, limit), std::fabs(x) > limit) << x << " above " << limit;
      EXPECT_EQ(numAbsBelow(f, static_cast<float>(limit)), std::fabs(f) < static_cast<float>(limit)) << f;
    }
  }
}

TEST(NumericExact, ChoicesByFinitenessNaNAndNearnessKeepEveryBit) {
  for (double x : edgeDoubles()) {
    for (double fallback : {0.0, -0.0, 2.5}) {
      EXPECT_EQ(bitsOf(numFiniteOr(x, fallback)), bitsOf(std::isfinite(x) ? x : fallback)) << x;
      EXPECT_EQ(bitsOf(numNaNOr(x, fallback)), bitsOf(std::isnan(x) ? fallback : x)) << x;
      const float f = static_cast<float>(x), g = static_cast<float>(fallback);
      EXPECT_EQ(bitsOf(numFiniteOr(f, g)), bitsOf(std::isfinite(f) ? f : g)) << f;
    }
    // The glide's end: targets at, beside and about the limit away from x, and the zeros, ends and
    // NaN.
    const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
    for (double limit : {1e-24, 0.001}) {
      for (double target : {x, std::nextafter(x, inf), std::nextafter(x, -inf), x + 0.5 * limit, x - 0.999 * limit,
                            x + limit, x - 2.0 * limit, 0.0, -0.0, 1.0, -1.0, inf, -inf, nan}) {
        EXPECT_EQ(bitsOf(numSnapWithin(x, target, limit)), bitsOf(std::fabs(target - x) < limit ? target : x))
            << x << " toward " << target;
      }
    }
  }
}

TEST(NumericExact, ConversionsAreThoseOfTheWideIntegerForms) {
  const double two31 = 2147483648.0, two32 = 4294967296.0;
  for (double x : edgeDoubles()) {
    if (std::isfinite(x) && x > -two31 && x < two31 - 1.0) {
      EXPECT_EQ(numFloorToI32(x), static_cast<std::int64_t>(std::floor(x))) << x;
    }
    if (x >= 0.0 && x < two32) {
      EXPECT_EQ(numTruncToU32(x), static_cast<std::int64_t>(x)) << x;
    }
    const double y = std::fmod(x, 9007199254740992.0);  // |y| < 2^53
    if (std::isfinite(y)) {
      const auto v = static_cast<std::int64_t>(y);
      EXPECT_EQ(bitsOf(numI64ToDouble(v)), bitsOf(static_cast<double>(v))) << v;
    }
  }
  // The ends of each range, and the values either side of a whole number.
  for (double x : {-two31, two31 - 1.0, -0.5, -std::nextafter(0.0, 1.0), 0.99999999999999989, -1.0000000000000002})
    EXPECT_EQ(numFloorToI32(x), static_cast<std::int64_t>(std::floor(x))) << x;
  for (double x : {0.0, 0.99999999999999989, two31 - 0.5, two31, two31 + 0.5, two32 - 1.0, std::nextafter(two32, 0.0)})
    EXPECT_EQ(numTruncToU32(x), static_cast<std::int64_t>(x)) << x;
  for (std::int64_t v :
       {std::int64_t{0}, std::int64_t{-1}, std::int64_t{1} << 31, -(std::int64_t{1} << 31), (std::int64_t{1} << 32) - 1,
        std::int64_t{1} << 32, -(std::int64_t{1} << 32) - 1, (std::int64_t{1} << 53) - 1, -(std::int64_t{1} << 53) + 1})
    EXPECT_EQ(bitsOf(numI64ToDouble(v)), bitsOf(static_cast<double>(v))) << v;
}

}  // namespace
