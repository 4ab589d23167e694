// The tables and constants of the render's elementary functions (engine/renderMath.cpp), made by
// scripts/make_math_tables.py when the sound core is built: values worked out in decimal arithmetic and
// rounded once, as hexadecimal literals, the same in every build.
#pragma once
#include <cstdint>

// A value as an unevaluated sum of two doubles, hi + lo, |lo| at most half an ulp of hi.
struct NumPair {
  double hi, lo;
};
// An interval of the logarithm's first reduction: invc close to the inverse of its middle, with 20
// significant bits (exactly 1 for the interval that holds 1), and -ln(invc) as hi + lo.
struct NumLogEntry {
  double invc, hi, lo;
};

// The significand z of the logarithm's argument lies in [2^-1 * high word, twice that): 128 intervals,
// numbered by the 7 bits of its high word above this offset's, 1 in the middle of one.
const std::uint32_t numLogOffsetHigh = 0x3FE6B000u;
const int numLogBits = 7;
const int numLogSize = 1 << numLogBits;
// The second reduction: c = j / 2^13 for j from -numLog2Half to numLog2Half, -ln(1 - c) at j + numLog2Half.
const int numLog2StepBits = 13;
const int numLog2Half = 34;
// The exponential's: 2^(j / 128) at j, 0..127.
const int numExpBits = 7;
const int numExpSize = 1 << numExpBits;

extern const double numLn2Hi, numLn2Lo;                            // ln 2: hi of 42 bits (k * hi exact for |k| < 2^11)
extern const double numLn2Hi26, numLn2Lo26;                        // ln 2: hi of at most 26 bits
extern const double numLn2By128Hi, numLn2By128Mid, numLn2By128Lo;  // ln 2 / 128: 35 + 35 bits + rest
extern const double num128ByLn2;                                   // 128 / ln 2, rounded
extern const NumLogEntry numLogTable[numLogSize];
extern const NumPair numLog2Table[2 * numLog2Half + 1];
extern const NumPair numExpTable[numExpSize];
