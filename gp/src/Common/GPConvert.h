// Conversions between doubles and integers wider than the range they are known to stay in, each exact
// and in SSE registers: the 32-bit build's own conversions to and from 64-bit integers (and to 32-bit
// unsigned ones) go through the x87 unit and change its control word twice. Shared by the sound core
// (through engine/numeric.h) and the libraries; platform-free (the standard library alone), as
// GPClamp.h, and named beside it in README's layer map.
#pragma once

#include <cstdint>

// floor(x) for x within the 32-bit range: truncation, then one less where it rounded up.
inline std::int32_t numFloorToI32(double x) {
  const std::int32_t t = static_cast<std::int32_t>(x);
  return t - (x < static_cast<double>(t));
}
// x truncated, for 0 <= x < 2^32.
inline std::uint32_t numTruncToU32(double x) {
  return x < 2147483648.0 ? static_cast<std::uint32_t>(static_cast<std::int32_t>(x))
                          : static_cast<std::uint32_t>(static_cast<std::int32_t>(x - 2147483648.0)) + 2147483648u;
}
// v as a double, for |v| < 2^53: its high word times 2^32 plus its low word, each converted exactly.
inline double numI64ToDouble(std::int64_t v) {
  const std::int32_t hi = static_cast<std::int32_t>(v >> 32);
  const std::int32_t lo = static_cast<std::int32_t>(static_cast<std::uint32_t>(v) ^ 0x80000000u);  // low word - 2^31
  return static_cast<double>(hi) * 4294967296.0 + (static_cast<double>(lo) + 2147483648.0);
}
