#!/usr/bin/env bash
# Builds the benchmarks without sanitizers and runs them natively and under Wine: the benchmark program
# of each Windows build that has one built, the x86_64 build's under 64-bit Wine and the i686 build's
# (the shipped build) under 32-bit Wine where this machine runs 32-bit programs (scripts/machine-32bit.sh;
# elsewhere a line says why it is not run).
# Usage: scripts/bench.sh [filter]   (MORVANE_BENCH_MIN_TIME sets the Wine run's seconds per case)
set -uo pipefail
cd "$(dirname "$0")/.."
SRC_DIR=$PWD
filter=${1:-}
export CCACHE_BASEDIR="$SRC_DIR" CCACHE_NOHASHDIR=1
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DMORVANE_SANITIZE=OFF -DMORVANE_BENCHMARKS=ON >/dev/null || exit 1
cmake --build build/bench -j"$(nproc)" --target morvane_bench || exit 1
echo "== native"
build/bench/tests/morvane_bench ${filter:+--benchmark_filter=$filter}
source scripts/machine-32bit.sh
morvane_32bit_decide
for build in win64 win32; do
  program=build/$build/tests/morvane_bench.exe
  [ -f "$program" ] || continue
  if [ "$build" = win32 ]; then
    not_run=$(morvane_i686_not_run)
    [ -z "$not_run" ] || { echo "== Windows i686: not run, $not_run"; continue; }
    echo "== Windows i686 (shipped build) under Wine"
  else
    echo "== Windows x86_64 under Wine"
  fi
  BUILD_DIR=$SRC_DIR/build/$build
  source scripts/wine-env.sh
  source scripts/prefix-init.sh
  wine "$program" ${filter:+--benchmark_filter=$filter}
  source scripts/prefix-stop.sh
done
