#!/usr/bin/env bash
# A Windows test program that crashes (morvane_crashprogram.exe crash: a call through a null function
# pointer), run as every test program runs: through the build folder's wine-run.sh, in its Wine folder.
# It ends within seconds, with a status that is not 0 and Wine's line on the crash in its output, and no
# crash debugger ran (left on, Wine's winedbg would hold it until its time limit); and a ctest run of
# it as test.sh runs ctest (scripts/ctest-run.sh) is named crashed, with that line, by the failed-tests
# summary (scripts/test-summary.py). Without "crash" the program runs and ends with status 0.
#
#   crashEnds_test.sh RESULTS BUILD
# BUILD: the Windows build folder (its wine-run.sh and tests/morvane_crashprogram.exe). Google Test style
# results go to RESULTS. Waits scale with the load as it starts (MORVANE_TIMEOUT_SCALE, the factor of its
# time limit, is their floor). What it starts is recorded in its folder (BUILD/crash-test), and ended
# there by its next run should it be killed.
source "$(dirname "$0")/windowsTest.sh"

CRASH_LIMIT_S=20   # how long the crashed program may take to end, on a quiet machine (it takes well under 1 s)
work=$BUILD_DIR/crash-test
program=$BUILD_DIR/tests/morvane_crashprogram.exe
wine_line='^wine: Unhandled page fault on execute access to 0+ at address 0+ \(thread [0-9a-f]+\), starting debugger\.\.\.$'

run_folder_open "$work"
# A display, as every test run has one (there Wine's crash debugger shows its window and waits for it;
# without one it would print its dump and end): the run's own, else one of the test's own.
[ -n "${DISPLAY:-}" ] || XVFB_SESSION=own XVFB_RECORD=/dev/fd/$records_fd source scripts/start-xvfb.sh
# The programs run in the Wine folder every test program of the build shares: the Wine server one of
# them may start serves the others too, and is never this test's to end. (A program held at its limit
# is ended with its process group, as timeout ends it.)
unset MORVANE_TEST_RUN
prefix=${WINEPREFIX:-$BUILD_DIR/wineprefix}
began=$(proc_started $$)

# run_program OUT [ARGS...]: the program through wine-run.sh (ended at the crash limit, scaled); its
# status in $status, its seconds in $took.
run_program() {
  local out=$1 t0=${EPOCHREALTIME/./}
  shift
  timeout -k 5 $((CRASH_LIMIT_S * scale)) "$BUILD_DIR/wine-run.sh" "$program" "$@" </dev/null >"$out" 2>&1
  status=$?
  took=$(((${EPOCHREALTIME/./} - t0) / 1000))
  took=$((took / 1000)).$(printf '%03d' $((took % 1000)))
}
tail_of() { tail -4 "$1" | tr '"<>&\n' "'...|"; }
# debuggers: the crash debuggers (winedbg) of the Wine folder that started since the test did, their numbers
debuggers() {
  local pid start
  for pid in $(pgrep -x winedbg); do
    start=$(proc_started "$pid") && [ "$start" -ge "$began" ] &&
      grep -qsxzF -e "WINEPREFIX=$prefix" "/proc/$pid/environ" && echo "$pid"
  done
}

run_program "$work/plain.out"
[ "$status" = 0 ] && grep -qx 'morvane_crashprogram: not asked to crash' <(tr -d '\r' <"$work/plain.out")
verdict NotAskedItRunsAndEndsWell $((! $?)) "status $status: $(tail_of "$work/plain.out")"

run_program "$work/crash.out" crash
echo "the crashed program ended with status $status in $took s (limit $((CRASH_LIMIT_S * scale)) s)"
[ "$status" != 0 ] && [ "$status" != 124 ] && [ "$status" != 137 ]
verdict ACrashEndsAtOnceWithAStatus $((! $?)) "status $status after $took s (124: still held at the limit): $(tail_of "$work/crash.out")"
grep -qE "$wine_line" <(tr -d '\r' <"$work/crash.out")
verdict WinesLineOnTheCrashIsInItsOutput $((! $?)) "$(tail_of "$work/crash.out")"
# (Where winedbg cannot show its window it prints its dump into the program's output and ends.)
left=$(debuggers)
[ -z "$left" ] && ! grep -qE '^(Register dump:|Backtrace:)' <(tr -d '\r' <"$work/crash.out")
verdict NoCrashDebuggerRan $((! $?)) "winedbg still runs (${left:-none}), or its dump is in the output: $(tail_of "$work/crash.out")"

# A ctest run of it, as test.sh runs one, and the summary of that run.
mkdir -p "$work/tiny-src"
cat >"$work/tiny-src/CMakeLists.txt" <<EOF
cmake_minimum_required(VERSION 3.20)
project(tiny NONE)
enable_testing()
add_test(NAME crashing_program COMMAND "$BUILD_DIR/wine-run.sh" "$program" crash)
set_tests_properties(crashing_program PROPERTIES TIMEOUT $((CRASH_LIMIT_S * scale)))
EOF
cmake -S "$work/tiny-src" -B "$work/build/tiny" -G Ninja >"$work/tiny-cmake.log" 2>&1 || cat "$work/tiny-cmake.log"
( source scripts/ctest-run.sh; ctest_run "$work/build/tiny" 1 )
summary=$(python3 scripts/test-summary.py "$work/build/tiny/test-results" "$work/build/tiny/ctest-junit.xml" \
  "$work/build/tiny-ctest.log" 2>&1)
echo "the summary of that run:"; echo "$summary"
grep -qE '^  tiny: crashing_program: crashed \("wine: Unhandled page fault on execute access to 0+ at address 0+ \(thread [0-9a-f]+\)"\) without results; its last lines:$' <<<"$summary"
verdict TheSummaryNamesItCrashedWithWinesLine $((! $?)) "$summary"

write_results "$results" crashEnds CrashEnds
