// The render's elementary functions (engine/renderMath.h): numPow, numExp2 and numLog give the double
// nearest the exact result on every argument of the exact references (scripts/make_math_refs.py: the
// ranges the render calls them with, wide ones and the edges), in every build; natively, over many more
// arguments, within an ulp of the C library's long double functions and misrounded (where those 64 bits
// decide) in at most a millionth; C99's special values; numFmod and numFmodf exact (as the C library's
// fmod is, in every build); numFmin and numSqrt as fmin and sqrt. Every build computes the same bits: a
// digest of results over a fixed spread of arguments is held to one value.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "engine/renderMath.h"
#include "engine/renderMathRefs.h"
#include "support/floatBits.h"

namespace {

namespace rm {

// The same sequence in every build (a 64-bit LCG's high bits; doubles from 53 of them, exactly).
struct Sequence {
  std::uint64_t state;
  std::uint64_t next() {
    state = state * 6364136223846793005u + 1442695040888963407u;
    return state ^ (state >> 29);
  }
  double unit() { return static_cast<double>(next() >> 11) * 0x1p-53; }  // [0, 1)
  double in(double lo, double hi) { return lo + (hi - lo) * unit(); }
};

// Same value, a NaN matching any NaN.
bool sameBits(double a, double b) { return (a != a && b != b) || bitsOf(a) == bitsOf(b); }
bool sameBits(float a, float b) { return (a != a && b != b) || bitsOf(a) == bitsOf(b); }

// Every argument of the exact references gives their result bit for bit: correctly rounded (to
// nearest, ties to even, through the subnormals, inf past the largest double), not merely close.
TEST(RenderMath, PowExp2AndLogGiveTheExactReferencesCorrectlyRounded) {
  ASSERT_GT(renderMathRangeCount, 0);
  int rows = 0;
  for (int r = 0; r < renderMathRangeCount; ++r) {
    const RenderMathRange& range = renderMathRanges[r];
    int wrong = 0;
    for (int i = range.first; i < range.first + range.count; ++i) {
      const RenderMathRef& c = renderMathRefs[i];
      double got;
      switch (range.kind) {
        case renderMathPow: got = numPow(c.x, c.y); break;
        case renderMathExp2: got = numExp2(c.x); break;
        default: got = numLog(c.x); break;
      }
      if (bitsOf(got) == bitsOf(c.result)) continue;
      if (++wrong <= 5) {
        char text[160];
        std::snprintf(text, sizeof text, "(%a, %a) gave %a, the exact result rounds to %a", c.x, c.y, got, c.result);
        ADD_FAILURE() << range.name << ": " << text;
      }
    }
    EXPECT_EQ(wrong, 0) << range.name << ": " << wrong << " of " << range.count << " not correctly rounded";
    std::printf("  %-90s %5d arguments, %d not correctly rounded\n", range.name, range.count, wrong);
    rows += range.count;
  }
  EXPECT_EQ(rows, renderMathRefCount) << "rows outside every range";
}

#ifndef _WIN32
// The error of got in ulps of the double nearest the long double reference (subnormal steps below
// 2^-1022); an overflow or underflow counts where the reference rounds there.
double ulpError(double got, long double ref) {
  const long double maxHalf = static_cast<long double>(std::numeric_limits<double>::max()) * (1.0L + 0x1p-54L);
  if (std::isinf(got)) return std::signbit(got) == std::signbit(ref) && fabsl(ref) >= maxHalf ? 0.0 : 1e9;
  const double r = static_cast<double>(ref);
  const long double step =
      std::isinf(r) ? 0x1p971L : static_cast<long double>(std::nextafter(std::fabs(r), 1e308)) - std::fabs(r);
  return static_cast<double>(std::fabs((static_cast<long double>(got) - ref) / step));
}

// Over one range: every result within 1 ulp, and misrounded (beyond half an ulp by more than the
// reference's own uncertainty) in at most a millionth of the arguments.
struct Accuracy {
  explicit Accuracy(const char* what) : name(what) {}
  const char* name;
  long n = 0, misrounded = 0;
  double worst = 0.0;
  std::string worstCase;
  void add(double got, long double ref, double a, double b) {
    const double e = ulpError(got, ref);
    ++n;
    if (e > 0.5 + 0x1p-10) ++misrounded;
    if (e > worst) {
      worst = e;
      char text[120];
      std::snprintf(text, sizeof text, "(%a, %a) gave %a", a, b, got);
      worstCase = text;
    }
  }
  void check() const {
    EXPECT_LT(worst, 1.0) << name << ": " << worstCase;
    EXPECT_LE(misrounded, n / 1000000) << name << ": " << misrounded << " of " << n << " misrounded";
    std::printf("  %-28s %8ld arguments, %ld misrounded, worst %.6f ulp\n", name, n, misrounded, worst);
  }
};

// Natively, sweeps far wider than the references (1.8 million arguments) against long double: there the
// reference's 64 bits decide a rounding only beyond 2^-10 ulp of the halfway point, so this one holds
// every result within an ulp and the misrounded ones it can see to a millionth.
TEST(RenderMath, PowExp2AndLogStayWithinAnUlpOfLongDoubleOverWideSweeps) {
  const long n = 200000;
  Sequence s{12345};
  Accuracy envelope{"pow(x in (0,1], y in [.1,10])"}, detune{"pow(2, e in [-8,8])"}, integral{"pow(t in [1,16], 1..4)"},
      exp2{"exp2([-40,40])"}, log{"log([1e-6,1e6])"}, powWide{"pow wide (to sub/overflow)"},
      exp2Wide{"exp2([-1080,1030])"}, logWide{"log(any positive)"}, powNearOne{"pow(1 +- 2^-20, huge y)"};
  for (long i = 0; i < n; ++i) {
    const double x = 1.0 - s.unit(), y = s.in(0.1, 10.0);
    envelope.add(numPow(x, y), powl(x, y), x, y);
    const double e = s.in(-8.0, 8.0);
    detune.add(numPow(2.0, e), powl(2.0L, e), 2.0, e);
    const double t = s.in(1.0, 16.0), j = static_cast<double>(1 + i % 4);
    integral.add(numPow(t, j), powl(t, j), t, j);
    const double a = s.in(-40.0, 40.0);
    exp2.add(numExp2(a), exp2l(a), a, 0.0);
    const double v = std::exp(s.in(std::log(1e-6), std::log(1e6)));
    log.add(numLog(v), logl(v), v, 0.0);
    // x from 2^-1074 to 2^1023 (either sign, where y is an integer), y so that |y log2 x| reaches 1100
    const double wx = std::ldexp(1.0 + s.unit(), static_cast<int>(s.in(-1074.0, 1023.0)));
    const double wy = s.in(-1100.0, 1100.0) / std::log2(wx == 1.0 ? 2.0 : wx);
    const double sx = i % 8 == 0 ? -wx : wx, sy = i % 8 == 0 ? std::nearbyint(wy) : wy;
    powWide.add(numPow(sx, sy), powl(sx, sy), sx, sy);
    const double w = s.in(-1080.0, 1030.0);
    exp2Wide.add(numExp2(w), exp2l(w), w, 0.0);
    const double any = doubleFromBits(s.next() % 0x7FF0000000000000u + 1);
    logWide.add(numLog(any), logl(any), any, 0.0);
    const double near = 1.0 + s.in(-0x1p-20, 0x1p-20), big = s.in(-1e9, 1e9);
    powNearOne.add(numPow(near, big), powl(near, big), near, big);
  }
  for (const Accuracy* a : {&envelope, &detune, &integral, &exp2, &log, &powWide, &exp2Wide, &logWide, &powNearOne})
    a->check();
}
#endif

// pow's, exp2's and log's special values as C99 gives them (Annex F), in every build, and natively the
// C library's too.
TEST(RenderMath, SpecialValuesAreC99s) {
  const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
  const double tiny = std::numeric_limits<double>::denorm_min(), big = std::numeric_limits<double>::max();
  struct Case {
    double x, y, want;
  };
  const Case pows[] = {{nan, 0.0, 1.0},
                       {nan, -0.0, 1.0},
                       {0.0, 0.0, 1.0},
                       {inf, -0.0, 1.0},
                       {1.0, nan, 1.0},
                       {1.0, inf, 1.0},
                       {1.0, -inf, 1.0},
                       {nan, 1.0, nan},
                       {2.0, nan, nan},
                       {-1.0, inf, 1.0},
                       {-1.0, -inf, 1.0},
                       {-1.0, 0.5, nan},
                       {-2.0, 0.5, nan},
                       {-2.0, 3.0, -8.0},
                       {-2.0, 2.0, 4.0},
                       {-2.0, -1.0, -0.5},
                       {-0.5, 1e300, 0.0},
                       {-2.0, 1e300, inf},
                       {0.0, -1.0, inf},
                       {-0.0, -1.0, -inf},
                       {-0.0, -2.0, inf},
                       {-0.0, -0.5, inf},
                       {0.0, -inf, inf},
                       {-0.0, -inf, inf},
                       {0.0, 3.0, 0.0},
                       {-0.0, 3.0, -0.0},
                       {-0.0, 2.0, 0.0},
                       {-0.0, 0.5, 0.0},
                       {0.0, inf, 0.0},
                       {0.5, -inf, inf},
                       {2.0, -inf, 0.0},
                       {0.5, inf, 0.0},
                       {2.0, inf, inf},
                       {-0.5, inf, 0.0},
                       {-inf, -3.0, -0.0},
                       {-inf, -2.0, 0.0},
                       {-inf, -0.5, 0.0},
                       {-inf, 3.0, -inf},
                       {-inf, 2.0, inf},
                       {-inf, 0.5, inf},
                       {inf, -1.0, 0.0},
                       {inf, 0.5, inf},
                       {2.0, 1024.0, inf},
                       {2.0, -1074.0, tiny},
                       {2.0, -1075.0, 0.0},
                       {-2.0, -1075.0, -0.0},
                       {-2.0, 1025.0, -inf},
                       {10.0, 400.0, inf},
                       {10.0, -400.0, 0.0},
                       {tiny, 0.5, 0x1p-537},
                       {big, 1.0, big},
                       {tiny, 1.0, tiny},
                       {4.0, 0.5, 2.0},
                       {3.0, 2.0, 9.0},
                       {0.5, 1074.0, tiny},
                       {1.0 + 0x1p-52, 1e300, inf},
                       {1.0 - 0x1p-53, 1e300, 0.0},
                       {-8.0, 1.0 / 3.0, nan},
                       {2.0, 0.5, 0x1.6a09e667f3bcdp+0}};
  for (const Case& c : pows) {
    EXPECT_TRUE(sameBits(numPow(c.x, c.y), c.want)) << "pow(" << c.x << ", " << c.y << ") gave " << numPow(c.x, c.y);
#ifndef _WIN32
    EXPECT_TRUE(sameBits(numPow(c.x, c.y), std::pow(c.x, c.y))) << "pow(" << c.x << ", " << c.y << ")";
#endif
  }
  const Case exp2s[] = {{nan, 0, nan},     {inf, 0, inf},      {-inf, 0, 0.0},          {0.0, 0, 1.0},
                        {-0.0, 0, 1.0},    {1024.0, 0, inf},   {1023.0, 0, 0x1p1023},   {-1074.0, 0, tiny},
                        {-1075.0, 0, 0.0}, {-1074.5, 0, tiny}, {-1022.0, 0, 0x1p-1022}, {0.5, 0, 0x1.6a09e667f3bcdp+0},
                        {tiny, 0, 1.0},    {1e-300, 0, 1.0},   {-2000.0, 0, 0.0},       {1e300, 0, inf}};
  for (const Case& c : exp2s) {
    EXPECT_TRUE(sameBits(numExp2(c.x), c.want)) << "exp2(" << c.x << ") gave " << numExp2(c.x);
#ifndef _WIN32
    EXPECT_TRUE(sameBits(numExp2(c.x), std::exp2(c.x))) << "exp2(" << c.x << ")";
#endif
  }
  const Case logs[] = {{nan, 0, nan},
                       {inf, 0, inf},
                       {-inf, 0, nan},
                       {0.0, 0, -inf},
                       {-0.0, 0, -inf},
                       {-1.0, 0, nan},
                       {-tiny, 0, nan},
                       {1.0, 0, 0.0},
                       {tiny, 0, -0x1.74385446d71c3p+9},
                       {big, 0, 0x1.62e42fefa39efp+9},
                       {2.0, 0, 0x1.62e42fefa39efp-1},
                       {1.0 + 0x1p-52, 0, 0x1.fffffffffffffp-53},
                       {1.0 - 0x1p-53, 0, -0x1p-53}};
  for (const Case& c : logs) {
    EXPECT_TRUE(sameBits(numLog(c.x), c.want)) << "log(" << c.x << ") gave " << numLog(c.x);
#ifndef _WIN32
    EXPECT_TRUE(sameBits(numLog(c.x), std::log(c.x))) << "log(" << c.x << ")";
#endif
  }
}

// numFmod and numFmodf give the C library's fmod bit for bit (which is exact in every build) on edges
// (zeros, subnormals, equal magnitudes, infinities, NaN) and random patterns of every exponent, near
// and far apart; and the render's own uses (a block timer's step, an FM phase modulo 1024).
TEST(RenderMath, FmodIsExact) {
  const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
  const double tiny = std::numeric_limits<double>::denorm_min(), big = std::numeric_limits<double>::max();
  const std::vector<double> edges = {
      0.0,    -0.0, tiny, -tiny, 0x1p-1022, 0x1.8p-1030,          1.0,     -1.0, 0.1, 3.0, -7.5, 1024.0, 1e300,
      -1e300, big,  inf,  -inf,  nan,       0x1.fffffffffffffp-1, 2.5e-310};
  for (double x : edges)
    for (double y : edges) EXPECT_TRUE(sameBits(numFmod(x, y), std::fmod(x, y))) << "fmod(" << x << ", " << y << ")";
  Sequence s{777};
  for (int i = 0; i < 40000; ++i) {
    const double x = doubleFromBits(s.next()), y = i % 2 ? doubleFromBits(s.next()) : x * s.in(0.0, 0.01);
    ASSERT_TRUE(sameBits(numFmod(x, y), std::fmod(x, y))) << "fmod(" << std::hexfloat << x << ", " << y << ")";
    const float fx = floatFromBits(static_cast<std::uint32_t>(s.next())),
                fy = i % 2 ? floatFromBits(static_cast<std::uint32_t>(s.next())) : 1024.0f;
    ASSERT_TRUE(sameBits(numFmodf(fx, fy), std::fmod(fx, fy))) << "fmodf(" << std::hexfloat << fx << ", " << fy << ")";
    const double timer = s.in(0.0, 1e6), step = s.in(1.0, 5000.0);
    ASSERT_TRUE(sameBits(numFmod(timer, step), std::fmod(timer, step)));
  }
  const std::vector<float> fedges = {0.0f,
                                     -0.0f,
                                     1e-45f,
                                     -1e-45f,
                                     1.0f,
                                     1024.0f,
                                     -1024.0f,
                                     1025.5f,
                                     -3000.25f,
                                     3e38f,
                                     std::numeric_limits<float>::infinity(),
                                     std::numeric_limits<float>::quiet_NaN()};
  for (float x : fedges)
    for (float y : fedges) EXPECT_TRUE(sameBits(numFmodf(x, y), std::fmod(x, y))) << "fmodf(" << x << ", " << y << ")";
}

// numFmin keeps fmin's NaN rule (a NaN gives the other value); numSqrt is sqrt.
TEST(RenderMath, FminAndSqrtAreTheLibrarys) {
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  Sequence s{99};
  const std::vector<double> mins = {nan, -inf, -1.0, -0.0, 0.0, 1e-310, 2.0, inf};
  for (double a : mins)
    for (double b : mins) {
      if (a == 0.0 && b == 0.0) continue;  // fmin's choice among zeros is the library's
      EXPECT_TRUE(sameBits(numFmin(a, b), std::fmin(a, b))) << "fmin(" << a << ", " << b << ")";
    }
  EXPECT_TRUE(sameBits(numFmin(-0.0, 0.0), -0.0));
  EXPECT_TRUE(sameBits(numFmin(0.0, -0.0), 0.0));
  for (double x : {0.0, -0.0, 2.0, 1e-310, 0.5, inf, -1.0, nan}) EXPECT_TRUE(sameBits(numSqrt(x), std::sqrt(x))) << x;
  for (int i = 0; i < 1000; ++i) {
    const double x = doubleFromBits(s.next() >> 1);
    ASSERT_TRUE(sameBits(numSqrt(x), std::sqrt(x))) << std::hexfloat << x;
  }
}

// A digest (FNV-1a over the results' bits) of numPow, numExp2, numLog and numFmod over a fixed spread of
// arguments, from the render's ranges to the extremes: the same in every build, natively and in both
// Windows builds.
TEST(RenderMath, EveryBuildComputesTheSameBits) {
  std::uint64_t h = 14695981039346656037u;
  const auto mix = [&h](double v) {
    const std::uint64_t b = bitsOf(v);
    for (int k = 0; k < 8; ++k) h = (h ^ ((b >> (8 * k)) & 0xFF)) * 1099511628211u;
  };
  Sequence s{2024};
  for (int i = 0; i < 20000; ++i) {
    mix(numPow(1.0 - s.unit(), s.in(0.1, 10.0)));
    mix(numPow(2.0, s.in(-8.0, 8.0)));
    mix(numPow(s.in(1.0, 16.0), static_cast<double>(1 + i % 4)));
    mix(numExp2(s.in(-40.0, 40.0)));
    mix(numLog(s.in(1e-6, 1e6)));
    const double x = doubleFromBits(s.next()), y = doubleFromBits(s.next());
    mix(numPow(x, y));
    mix(numPow(x, s.in(-20.0, 20.0)));
    mix(numExp2(s.in(-1100.0, 1100.0)));
    mix(numLog(x));
    mix(numFmod(x, y));
  }
  EXPECT_EQ(h, 0xae091180554199cau) << std::hex << h;
}

}  // namespace rm

}  // namespace
