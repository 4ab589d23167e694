// The render's elementary functions, computed by the sound core itself in every build with SSE2 double
// arithmetic alone (no x87, no fused multiply-add, no long double), so the native and both Windows builds
// give the same bits by construction: the 32-bit C runtime works pow, exp2, log, fmod and the like out
// on the x87 unit, many times slower.
// numLog, numExp2 and numPow carry their results in pairs of doubles (Dekker's and Knuth's exact sums
// and products) through table-driven reductions (engine/renderMathTables.h): the error before the last
// rounding stays near 2^-79 of the result (for numPow, times |y ln x|), so they are correctly rounded but
// for a vanishing fraction of arguments and never further than 1 ulp off. Their special values are
// those of C99's log, exp2 and pow; numFmod and numFmodf are exact, as fmod is.
#pragma once
#include <emmintrin.h>

// ln x: -inf at +-0, NaN below 0.
double numLog(double x);
// 2^x: overflows to inf, underflows through the subnormals to +0.
double numExp2(double x);
// x^y, with pow's special values: x^+-0 and 1^y are 1 (NaN or not), a negative x to an integer power
// takes its sign from the power's parity, to any other power is NaN.
double numPow(double x, double y);
// x - n y, n the quotient of x / y truncated toward zero: exact, with x's sign; NaN for y = 0, x infinite
// or a NaN.
double numFmod(double x, double y);
float numFmodf(float x, float y);

// The smaller of a and b, as fmin: a NaN gives the other; a when a <= b (so -0 for fmin(-0, +0)).
inline double numFmin(double a, double b) {
  const __m128d va = _mm_set_sd(a), vb = _mm_set_sd(b);
  const __m128d keepA = _mm_or_pd(_mm_cmple_sd(va, vb), _mm_cmpunord_sd(vb, vb));
  return _mm_cvtsd_f64(_mm_or_pd(_mm_and_pd(keepA, va), _mm_andnot_pd(keepA, vb)));
}
// The square root, one SSE instruction in every build (exact, as sqrt is), never a call.
inline double numSqrt(double x) { return _mm_cvtsd_f64(_mm_sqrt_sd(_mm_set_sd(x), _mm_set_sd(x))); }
