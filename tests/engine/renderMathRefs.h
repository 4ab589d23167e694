// Exact references of the render's elementary functions: arguments and the double nearest each exact
// result, worked out in decimal arithmetic by scripts/make_math_refs.py when the tests are built (its
// output, renderMathRefs.cpp, lies in the build folder), in named ranges.
#pragma once
#include <limits>

constexpr double renderMathInf = std::numeric_limits<double>::infinity();

enum RenderMathKind { renderMathPow, renderMathExp2, renderMathLog };

// One argument (y unused but by pow) and its correctly rounded result.
struct RenderMathRef {
  double x, y, result;
};
// The rows renderMathRefs[first .. first + count) of one range, all of one function.
struct RenderMathRange {
  const char* name;
  RenderMathKind kind;
  int first, count;
};

extern const int renderMathRefCount;
extern const RenderMathRef renderMathRefs[];
extern const int renderMathRangeCount;
extern const RenderMathRange renderMathRanges[];
