#!/usr/bin/env bash
# The x87 check of the sound path (scripts/check-x87.py) over a small i686 program built here as the
# build compiles its sound code (-O2 -msse2 -mfpmath=sse): its sources are named as files of the sound
# path, so that the program's symbols place their functions there. Absolute values and 64-bit
# conversions in those files are caught, each named by function and instruction; return values passed
# in st(0) are allowed; a file whose name the symbol table shows cut short is still found; a file off
# the sound path is not read; a program without symbols fails. Writes Google Test style results to $1
# when given; works in $2 (a build folder; build by default).
set -uo pipefail
cd "$(dirname "$0")/../.."
source tests/scripts/testLib.sh
root=$PWD
results=${1:+$(realpath -m -- "$1")}
work=$(cd "${2:-build}" && pwd)/x87check-test
rm -rf "$work"; mkdir -p "$work"
trap 'rm -rf "$work"' EXIT
cd "$work"

# ladder.cpp and surroundPan.cpp: names of the sound path (the second, of 15 characters, is shown cut
# to 14 by the symbol table's reader); outside.cpp is no file of the tree.
cat >ladder.cpp <<'END'
#include <cmath>
#include <cstdint>
// An absolute value of doubles read from memory: fldl, fabs, fstpl.
__attribute__((noinline)) double flushedSum(const double* v, int n) {
  double s = 0.0;
  for (int i = 0; i < n; ++i) s += std::fabs(v[i]) < 1e-30 ? 0.0 : v[i];
  return s;
}
// A double to a 64-bit integer: the control word changed twice around fistpll.
__attribute__((noinline)) std::int64_t wholeOf(double x) { return static_cast<std::int64_t>(x); }
// Return values: loaded into st(0) on the way out, stored by the caller.
__attribute__((noinline)) double halfOf(double x) { return x * 0.5; }
__attribute__((noinline)) double twiceHalfOf(double x) { return halfOf(x) * 4.0; }
END
cat >surroundPan.cpp <<'END'
#include <cstdint>
__attribute__((noinline)) double fromWhole(std::int64_t v) { return static_cast<double>(v) * 0.25; }
END
cat >clean.cpp <<'END'
__attribute__((noinline)) double halfOf(double x) { return x * 0.5; }
__attribute__((noinline)) double twiceHalfOf(double x) { return halfOf(x) * 4.0; }
int main(int argc, char**) { return static_cast<int>(twiceHalfOf(argc)); }
END
cat >outside.cpp <<'END'
#include <cmath>
#include <cstdint>
double flushedSum(const double* v, int n);
std::int64_t wholeOf(double x);
double twiceHalfOf(double x);
double fromWhole(std::int64_t v);
__attribute__((noinline)) std::int64_t outsideWhole(double x) { return static_cast<std::int64_t>(x); }
int main(int argc, char**) {
  const double v[2] = {0.5 * argc, -1e-40};
  return static_cast<int>(flushedSum(v, 2) + wholeOf(argc) + twiceHalfOf(argc) + fromWhole(argc) + outsideWhole(argc));
}
END
compile() {   # compile PROGRAM SOURCES... [-s]: an i686 program as the build compiles the sound code
  local out=$1
  shift
  i686-w64-mingw32-g++-posix -O2 -msse2 -mfpmath=sse -static "$@" -o "$out"
}
built=1
mkdir -p clean
cp clean.cpp clean/ladder.cpp   # (clean code under a sound-path name)
compile planted.exe ladder.cpp surroundPan.cpp outside.cpp &&
  compile clean.exe clean/ladder.cpp &&
  compile stripped.exe ladder.cpp surroundPan.cpp outside.cpp -s || built=0
verdict TheFixturesBuildWithTheI686Compiler "$built" "a compile or link failed (its output above)"
((built)) || { write_results "$results" x87Check X87Check; exit; }

python=$(python3 -c 'import sys; print(sys.executable)')
check() { "$python" "$root/scripts/check-x87.py" "$@" 2>&1; }

# run NAME RC ARGS... -- WANT...: the check over ARGS (testLib.sh's checked_run), each WANT an extended
# pattern, case as written
want_grep=(-E)
run() { checked_run "$@"; }

run AnAbsoluteValueAndA64BitConversionAreNamed 1 planted.exe -- \
  '^planted\.exe: flushedSum\(double const\*, int\) \(ladder\.cpp\): [0-9a-f]+: fabs$' \
  '^planted\.exe: wholeOf\(double\) \(ladder\.cpp\): [0-9a-f]+: fldcw ' \
  '^planted\.exe: wholeOf\(double\) \(ladder\.cpp\): [0-9a-f]+: fistpll ' \
  '^x87 code on the sound path: planted\.exe: [0-9]+ x87 instructions in 3 of its 5 sound-path functions \(2 source files\)$'
run AFileWhoseNameIsShownCutShortIsFound 1 planted.exe -- \
  '^planted\.exe: fromWhole\(long long\) \(surroundPan\.cpp\): [0-9a-f]+: fildll '
run ReturnValuesInSt0AndFilesOffThePathPass 1 planted.exe -- "!halfOf" "!twiceHalfOf" "!outside"
run CleanCodeOnThePathPasses 0 clean.exe -- \
  '^x87 code on the sound path: clean\.exe: none in 3 functions from 1 source files \([1-9][0-9]* loads and stores'
run AProgramWithoutSymbolsFails 1 stripped.exe -- "no function of the sound path found"
run AMissingProgramIsAUsageError 2 missing.exe -- "missing.exe: no such program"

write_results "$results" x87Check X87Check
