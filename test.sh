#!/usr/bin/env bash
# Builds all three configurations and runs every test: the sound core natively under AddressSanitizer
# and UndefinedBehaviorSanitizer, everything for Windows x86_64 under 64-bit Wine and everything for
# Windows i686 (the shipped build) under 32-bit Wine (Xvfb display, a private prefix per build, ALSA
# file devices), then the performance budget and a bounded fuzzing run. Installs what is missing first
# (Debian 12, as root). Exits non-zero on any failure. On a machine that cannot run 32-bit programs
# (scripts/machine-32bit.sh tries one) only the i686 programs that run or are read there are built: the
# shipped ones and the benchmark program (the import, x87 and stack checks read them) and those of the
# emulated step (tests/emulated-i686.list), which runs them and a few starts of Morvane.exe under
# emulation (scripts/i686-emulated.sh; said NOT RUN with the reason where the machine cannot give it);
# its other tests and budget step are reported as not run with the reason, and the x86_64 build runs
# under the 64-bit loader; so too, but for the emulated step, should 32-bit Wine be missing.
set -uo pipefail
cd "$(dirname "$0")"
SRC_DIR=$PWD
cleanup() { [ -n "${XVFB_PID:-}" ] && kill "$XVFB_PID" 2>/dev/null; true; }
trap cleanup EXIT
# A TERM, HUP or Ctrl+C ends what the run started: every process below test.sh (the builds, the ctest
# runs and their programs, the displays) and every other that carries the run's mark in its environment
# (MORVANE_TEST_SH_RUN: one whose parent a Ctrl+C ended has left test.sh's tree), then the Wine servers
# of the build folders' Wine folders, said in one line; a dpkg at work is left to finish, and so is the
# apt-get that runs it, with each later dpkg run it starts (scripts/run_processes.py: one look at /proc
# a round). The long steps run in the background and are waited for, so that the signal is taken at
# once, not after them.
read -r -a _stat <<<"$(sed 's/.*) //' /proc/$$/stat)"
export MORVANE_TEST_SH_RUN="$$-${_stat[19]}"
stopped() {   # stopped SIGNAL STATUS
  local prefix stopper
  trap '' INT TERM HUP
  # (the system's python3 when there is one: it starts at once, where a python3 on PATH may be a
  # wrapper that starts a dozen processes first, seconds on a busy machine)
  local python=/usr/bin/python3
  [ -x "$python" ] || python=$(type -P python3)
  if [ -n "$python" ]; then
    # (as root, ahead of the machine's other work from its start; it puts its own session ahead, never
    # the one test.sh runs in, which may be the user's terminal's)
    local ahead=()
    ((EUID)) || ahead=(nice -n -15)
    "${ahead[@]}" "$python" scripts/run_processes.py stop --what test.sh --mark "MORVANE_TEST_SH_RUN=$MORVANE_TEST_SH_RUN" --top $$ &
    stopper=$!
    # (a further signal is handed on: it ends a dpkg left to finish its steps)
    trap 'kill -USR1 "$stopper" 2>/dev/null' INT TERM HUP
    while :; do wait "$stopper"; kill -0 "$stopper" 2>/dev/null || break; done
    trap '' INT TERM HUP
  else   # (no python3 yet: deps.sh installs it)
    pkill -TERM -P $$
  fi
  local enders=()   # (all at once: one after the other they took seconds on a busy machine)
  while read -r prefix; do
    WINEPREFIX=$SRC_DIR/$prefix timeout 20 wineserver -k </dev/null >/dev/null 2>&1 &
    enders+=($!)
  done < <(find build -maxdepth 6 -type d -name wineprefix 2>/dev/null)
  ((${#enders[@]} == 0)) || wait "${enders[@]}"
  cleanup
  echo
  echo "test.sh: stopped by $1: its builds, test runs, Wine servers and displays are ended."
  exit "$2"
}
trap 'stopped Ctrl+C 130' INT
trap 'stopped TERM 143' TERM
trap 'stopped HUP 129' HUP
waited() { "$@" & wait $!; }   # waited COMMAND...: run so that a signal to test.sh is taken at once
# Each build's ctest run and its totals (ctest_run, count), its time factor taken as its tests start
# (scripts/time-factor.sh: the load per core; a MORVANE_TIMEOUT_SCALE given is its floor).
source scripts/ctest-run.sh
morvane_time_factor_valid || exit 2
source scripts/machine-32bit.sh
morvane_32bit_decide   # once for the whole run: deps.sh, the Wine scripts and ctest inherit it
echo "$MORVANE_32BIT_NOTE"
waited scripts/deps.sh || { echo "dependency installation failed"; exit 1; }

export CCACHE_BASEDIR="$SRC_DIR"          # cache hits across clones in other folders
export CCACHE_NOHASHDIR=1
# A compiler cache that holds nothing yet (a new machine, a cold CI run) gives no hit: there every
# compile misses, and a miss costs a tenth to a fifth more CPU than the compile alone, most of it the
# preprocessor run that ccache makes to look the unit up. Such a run takes ccache's depend mode, which
# runs no preprocessor (it reads the compiler's own list of includes, -MD) and costs no more than the
# compile, and still fills the cache for the next run. (The programs' bytes are the same in either
# mode: cmake/Morvane.cmake has __FILE__ name a source relative to the build folder, as the usual mode
# hands it to the compiler.)
if command -v ccache >/dev/null && [ "$(ccache --print-stats 2>/dev/null | sed -n 's/^files_in_cache\t//p')" = 0 ]; then
  export CCACHE_DEPEND=1
  echo "The compiler cache is empty: this run fills it in ccache's depend mode (no preprocessor run on a miss)."
fi
JOBS=$(nproc)
TOOLCHAIN="-DCMAKE_TOOLCHAIN_FILE=$SRC_DIR/cmake/toolchain-mingw64.cmake"

T0=$(date +%s)
step() { printf '\n== %s (at %ss)\n' "$*" "$(( $(date +%s) - T0 ))"; }
timed() {   # timed DIR COMMAND...: one build, its output in DIR.build.log; says how long it took, or what failed
  local dir=$1 t=$(date +%s) status
  shift
  "$@" >"$dir.build.log" 2>&1 &
  wait $!
  status=$?
  echo "  $dir: $( ((status == 0)) && echo built || echo FAILED ) in $(( $(date +%s) - t ))s"
  local jobs at   # (the jobs it went on with as the runs beside it ended: scripts/job-budget.sh)
  while read -r jobs at; do echo "    with $jobs compile jobs from $((at - T0))s of the run on"; done \
    < <(sed -nE 's/^budget_build: [^:]*: ([0-9]+) compile jobs from ([0-9]+) .*/\1 \2/p' "$dir.build.log")
  if ((status)); then
    echo "build of $dir failed:"; grep -E 'error|FAILED' "$dir.build.log" | head -40; tail -20 "$dir.build.log"
  fi
  return $status
}
# cmake_build DIR JOBS CMAKE_ARGS...: configures DIR and builds it with JOBS compile jobs to begin with,
# more as the runs beside it end (budget_build, scripts/job-budget.sh; BUILD_TARGETS: those targets alone)
cmake_build() {
  local dir=$1 jobs=$2
  shift 2
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release "$@" && budget_build "$jobs" "$dir" ${BUILD_TARGETS:-}
}
build() { timed "$1" cmake_build "$@" || { build_failed=1; return 1; }; }   # build DIR JOBS CMAKE_ARGS...
mkdir -p build
i686_note=$(morvane_i686_not_run)
run_i686=1
[ -z "$i686_note" ] || run_i686=0
# Where the machine cannot run 32-bit programs, the shipped build is checked under emulation
# (scripts/i686-emulated.sh): its set-up and Wine folder are made from now on, beside the builds.
emulated=0
rm -f build/emulated-i686.* build/render-count.*
if [ "$MORVANE_RUNS_32BIT" = 0 ]; then
  emulated=1
  { scripts/i686-emulated.sh prepare >build/emulated-i686.prepare.log 2>&1
    echo $? >build/emulated-i686.prepared.part && mv build/emulated-i686.prepared.part build/emulated-i686.prepared; } &
else
  # Elsewhere the emulation is set up all the same (its downloads beside the builds, nothing on the
  # machine changed): the budget step counts the i686 render's instructions under it on every machine
  # (scripts/render-count.py, in the i686 build's own Wine folder there).
  { scripts/emulate-i686.sh --setup-only >build/render-count.prepare.log 2>&1
    echo $? >build/render-count.prepared.part && mv build/render-count.prepared.part build/render-count.prepared; } &
fi
# emulated_run: the emulated step, once its set-up is made (its lines in build/emulated-i686.log). (Its
# set-up is waited for by the mark it leaves, its status, not by its process number, which may be
# another's by then.)
emulated_run() {
  until [ -e build/emulated-i686.prepared ]; do sleep 1; done
  T0=$T0 scripts/i686-emulated.sh run >build/emulated-i686.log 2>&1
}
# With 4 cores or more each Windows build's tests start as soon as it is built, with the ctest jobs
# scripts/job-budget.sh gives them (budget_wine_jobs).
source scripts/job-budget.sh
if [ "$JOBS" -ge 4 ]; then side=1; wine_jobs=$(budget_wine_jobs "$run_i686"); else side=0; wine_jobs=$JOBS; fi
# Desktop lanes per Windows build (scripts/desktop-lanes.sh): one for every two of its test jobs
# (rounded up), at most 3 (each lane is an Xvfb and a Wine server, 100-200 MB); MORVANE_DESKTOP_LANES
# sets another count.
lanes=${MORVANE_DESKTOP_LANES:-$(( (wine_jobs + 1) / 2 > 3 ? 3 : (wine_jobs + 1) / 2 ))}
[[ $lanes =~ ^[1-9][0-9]*$ ]] || { echo "MORVANE_DESKTOP_LANES: a count of 1 or more"; exit 2; }

source scripts/start-xvfb.sh   # (a display for anything below that wants one; each Wine build has its own)
windows_env() {   # windows_env BUILD_FOLDER (in a subshell): a display, the build's Wine environment, the lane routines
  unset DISPLAY XVFB_PID
  source scripts/start-xvfb.sh
  BUILD_DIR=$SRC_DIR/$1
  source scripts/wine-env.sh
  source scripts/desktop-lanes.sh
}
windows_prepare() {   # windows_prepare BUILD_FOLDER LANES: its prefixes made (Wine's first boot takes ~20 s), nothing left running
  (
    windows_env "$1"
    lanes_create "$2"
    source scripts/prefix-stop.sh
    [ -n "${XVFB_PID:-}" ] && kill "$XVFB_PID" 2>/dev/null
    true
  ) >"$1.lanes.log" 2>&1
}
windows_tests() {   # windows_tests BUILD_FOLDER JOBS LANES: its tests under Wine on desktop lanes of its own
  (
    windows_env "$1"
    lanes_create "$3" >>"$1.lanes.log" 2>&1 || echo "  $1: its desktop lanes could not be made (see $1.lanes.log)"
    source scripts/prefix-init.sh
    # run.sh's test entries, each a whole start of Morvane (mostly waiting for Wine): half the build's
    # test jobs at once (rounded up).
    RUN_SCRIPT_SLOTS=$(( ($2 + 1) / 2 )) lanes_start "$3" >>"$1.lanes.log" 2>&1
    ctest_run "$1" "$2" --resource-spec-file "$LANES_SPEC"
    lanes_stop
    source scripts/prefix-stop.sh   # ends this prefix's Wine server
    [ -n "${XVFB_PID:-}" ] && kill "$XVFB_PID" 2>/dev/null
    true
  )
}

# The builds run one at a time, each with the jobs the test runs beside it leave (scripts/job-budget.sh:
# the order, the rule and why). A Windows build's tests start under Wine
# as soon as it is built, on desktop lanes of its own (their prefixes made while it builds), and go on
# beside the builds after it; the native tests and the fuzzing run go on in the background as well.
# The builds run at a lower priority (nice 10) than the tests: audio through Wine's file device and
# the timing tests need their share. With fewer than 4 cores, all builds first, then the tests of one
# build after the other, one lane each.
budget_order "$run_i686" "$emulated"
# Where the i686 tests cannot run here, the i686 programs built are those that run or are read here:
# the emulated step's (built before the rest: scripts/i686-emulated.sh targets), these, which the
# import, x87 and stack checks read, and the program whose render the budget step counts under QEMU.
i686_read_targets="Morvane MorvaneClose morvane_bench renderCount"
order=
for s in "${BUDGET_ORDER[@]}"; do
  case $s in
    native-tests* | emulated) ;;
    emulated-programs) order+="the i686 programs of the emulated step, " ;;
    win32)
      if ((run_i686)); then order+="win32, "
      else order+="win32 (the programs the checks read: Morvane.exe, MorvaneClose.exe, the benchmark, renderCount.exe), "; fi ;;
    *) order+="$s, " ;;
  esac
done
step "builds, one at a time, each with the jobs the tests beside it leave: ${order%, } (in build/)$( ((side)) &&
  echo "; each build's tests as soon as it is built ($lanes desktop lane$( ((lanes > 1)) && echo s) per Windows build)")"
rm -f build/native.counts build/win64.counts build/win32.counts build/fuzz.run.status build/fuzz.run.log build/imports.log build/x87.log build/stack.log
build_failed=0; native_built=1; bench_built=1; fuzz_built=1; emulated_built=0; runs=()
windows_stage() {   # windows_stage CONFIG JOBS CMAKE_ARGS...: builds build/CONFIG, then starts its tests (where they run here) beside what follows
  local cfg=$1 jobs=$2 p_prep= status tests_here=0
  shift 2
  { [ "$cfg" = win64 ] || ((run_i686)); } && ((side)) && tests_here=1
  ((tests_here)) && { windows_prepare "build/$cfg" "$lanes" & p_prep=$!; }
  build "build/$cfg" "$jobs" "$@"
  status=$?
  [ -n "$p_prep" ] && wait "$p_prep"
  ((status == 0)) || return 1
  printf -v "built_$cfg" 1
  if ((tests_here)); then
    windows_tests "build/$cfg" "$wine_jobs" "$lanes" & runs+=($!)
    budget_run_start $! "$(budget_wine_cores "$wine_jobs")"
  fi
  return 0
}
# count_start: the budget step's instruction count (scripts/render-count.py, exact at any load) runs
# beside the tests as soon as both Windows builds and the native one are built and the emulation is set
# up (where the emulated step runs, its i686 program is built with that step's), a quarter or half as
# many programs at a time as the machine has cores; the budget step then says its lines
# (build/render-count.log).
count_pid=
count_start() {
  ((side && native_built && ${built_win32:-0} && ${built_win64:-0})) && [ -z "$count_pid" ] || return 0
  [ -x scripts/perf.sh ] && [ -x build/native/tests/emulatorLogCount ] || return 0
  local mark=build/render-count.prepared
  ((emulated)) && mark=build/emulated-i686.prepared
  # (a quarter of the cores where both Windows builds' tests run beside it: their sound and process
  # tests under Wine missed frames and starts with half taken; half where only the x86_64 tests do)
  local jobs=$((JOBS / 2))
  ((run_i686)) && jobs=$(((JOBS + 3) / 4))
  echo "  the i686 render's instructions against the x86_64 render's, under QEMU: $jobs at a time$(budget_beside)"
  { until [ -e "$mark" ]; do sleep 1; done
    nice -n 10 python3 scripts/render-count.py --jobs "$jobs" --counter build/native/tests/emulatorLogCount \
      build/win32 build/win64 >build/render-count.log 2>&1
    echo $? >build/render-count.status; } & count_pid=$! runs+=($!)
  budget_run_start "$count_pid" "$jobs"
}
fuzz_jobs=
for s in "${BUDGET_ORDER[@]}"; do
  jobs=$(budget_left)
  case $s in
    native-tests*) ;;
    emulated) ;;
    emulated-programs) echo "  build/win32, the emulated step's programs: $jobs compile jobs$(budget_beside)" ;;
    *) echo "  build/$s: $jobs compile jobs$(budget_beside)" ;;
  esac
  case $s in
    win64) windows_stage win64 "$jobs" "$TOOLCHAIN" ;;
    win32)
      if ((run_i686)); then windows_stage win32 "$jobs" "$TOOLCHAIN" -DMINGW_ARCH=i686
      else BUILD_TARGETS=$i686_read_targets windows_stage win32 "$jobs" "$TOOLCHAIN" -DMINGW_ARCH=i686; fi ;;
    native) build build/native "$jobs" || native_built=0 ;;
    native-tests | native-tests/2)
      ((side && native_built)) || continue
      [ "$s" = native-tests ] || jobs=$(((jobs + 1) / 2))   # (the build after them takes the rest)
      echo "  native tests: $jobs jobs$(budget_beside)"
      ctest_run build/native "$jobs" & runs+=($!)
      budget_run_start $! "$jobs" ;;
    emulated-programs)
      # Morvane.exe and the test programs the emulated step runs (the rest of the i686 build comes later)
      BUILD_TARGETS="$(scripts/i686-emulated.sh targets) renderCount" timed build/win32.emulated cmake_build \
        build/win32 "$jobs" "$TOOLCHAIN" -DMINGW_ARCH=i686 && emulated_built=1 built_win32=1 || build_failed=1 ;;
    emulated)
      ((side && emulated_built)) || continue
      echo "  Windows i686 under emulation: $BUDGET_EMULATED_CORES emulated programs at a time$(budget_beside)"
      emulated_run & runs+=($!)
      budget_run_start $! "$BUDGET_EMULATED_CORES" ;;
    fuzz)
      # Time-bounded: a busy machine only gives it fewer runs. With fewer than 4 cores it runs after every test.
      [ -x scripts/fuzz.sh ] || continue
      timed build/fuzz env BUILD_JOBS="$jobs" nice -n 10 scripts/fuzz.sh --build-only || { fuzz_built=0; continue; }
      if ((side)); then
        fuzz_jobs=$(budget_left) fuzz_targets=(tests/fuzz/*_fuzz.cpp)   # (one core each, those run at once)
        ((fuzz_jobs > ${#fuzz_targets[@]})) && fuzz_jobs=${#fuzz_targets[@]}
        echo "  fuzzing: $fuzz_jobs targets at a time$(budget_beside)"
        { FUZZ_JOBS=$fuzz_jobs nice -n 10 scripts/fuzz.sh --no-build >build/fuzz.run.log 2>&1
          echo $? >build/fuzz.run.status; } & runs+=($!)
        budget_run_start $! "$fuzz_jobs"
      fi ;;
    bench)
      [ -x scripts/perf.sh ] || continue
      timed build/bench env BUILD_JOBS="$jobs" nice -n 10 scripts/perf.sh --build-only || bench_built=0 ;;
  esac
  count_start
done
# The import tables of the Windows programs, each i686 program against its x86_64 twin, once the builds
# are done: every program both builds link (scripts/check-imports.py reads the files alone: it runs on
# every machine, in seconds). Its lines in build/imports.log.
imports_status=
if ! ((build_failed)); then
  step "import tables: the i686 programs against their x86_64 twins (scripts/check-imports.py)"
  python3 scripts/check-imports.py --builds build/win32 build/win64 >build/imports.log 2>&1
  imports_status=$?
  head -n 30 build/imports.log
  imports_lines=$(wc -l <build/imports.log)
  ((imports_lines > 30)) && echo "  ($imports_lines lines in all: build/imports.log)"
fi
# The sound path of the i686 programs holds no x87 code (scripts/check-x87.py reads the programs alone,
# on every machine): Morvane.exe and the benchmark program. Its lines in build/x87.log.
x87_status=
if ! ((build_failed)); then
  step "x87 code on the sound path of the i686 programs (scripts/check-x87.py)"
  python3 scripts/check-x87.py build/win32/source/app/Morvane.exe build/win32/tests/morvane_bench.exe >build/x87.log 2>&1
  x87_status=$?
  head -n 30 build/x87.log
  x87_lines=$(wc -l <build/x87.log)
  ((x87_lines > 30)) && echo "  ($x87_lines lines in all: build/x87.log)"
fi
# The stack traffic of the render's loops in the i686 programs beside their x86_64 twins: values carried
# from pass to pass through the stack, dead stores, the realigned functions; and every way into the
# render, the only code compiled on the 16-byte stack rule, held to realign or to need no alignment
# (scripts/check-stack.py reads the programs and the build's compile commands, on every machine):
# Morvane.exe and the benchmark program of both builds, and MorvaneClose.exe. Its lines in build/stack.log.
stack_status=
if ! ((build_failed)); then
  step "stack traffic of the render's loops, i686 against x86_64, and the render's entries (scripts/check-stack.py)"
  python3 scripts/check-stack.py build/win32/source/app/Morvane.exe build/win64/source/app/Morvane.exe \
    build/win32/tests/morvane_bench.exe build/win64/tests/morvane_bench.exe \
    --entries build/win32/source/app/MorvaneClose.exe >build/stack.log 2>&1
  stack_status=$?
  head -n 30 build/stack.log
  stack_lines=$(wc -l <build/stack.log)
  ((stack_lines > 30)) && echo "  ($stack_lines lines in all: build/stack.log)"
fi
((${#runs[@]})) && wait "${runs[@]}"
((build_failed)) && exit 1
if ! ((side)); then
  step "tests: native, Windows x86_64 under Wine, Windows i686 under Wine$( ((emulated)) && echo " (under emulation)"), one after the other"
  waited ctest_run build/native "$JOBS"
  waited windows_tests build/win64 "$JOBS" 1
  ((run_i686)) && waited windows_tests build/win32 "$JOBS" 1
  ((emulated && emulated_built)) && waited emulated_run
fi
passed=0; failed=0; emulated_failed=0
for b in native win64 win32; do
  [ "$b" = win32 ] && ! ((run_i686)) && continue
  dir=build/$b
  step "$b tests: their output"
  cat "$dir-ctest.log"
  if read -r p f secs from <"$dir.counts" 2>/dev/null; then
    echo "  $b: $p passed, $f failed in ${secs}s (from ${from}s to $((from + secs))s of the run)"
    passed=$((passed + p)); failed=$((failed + f))
  else
    echo "  $b: the test run ended without counts"; failed=$((failed + 1))
  fi
done
if ((emulated)); then
  step "Windows i686 under emulation: its output"
  if [ -s build/emulated-i686.log ]; then cat build/emulated-i686.log; else echo "  the step did not run (a build it needs failed)"; fi
  if read -r p f secs from <build/emulated-i686.counts 2>/dev/null; then
    ((p + f == 0)) || echo "  emulated: $p passed, $f failed in ${secs}s (from ${from}s to $((from + secs))s of the run)"
    passed=$((passed + p)); failed=$((failed + f)); emulated_failed=$f
  else
    echo "  emulated: the step ended without counts"; failed=$((failed + 1)); emulated_failed=1
  fi
fi
if ! ((run_i686)); then
  i686_tests=$(ctest --test-dir build/win32 -N 2>/dev/null | sed -nE 's/^Total Tests: ([0-9]+)$/\1/p')
  i686_built=$( ((emulated)) && echo "none of its test programs built here but the emulated step's" ||
    echo "none of its test programs built here")
  i686_note="NOT RUN (${i686_tests:-?} tests, $i686_built; and the budget step): $i686_note"
  step "Windows i686 tests: $i686_note"
fi

if [ "$imports_status" = 0 ]; then passed=$((passed + 1)); else failed=$((failed + 1)); fi
if [ "$x87_status" = 0 ]; then passed=$((passed + 1)); else failed=$((failed + 1)); fi
if [ "$stack_status" = 0 ]; then passed=$((passed + 1)); else failed=$((failed + 1)); fi
if [ -x scripts/fuzz.sh ]; then
  step "fuzzing (bounded, at most ${fuzz_jobs:-$JOBS} targets at a time$( ((side)) && echo '; run beside the tests'))"
  if ((fuzz_built)) && ! ((side)); then FUZZ_JOBS=$JOBS waited scripts/fuzz.sh --no-build >build/fuzz.run.log 2>&1; echo $? >build/fuzz.run.status; fi
  [ -f build/fuzz.run.log ] && cat build/fuzz.run.log
  if ((fuzz_built)) && [ "$(cat build/fuzz.run.status 2>/dev/null)" = 0 ]; then passed=$((passed + 1)); else failed=$((failed + 1)); fi
fi

if [ -x scripts/perf.sh ]; then
  # Timings are reported against the real-time budget on a quiet machine (so last); the instruction
  # count of the typical voice is checked, and the i686 render's against the x86_64 render's.
  step "performance budget (benchmarks natively and under Wine, callgrind instruction count, i686 against x86_64 under QEMU)"
  if ((bench_built)) && PERF_MIN_TIME=0.2 PERF_COUNT_DONE=${count_pid:+build/render-count} waited scripts/perf.sh --no-build; then passed=$((passed + 1)); else failed=$((failed + 1)); fi
fi

if [ "$failed" -gt 0 ]; then
  # Repeated here because the output of a failed program above may be long or cut short.
  echo
  echo "failed test cases:"
  summary=()
  for b in native win64 win32; do
    [ "$b" = win32 ] && ! ((run_i686)) && continue
    summary+=("build/$b/test-results" "build/$b/ctest-junit.xml" "build/$b-ctest.log")
  done
  python3 scripts/test-summary.py "${summary[@]}"
  if [ "$imports_status" != 0 ]; then   # (its first lines; all of them in build/imports.log)
    grep -v '^import tables: ' build/imports.log 2>/dev/null | head -n 12 | sed 's/^/  imports: /'
    imports_lines=$(grep -vc '^import tables: ' build/imports.log 2>/dev/null)
    ((imports_lines > 12)) && echo "  imports: and $((imports_lines - 12)) more lines in build/imports.log"
    [ -s build/imports.log ] || echo "  imports: the check did not run (a build failed) or said nothing"
  fi
  if [ "$x87_status" != 0 ]; then   # (its first lines; all of them in build/x87.log)
    head -n 12 build/x87.log | sed 's/^/  x87: /'
    [ -s build/x87.log ] || echo "  x87: the check did not run (a build failed) or said nothing"
  fi
  if ((emulated_failed)); then   # (its failed programs and starts; all its lines in build/emulated-i686.log)
    grep -E 'FAILED|^    0x' build/emulated-i686.log 2>/dev/null | head -n 12 | sed 's/^ */  emulated i686: /'
  fi
  if [ "$stack_status" != 0 ]; then   # (its summaries and first faults; all its lines in build/stack.log)
    grep -v -e '^  ' -e '^check-stack: ' build/stack.log 2>/dev/null | head -n 12 | sed 's/^/  stack: /'
    [ -s build/stack.log ] || echo "  stack: the check did not run (a build failed) or said nothing"
  fi
fi
echo
echo "whole run: $(( $(date +%s) - T0 ))s"
echo "tests: $passed passed, $failed failed"
if [ -n "$i686_note" ]; then
  echo "**********************************************************************************************"
  echo "  Windows i686 (shipped build) tests $i686_note"
  if ((emulated)); then   # (its last line: what ran under emulation, or why it did not)
    echo "  Under emulation: $(tail -n 1 build/emulated-i686.log 2>/dev/null | sed -E 's/^ *(Windows i686 under emulation: )?//')"
  fi
  echo "**********************************************************************************************"
fi
[ "$failed" -eq 0 ]
