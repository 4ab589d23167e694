// The render's elementary functions (engine/renderMath.h). Built with -ffp-contract=off
// (source/CMakeLists.txt): the exact sums and products below rely on every operation being rounded on
// its own.
#include "engine/renderMath.h"

#include "engine/renderMathTables.h"

#include <cstring>
#include <limits>

// The exact sums and products hold only for IEEE double arithmetic as written: reassociated, with
// reciprocals for divisions, without infinities and NaN, without the sign of zero or carried in the
// x87's wider registers they lose the low half every result is made of. Each of those options tells
// itself by a macro of the compiler's; the build compiles this file with each of them once and holds
// that this stops it (scripts/check_math_guard.py).
#if defined(__FAST_MATH__) || (defined(__FINITE_MATH_ONLY__) && __FINITE_MATH_ONLY__) ||             \
    defined(__ASSOCIATIVE_MATH__) || defined(__RECIPROCAL_MATH__) || defined(__NO_SIGNED_ZEROS__) || \
    (defined(__FLT_EVAL_METHOD__) && __FLT_EVAL_METHOD__ != 0)
#error "renderMath.cpp needs IEEE double arithmetic as written: no -ffast-math or its parts, no x87 math"
#endif

namespace {

// The exact sums and products and the cores below are inlined where they are used: they are a few
// operations each, and in the 32-bit build a double returned by a call passes through the x87 unit's
// st(0).
#define RENDER_MATH_INLINE __attribute__((always_inline)) inline

std::uint64_t bitsOf(double x) {
  std::uint64_t u;
  std::memcpy(&u, &x, sizeof u);
  return u;
}
double fromBits(std::uint64_t u) {
  double x;
  std::memcpy(&x, &u, sizeof x);
  return x;
}
std::uint32_t bitsOf(float x) {
  std::uint32_t u;
  std::memcpy(&u, &x, sizeof u);
  return u;
}
float fromBits(std::uint32_t u) {
  float x;
  std::memcpy(&x, &u, sizeof x);
  return x;
}

// a + b = hi + lo exactly (Knuth), whatever their sizes.
RENDER_MATH_INLINE NumPair twoSum(double a, double b) {
  const double s = a + b, bb = s - a;
  return NumPair{s, (a - (s - bb)) + (b - bb)};
}
// a + b = hi + lo exactly, for |a| >= |b| or a = 0 (Dekker).
RENDER_MATH_INLINE NumPair fastTwoSum(double a, double b) {
  const double s = a + b;
  return NumPair{s, b - (s - a)};
}
// x = hi + lo, each of at most 26 significant bits (Veltkamp), for |x| below 2^995.
RENDER_MATH_INLINE NumPair split(double x) {
  const double c = 134217729.0 * x;  // 2^27 + 1
  const double hi = c - (c - x);
  return NumPair{hi, x - hi};
}
// a * a = hi + lo exactly (Dekker), barring underflow.
RENDER_MATH_INLINE NumPair square(double a) {
  const double p = a * a;
  const NumPair x = split(a);
  return NumPair{p, ((x.hi * x.hi - p) + 2.0 * (x.hi * x.lo)) + x.lo * x.lo};
}
// a * b = hi + lo exactly (Dekker), barring underflow.
RENDER_MATH_INLINE NumPair twoProd(double a, double b) {
  const double p = a * b;
  const NumPair x = split(a), y = split(b);
  return NumPair{p, ((x.hi * y.hi - p) + x.hi * y.lo + x.lo * y.hi) + x.lo * y.lo};
}

// Adding it rounds a double below 2^51 in magnitude to an integer, which its low word then holds.
const double roundShift = 0x1.8p52;
std::int32_t lowWord(double x) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(bitsOf(x))); }

// ln x as hi + lo for a finite x > 0 (subnormals too), within about 2^-79 of ln x.
// x = 2^k z; z * invc = 1 + r1 (table 1); (1 + r1)(1 - c) = 1 + r with c = j / 2^13 (table 2);
// ln x = k ln 2 - ln(invc) - ln(1 - c) + ln(1 + r), |r| about 2^-14 at most, ln(1 + r) by its series.
RENDER_MATH_INLINE NumPair logCore(double x) {
  std::uint64_t ix = bitsOf(x);
  int k = 0;
  if (ix < 0x0010000000000000u) {  // subnormal: scaled into the normal range
    ix = bitsOf(x * 0x1p54);
    k = -54;
  }
  const std::uint32_t tmp = static_cast<std::uint32_t>(ix >> 32) - numLogOffsetHigh;
  const NumLogEntry& first = numLogTable[(tmp >> (20 - numLogBits)) & (numLogSize - 1)];
  k += static_cast<std::int32_t>(tmp) >> 20;
  const double z = fromBits(ix - (static_cast<std::uint64_t>(tmp & 0xFFF00000u) << 32));
  // z = zh + zl, zh of 26 significant bits: a = zh * invc - 1 (a multiple of 2^-45 below 2^-7.9) and
  // b = zl * invc (47 bits) are exact, and z * invc - 1 = a + b.
  const double zh = fromBits(bitsOf(z) & 0xFFFFFFFFF8000000u), zl = z - zh;
  const double a = zh * first.invc - 1.0, b = zl * first.invc;
  // j nearest 2^13 r1 / (1 + r1), r1 = a + b; c has at most 6 bits, so a - c, a c, b c and
  // a - c - a c (a multiple of 2^-58 below 2^-13) are exact, and
  // r = (1 + a + b)(1 - c) - 1 = (a - c - a c) + b - b c.
  const double r1 = a + b;
  const double jd = (r1 - r1 * r1) * 0x1p13 + roundShift;
  const int j = lowWord(jd);
  const double c = (jd - roundShift) * 0x1p-13;
  const NumPair& second = numLog2Table[j + numLog2Half];
  const NumPair s = twoSum((a - c) - a * c, b);
  const NumPair r = twoSum(s.hi, s.lo - b * c);
  // ln(1 + r) = r - r^2 / 2 + r^3 (1/3 - r/4 + r^2/5 - r^3/6 + r^4/7): the square exact, the rest in
  // doubles (r^3 / 3 is below 2^-28 of r).
  const double rh = r.hi;
  const NumPair sq = square(rh);
  const double tail =
      sq.hi * rh *
      (0x1.5555555555555p-2 +
       rh * (-0.25 + rh * (0x1.999999999999ap-3 + rh * (-0x1.5555555555555p-3 + rh * 0x1.2492492492492p-3))));
  // k ln 2's head and the tables' heads are multiples of 2^-43 and their sum is below 2^10: exact. It is
  // 0 (x near 1) or larger than r.
  const double kd = k;
  const double head = (kd * numLn2Hi + first.hi) + second.hi;
  const NumPair s3 = fastTwoSum(head, rh);
  const NumPair s4 = fastTwoSum(s3.hi, -0.5 * sq.hi);
  const double lo =
      (s3.lo + s4.lo) + ((kd * numLn2Lo + first.lo) + (second.lo + r.lo) + ((-0.5 * sq.lo - rh * r.lo) + tail));
  return fastTwoSum(s4.hi, lo);
}

// 2^(n / 128) e^r for r = rh + rl, |rh| at most about ln 2 / 256 and |rl| at most half its ulp,
// rounded once (through the subnormals too): |n / 128| is below 1100.
RENDER_MATH_INLINE double expFinish(double rh, double rl, std::int32_t n) {
  const NumPair& t = numExpTable[n & (numExpSize - 1)];
  const int k = n >> numExpBits;  // floor(n / 128)
  // e^r - 1 = r + r^2 / 2 + r^3 (1/6 + r/24 + r^2/120 + r^3/720 + r^4/5040), the square exact.
  const NumPair sq = square(rh);
  const NumPair p = fastTwoSum(rh, 0.5 * sq.hi);
  const double tail = sq.hi * rh *
                      (0x1.5555555555555p-3 +
                       rh * (0x1.5555555555555p-5 +
                             rh * (0x1.1111111111111p-7 + rh * (0x1.6c16c16c16c17p-10 + rh * 0x1.a01a01a01a01ap-13))));
  const double pl = p.lo + (rl + ((0.5 * sq.lo + rh * rl) + tail));
  // 2^(j / 128) (1 + p): the one rounding is that of hi + e.
  const NumPair m = twoProd(t.hi, p.hi);
  const NumPair s = fastTwoSum(t.hi, m.hi);
  const double e = s.lo + ((m.lo + t.hi * pl) + (t.lo + t.lo * p.hi));
  if (k > -1022 && k < 1023) return (s.hi + e) * fromBits(static_cast<std::uint64_t>(k + 1023) << 52);
  if (k >= 1023) return (s.hi + e) * fromBits(static_cast<std::uint64_t>(k + 1022) << 52) * 2.0;
  // Below 2^-1021 the result may be subnormal: hi + e is scaled by 2^(k + 1022) (exactly) and, where
  // it falls below 1, rounded in [1, 2), whose ulp is the subnormals' step.
  const double scale = fromBits(static_cast<std::uint64_t>(k + 1022 + 1023) << 52);
  const double a = s.hi * scale, b = e * scale;
  const double y = a + b;
  if (y >= 1.0) return y * 0x1p-1022;
  const NumPair one = fastTwoSum(1.0, a);
  return ((one.hi + (one.lo + b)) - 1.0) * 0x1p-1022;
}

// e^(th + tl), |tl| at most about an ulp of th, th within [-746, 710]: overflow and underflow as the
// rounding gives them.
RENDER_MATH_INLINE double expPair(double th, double tl) {
  const double nd = th * num128ByLn2 + roundShift;
  const std::int32_t n = lowWord(nd);
  const double kd = nd - roundShift;
  // th - kd ln2/128, exactly to the first two parts (kd has at most 18 bits)
  const NumPair r = twoSum(th - kd * numLn2By128Hi, -(kd * numLn2By128Mid));
  const NumPair rr = twoSum(r.hi, r.lo + (tl - kd * numLn2By128Lo));
  return expFinish(rr.hi, rr.lo, n);
}

// 2^x for |x| below 1100, NaN excluded.
RENDER_MATH_INLINE double exp2Finite(double x) {
  const double nd = x * 128.0 + roundShift;
  const std::int32_t n = lowWord(nd);
  const double r = x - (nd - roundShift) * 0x1p-7;  // exact, |r| <= 2^-8
  // r ln 2 as a pair: r's halves times ln 2's 26-bit head are exact
  const NumPair h = split(r);
  const NumPair a = fastTwoSum(h.hi * numLn2Hi26, h.lo * numLn2Hi26);
  const NumPair rr = fastTwoSum(a.hi, a.lo + r * numLn2Lo26);
  return expFinish(rr.hi, rr.lo, n);
}

// 2^x for x not a NaN: overflow to inf, below half the least subnormal 0.
RENDER_MATH_INLINE double exp2Ranged(double x) {
  if (x >= 1024.0) return std::numeric_limits<double>::infinity();
  if (x < -1080.0) return 0.0;
  return exp2Finite(x);
}

// What kind of number y is: 0 not an integer, 1 an odd integer, 2 an even one (every |y| from 2^53
// on, infinities too).
int integerKind(std::uint64_t iy) {
  const int e = static_cast<int>((iy >> 52) & 0x7FF);
  if (e < 0x3FF) return 0;
  if (e > 0x3FF + 52) return 2;
  const std::uint64_t fraction = (static_cast<std::uint64_t>(1) << (0x3FF + 52 - e)) - 1;
  if (iy & fraction) return 0;
  return iy & (fraction + 1) ? 1 : 2;
}

}  // namespace

double numLog(double x) {
  const std::uint64_t ix = bitsOf(x);
  if (ix - 1 >= 0x7FEFFFFFFFFFFFFFu) {  // not finite and above 0
    if ((ix << 1) == 0) return -std::numeric_limits<double>::infinity();
    if (ix == 0x7FF0000000000000u) return x;
    if (x != x) return x + x;
    return std::numeric_limits<double>::quiet_NaN();
  }
  return logCore(x).hi;
}

double numExp2(double x) {
  if (x != x) return x + x;
  return exp2Ranged(x);
}

double numPow(double x, double y) {
  const std::uint64_t ix = bitsOf(x), iy = bitsOf(y);
  if ((iy << 1) == 0 || ix == 0x3FF0000000000000u) return 1.0;
  const double inf = std::numeric_limits<double>::infinity();
  double sign = 1.0, ax = x;
  // Past this test x is finite and above 0, and |y| below 2^63: the render's cases come straight through.
  // (each choice a branch: a choice between doubles by a test would be an x87 move in the 32-bit build)
  if (ix - 1 >= 0x7FEFFFFFFFFFFFFFu || (iy & 0x7FFFFFFFFFFFFFFFu) >= 0x43E0000000000000u) {
    if (x != x || y != y) return x + y;
    ax = fromBits(ix & 0x7FFFFFFFFFFFFFFFu);
    if (ix >> 63) {
      const int kind = integerKind(iy);
      if (kind == 0 && ax != 0.0 && ax != inf) return std::numeric_limits<double>::quiet_NaN();
      if (kind == 1) sign = -1.0;
    }
    if (ax == 0.0) {
      if (y < 0.0) return sign * inf;
      return sign * 0.0;
    }
    if (ax == inf) {
      if (y < 0.0) return sign * 0.0;
      return sign * inf;
    }
    if (ax == 1.0) return sign;  // -1 to an integer power (infinities are even)
    // From |y| = 2^63 on, |y ln x| exceeds 1024 for every x but 1.
    if ((iy & 0x7FFFFFFFFFFFFFFFu) >= 0x43E0000000000000u) {
      if ((ax < 1.0) == (y < 0.0)) return inf;
      return 0.0;
    }
  }
  if (ax == 2.0) return sign * exp2Ranged(y);
  const NumPair l = logCore(ax);
  const NumPair t = twoProd(y, l.hi);
  if (t.hi > 710.0) return sign * inf;
  if (t.hi < -746.0) return sign * 0.0;
  return sign * expPair(t.hi, t.lo + y * l.lo);
}

namespace {

// x - n y for a format: Float stored in Bits, with `mantissa` fraction bits. The significands are worked
// as integers with the implicit bit at `mantissa` (subnormals normalised), then divided one bit of the
// quotient a step (at most 2098 steps for doubles).
template <typename Float, typename Bits, int mantissa>
Float fmodOf(Float x, Float y) {
  constexpr int width = 8 * sizeof(Bits), top = width - 1;
  constexpr int exponentMax = (1 << (top - mantissa)) - 1;
  constexpr Bits implicit = static_cast<Bits>(1) << mantissa;
  Bits ux = bitsOf(x), uy = bitsOf(y);
  int ex = static_cast<int>((ux >> mantissa) & exponentMax), ey = static_cast<int>((uy >> mantissa) & exponentMax);
  const Bits sx = ux & (static_cast<Bits>(1) << top);
  if ((uy << 1) == 0 || y != y || ex == exponentMax) return (x * y) / (x * y);
  if ((ux << 1) <= (uy << 1)) return (ux << 1) == (uy << 1) ? Float(0) * x : x;
  const auto significand = [](Bits u, int& e) -> Bits {
    if (e != 0) return (u & (implicit - 1)) | implicit;
    for (Bits i = u << (width - mantissa); !(i >> top); i <<= 1) --e;
    return u << (1 - e);
  };
  ux = significand(ux, ex);
  uy = significand(uy, ey);
  // |x| > |y|, so ex >= ey: a step at each exponent from ex down to ey.
  for (;; --ex) {
    const Bits i = ux - uy;
    if (!(i >> top)) {
      if (i == 0) return Float(0) * x;
      ux = i;
    }
    if (ex == ey) break;
    ux <<= 1;
  }
  for (; !(ux >> mantissa); ux <<= 1) --ex;
  if (ex > 0)
    ux = (ux - implicit) | (static_cast<Bits>(ex) << mantissa);
  else
    ux >>= 1 - ex;
  return fromBits(ux | sx);
}

}  // namespace

double numFmod(double x, double y) { return fmodOf<double, std::uint64_t, 52>(x, y); }

float numFmodf(float x, float y) { return fmodOf<float, std::uint32_t, 23>(x, y); }
