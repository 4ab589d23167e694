// Numeric helpers of the sound core: the clamp family (GPClamp.h, shared with the libraries: numClamp
// sends NaN to its low end, numClampOr to its fallback; infinities are held at the nearer end like any
// other value out of range), finite checks and the denormal guard. numFiniteOr alone replaces
// infinities as well (for values that have no range of their own).
#pragma once
#include "GPClamp.h"
#include "GPConvert.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>

// The constant added against denormal numbers; magnitudes below it count as zero.
const double numDenormalGuard = 1e-24;

// A choice between two values by a comparison, worked out on the first lane of SSE vectors as a mask:
// the 32-bit build makes a plain choice between doubles (c ? a : b) an x87 conditional move through
// memory. Only lane 0 counts.
template <typename T>
struct NumMasked {
  typedef typename std::conditional<sizeof(T) == 8, std::int64_t, std::int32_t>::type Bits;
  typedef T Value __attribute__((vector_size(16)));
  typedef Bits Mask __attribute__((vector_size(16)));
  // x where keep is set, else otherwise, bit for bit.
  static T choose(const Mask& keep, T x, T otherwise) {
    const Value a{x}, b{otherwise};
    return reinterpret_cast<Value>((reinterpret_cast<Mask>(a) & keep) | (reinterpret_cast<Mask>(b) & ~keep))[0];
  }
};

// x when finite, else the fallback.
template <typename T>
inline T numFiniteOr(T x, T fallback) {
  typedef NumMasked<T> M;
  const typename M::Value v{x}, limit{std::numeric_limits<T>::max()};
  return M::choose((v <= limit) & (v >= -limit), x, fallback);
}
// x unless it is NaN, else the fallback (infinities stay).
template <typename T>
inline T numNaNOr(T x, T fallback) {
  typedef NumMasked<T> M;
  const typename M::Value v{x};
  return M::choose(v == v, x, fallback);
}
// The target when x lies less than limit from it, else x: where a glide toward the target ends.
template <typename T>
inline T numSnapWithin(T x, T target, T limit) {
  typedef NumMasked<T> M;
  const typename M::Value rest{target - x}, l{limit};
  return M::choose((rest < l) & (rest > -l), target, x);
}

// |x| below and above a limit as two comparisons (NaN passes neither), and |x| as the sign bit cleared:
// the results of std::fabs, bit for bit. The 32-bit build works std::fabs of a value in memory out on
// the x87 unit (a load, fabs and a store per value), which the sound path keeps out of its loops.
template <typename T>
inline bool numAbsBelow(T x, T limit) {
  return x < limit && x > -limit;
}
template <typename T>
inline bool numAbsAbove(T x, T limit) {
  return x > limit || x < -limit;
}
template <typename T>
inline T numAbs(T x) {
  typedef typename std::conditional<sizeof(T) == 8, std::int64_t, std::int32_t>::type Bits;
  typedef T Pair __attribute__((vector_size(2 * sizeof(T))));
  typedef Bits PairBits __attribute__((vector_size(2 * sizeof(T))));
  const Bits mask =
      static_cast<Bits>(~(static_cast<typename std::make_unsigned<Bits>::type>(1) << (8 * sizeof(T) - 1)));
  const Pair v{x, x};
  return reinterpret_cast<Pair>(reinterpret_cast<PairBits>(v) & mask)[0];
}

// Magnitudes below the guard become exactly 0 (where a gain counts as silent and denormals live).
template <typename T>
inline T numFlushTiny(T x) {
  return x > T(-numDenormalGuard) && x < T(numDenormalGuard) ? T(0) : x;
}
