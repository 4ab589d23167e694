#!/usr/bin/env bash
# The performance budget: builds the benchmark configuration, runs the budget benchmark
# (tests/bench/budget_bench.cpp, and the 7.1 field case of tests/bench/engine_bench.cpp) natively and,
# where the Windows builds hold morvane_bench.exe, under 64-bit Wine (x86_64) and 32-bit Wine (i686, the
# shipped build), then the callgrind instruction check (scripts/callgrind-check.sh) and the count of the
# i686 render's instructions against the x86_64 render's under QEMU, on every machine
# (scripts/render-count.py). Every timed run uses the widest lanes the processor has.
# Goals, printed as a verdict per line: the typical voice at 64 voices at most 15 ns per voice per
# sample natively and 25 ns in the Windows builds; the worst case under half of the block's 2.9025 ms;
# each Windows build as fast as the native one: every budget case of the x86_64 build at most 1.1 times
# its native figure, and of the i686 build at most 1.1 times its x86_64 figure (each line gives its ratio
# and that verdict), the oscillator modes (BM_BudgetMode) a line each, and the 7.1 field case
# (BM_Engine64VoicesFieldSevenPlusLfe: 64 voices of three channels panned into the field, decoded to
# eight outputs; its mean block) too; the i686 render at most 1.10 times the x86_64 render's
# instructions per block in every budget mode, the worst case and the typical voice (render-count.py).
# Timings depend on the machine's load, so only a failed build, a failed benchmark run or the
# instruction checks make the script fail. So that the figures are those of a quiet machine and the
# builds' ratios those of their code, each build's programs run on one core, the same for all, one
# build after the other in turn (native, x86_64, i686) PERF_RUNS times, every budget case in each run;
# the best figure of each case counts. Before the first turn the script waits (a minute at most; after
# the Wine prefixes start, 20 s, or 3 s where the machine did not settle before) until less than half
# a core is busy (a test run's own Wine servers, displays and last programs winding down), and each
# verdict says what else the machine did while its figure was measured.
# Usage: scripts/perf.sh [--build-only | --no-build]
#                                   (PERF_BUILD: benchmark build folder, default build/bench;
#                                    BUILD_JOBS: its compile jobs, nproc's count by default;
#                                    PERF_WIN64, PERF_WIN32: Windows build folders, default build/win64
#                                    and build/win32; PERF_MIN_TIME: seconds timed per benchmark case at least
#                                    (whole iterations of 512 engine blocks), default 0.3;
#                                    PERF_RUNS: turns of every build, the best figure counting, default 3;
#                                    PERF_SETTLE: seconds to wait at most for a quiet machine, default 60;
#                                    PERF_COUNT_JOBS: the instruction count's runs at a time, nproc's count;
#                                    PERF_COUNT_DONE: a count made already, its lines in that name's .log
#                                    and its status in its .status: said, not made again)
set -uo pipefail
cd "$(dirname "$0")/.."
SRC_DIR=$PWD
build=${PERF_BUILD:-build/bench}
win64=${PERF_WIN64:-build/win64}
win32=${PERF_WIN32:-build/win32}
min_time=${PERF_MIN_TIME:-0.3}
runs=${PERF_RUNS:-3}
settle_max=${PERF_SETTLE:-60}
export CCACHE_BASEDIR="$SRC_DIR" CCACHE_NOHASHDIR=1
status=0
phase=${1:-all}   # all, --build-only (test.sh builds it beside the other builds) or --no-build

if [ "$phase" != --no-build ]; then
  mkdir -p "$(dirname "$build")"
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMORVANE_SANITIZE=OFF -DMORVANE_BENCHMARKS=ON \
    >"$build.configure.log" 2>&1 || { cat "$build.configure.log"; exit 1; }
  cmake --build "$build" -j"${BUILD_JOBS:-$(nproc)}" --target morvane_bench callgrindTypical emulatorLogCount || exit 1
fi
[ "$phase" = --build-only ] && exit 0

# The CPU time of every process: "pid ticks name" lines (ticks: user and system, in clock ticks).
proc_ticks() {
  cat /proc/[0-9]*/stat 2>/dev/null | awk '{
    i = length($0); while (i > 0 && substr($0, i, 1) != ")") --i
    name = substr($0, index($0, "(") + 1, i - index($0, "(") - 1)
    split(substr($0, i + 2), f, " ")
    print $1, f[12] + f[13], name
  }'
}
# What the machine did between two moments: the busy cores, the processes that took at least a tenth
# of a core (the benchmark itself left out) and the 1-minute load average, as one line
# "cores=C busy=N names=A,B avg=L" on stdout. Call load_start first.
load_start() {
  load_t0=$(awk '/^cpu /{ print $2 + $3 + $4 + $7 + $8 + $9, $5 + $6 }' /proc/stat)
  load_p0=$(proc_ticks)
  load_s0=$(date +%s.%N)
}
load_end() {
  local t1 p1 s1
  t1=$(awk '/^cpu /{ print $2 + $3 + $4 + $7 + $8 + $9, $5 + $6 }' /proc/stat)
  p1=$(proc_ticks)
  s1=$(date +%s.%N)
  awk -v t0="$load_t0" -v t1="$t1" -v s0="$load_s0" -v s1="$s1" -v hz="$(getconf CLK_TCK)" \
      -v avg="$(cut -d' ' -f1 /proc/loadavg)" -v self="$$" '
    FNR == NR { before[$1] = $2; next }
    {
      name = $3; for (k = 4; k <= NF; ++k) name = name " " $k
      used = $2 - ($1 in before ? before[$1] : 0)
      if (name ~ /^morvane_bench/ || $1 == self) next
      gsub(/[ ,=]/, "_", name)
      if (used >= 0.1 * (s1 - s0) * hz) { ++busy; if (!(name in seen)) order[++kinds] = name; ++seen[name] }
    }
    END {
      split(t0, a, " "); split(t1, b, " ")
      work = b[1] - a[1]; idle = b[2] - a[2]
      for (k = 1; k <= kinds && k <= 5; ++k) names = names (k > 1 ? "," : "") order[k] (seen[order[k]] > 1 ? "_x" seen[order[k]] : "")
      if (kinds > 5) names = names ",..."
      printf "cores=%.1f busy=%d names=%s avg=%s\n", (work + idle > 0 ? work / (work + idle) * '"$(nproc)"' : 0), busy, (names == "" ? "-" : names), avg
    }' <(echo "$load_p0") <(echo "$p1")
}
unsettled=0
# Waits up to MAX seconds until the machine has been quiet (less than half a core busy) for a second,
# and says how long it waited and what it waited for.
settle() {   # settle MAX
  local start=$SECONDS last=
  while :; do
    load_start; sleep 1; last=$(load_end)
    awk -v l="$last" 'BEGIN { split(l, f, /[ =]/); exit !(f[2] < 0.5) }' && break
    ((SECONDS - start >= $1)) && { echo "(the machine did not settle in ${1}s: $last)"; unsettled=1; return; }
  done
  ((SECONDS - start > 1)) && echo "(waited $((SECONDS - start))s for a quiet machine)"
  true
}

# Prints the verdicts from benchmark output: runs of the benchmark, each after a "LOAD ..." line from
# load_end, with key=value counters (Google Benchmark's k/m/u suffixes). The best figure of a case over
# the runs counts (ns per voice per sample for the typical voice, the share of the block for the modes
# and the worst case); the goal lines say the lane set of their best run (the "lanes" counter), the
# processor ($cpu) and what the machine did during that run. With a figures file (FIGURES) every case's
# best figure is written there ("CASE FIGURE" lines); with a reference (REF, the figures file of
# another build's run, and REF_LABEL) each case's line gives its ratio to that build's figure of the
# same case and the verdict against RATIO_GOAL times it.
verdict() {   # verdict GOAL [FIGURES [REF REF_LABEL]] < runs
  local ratio_goal=1.1   # (each Windows build's figures at most this many times its reference's)
  awk -v goal="$1" -v ncpu="$(nproc)" -v cpu="${cpu:-an unknown processor}" -v save="${2:-}" \
      -v refFile="${3:-}" -v refLabel="${4:-}" -v ratioGoal="$ratio_goal" '
    function num(s) {
      m = 1
      if (s ~ /k$/) m = 1e3; else if (s ~ /M$/) m = 1e6; else if (s ~ /m$/) m = 1e-3; else if (s ~ /u$/) m = 1e-6
      sub(/[kMmu]$/, "", s)
      return s * m
    }
    function ran(key) {   # the lane set and processor of the best run
      return (key in bestLanes ? bestLanes[key] " lanes" : "lanes not said") " on " cpu
    }
    function against(key, fmt) {   # its ratio to the reference build figure of the same case, and the verdict
      if (refFile == "") return ""
      if (!(key in ref) || ref[key] + 0 <= 0) return "; no " refLabel " figure"
      r = best[key] / ref[key]
      return sprintf("; %.2f times the %s figure (" fmt "; goal at most %.1f): %s", r, refLabel, ref[key], ratioGoal, (r <= ratioGoal + 0.005 ? "met" : "MISSED"))
    }
    BEGIN {
      split("scalar sse2 avx", laneName, " ")
      if (refFile != "") while ((getline line < refFile) > 0) { split(line, f, " "); if (f[1] ~ /^BM_/) ref[f[1]] = f[2] }
    }
    { sub(/\r$/, "") }   # (a Windows build writes its lines with CR LF)
    /^LOAD / {
      split($0, f, /[ =]/)
      load = sprintf("%s of %d cores busy (the benchmark about 1), %d other process%s at work%s, load average %s", f[3], ncpu, f[5], (f[5] == 1 ? "" : "es"), (f[7] == "-" ? "" : " (" f[7] ")"), f[9])
      next
    }
    /^(BM_Budget(Typical\/[0-9]+|Mode\/[0-9]+|WorstCase)|BM_Engine64VoicesFieldSevenPlusLfe) / {
      ns = ""; bf = ""; lanes = ""; last = 1  # each line its own counters: one it lacks is no figure of the line before
      for (i = 2; i <= NF; ++i) {
        if ($i !~ /=/) continue
        last = i; split($i, kv, "=")
        if (kv[1] == "ns_per_voice_sample") ns = num(kv[2])
        if (kv[1] == "budget_fraction") bf = num(kv[2])
        if (kv[1] == "lanes" && (kv[2] + 1) in laneName) lanes = laneName[kv[2] + 1]
      }
      key = $1
      name = ""   # a mode: the name its label gives after the counters
      for (i = last + 1; i <= NF; ++i) name = name (name == "" ? "" : " ") $i
      fig = key ~ /Typical/ ? ns : bf
      if (!(key in count)) order[++cases] = key
      ++count[key]
      if (fig == "") next
      if (!(key in best) || fig < best[key]) {
        best[key] = fig; bestNs[key] = ns; bestLoad[key] = load; bestName[key] = name
        if (lanes == "") delete bestLanes[key]; else bestLanes[key] = lanes
      }
    }
    END {
      for (c = 1; c <= cases; ++c) {
        key = order[c]; of = count[key] > 1 ? sprintf(", best of %d runs", count[key]) : ""
        split(key, t, "/")
        if (!(key in best)) {
          if (key ~ /Mode/) printf "  mode %s: no figure in its output\n", t[2]
          else printf "  %s: no figure in its output: MISSED\n", key
          continue
        }
        if (save != "") print key, best[key] > save
        nsText = bestNs[key] == "" ? "no figure of" : sprintf("%.0f", bestNs[key])
        if (key ~ /Typical\/64$/)
          printf "  typical voice, 64 voices: %.1f ns per voice per sample (goal %d): %s%s%s; %s; the machine: %s\n", best[key], goal, (best[key] <= goal ? "met" : "MISSED"), of, against(key, "%.1f ns"), ran(key), bestLoad[key]
        else if (key ~ /Typical/)
          printf "  typical voice, %d voices: %.1f ns per voice per sample%s%s\n", t[2], best[key], of, against(key, "%.1f ns")
        else if (key ~ /Field/)
          printf "  7.1 field, 64 voices: %.3f of the block budget (mean block)%s%s\n", best[key], of, against(key, "%.3f")
        else if (key ~ /Mode/)
          printf "  mode %s (%s): %.3f of the block budget, %s ns per voice per sample%s%s\n", t[2], (bestName[key] == "" ? "no name" : bestName[key]), best[key], nsText, of, against(key, "%.3f")
        else
          printf "  worst case: %.3f of the block budget, %s ns per voice per sample (goal under 0.5): %s%s%s; %s; the machine: %s\n", best[key], nsText, (best[key] < 0.5 ? "met" : "MISSED"), of, against(key, "%.3f"), ran(key), bestLoad[key]
      }
    }'
}

# The cases of a turn (a regular expression to Google Benchmark, parts by '|' to the Windows builds' shim).
cases='BM_Budget|BM_Engine64VoicesFieldSevenPlusLfe'
# One turn of a build: every budget case, its output after a LOAD line, added to LOG; the command
# runs on the chosen core and takes the case filter as its last argument.
bench_turn() {   # bench_turn LOG COMMAND...
  local log=$1 out status
  shift
  out=$(mktemp)
  load_start
  taskset -c "$core" "$@" --benchmark_filter="$cases" >"$out" 2>"$out.err"
  status=$?
  { echo "LOAD $(load_end)"; cat "$out"; } >>"$log"
  ((status == 0)) || cat "$out" "$out.err"
  rm -f "$out" "$out.err"
  return $status
}

# The processor, as the figure lines name it (the Windows builds run on the same one under Wine), and the
# core every build's benchmark runs on: the last one this script may use.
cpu=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo 2>/dev/null | head -n 1)
core=$(sed -n 's/^Cpus_allowed_list:[[:space:]]*//p' /proc/self/status | tr ',-' '\n\n' | tail -n 1)
[[ $core =~ ^[0-9]+$ ]] || core=0
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The builds of this run: native always; each Windows build that holds the benchmark program and whose
# programs run here, with its own Wine environment (a subshell per command).
source scripts/machine-32bit.sh
morvane_32bit_decide
labels=(native) folders=("$build") kinds=(native)
if [ -f "$win64/tests/morvane_bench.exe" ]; then
  labels+=("Windows x86_64 under 64-bit Wine"); folders+=("$win64"); kinds+=(x86_64)
else
  echo "== (no $win64/tests/morvane_bench.exe: the x86_64 runs are left out)"
fi
i686_not_run=$(morvane_i686_not_run)
if [ -n "$i686_not_run" ]; then
  i686_line="== budget benchmark, Windows i686: NOT RUN, $i686_not_run"
elif [ -f "$win32/tests/morvane_bench.exe" ]; then
  labels+=("Windows i686 (shipped build) under 32-bit Wine"); folders+=("$win32"); kinds+=(i686)
else
  i686_line="== (no $win32/tests/morvane_bench.exe: the i686 runs are left out)"
fi
in_wine() {   # in_wine FOLDER COMMAND...: the command in the Windows build folder's Wine environment
  local folder=$1
  shift
  (BUILD_DIR=$SRC_DIR/$folder && source scripts/wine-env.sh >/dev/null && "$@")
}
printf -v turn '%s, ' "${kinds[@]}"
echo "== budget benchmark: ${turn%, } in turn on core $core, $runs turn$( ((runs == 1)) || echo s), every budget case in each"
settle "$settle_max"
started=()
for ((b = 1; b < ${#folders[@]}; b++)); do
  in_wine "${folders[b]}" source scripts/prefix-init.sh && started+=("${folders[b]}")
done
# The prefixes' services starting (briefly, where others' work kept the machine busy before).
((${#started[@]})) && settle $((unsettled ? 3 : settle_max < 20 ? settle_max : 20))
failed=()
for ((r = 0; r < runs; r++)); do
  for ((b = 0; b < ${#folders[@]}; b++)); do
    if ((b == 0)); then
      bench_turn "$work/log.native" "$build/tests/morvane_bench" --benchmark_min_time="$min_time" || failed[b]=1
    else
      MORVANE_BENCH_MIN_TIME=$min_time in_wine "${folders[b]}" bench_turn "$work/log.${kinds[b]}" \
        wine "${folders[b]}/tests/morvane_bench.exe" || failed[b]=1
    fi
  done
done
for f in "${started[@]}"; do in_wine "$f" source scripts/prefix-stop.sh; done
# The verdicts: native against the native goal; x86_64 against the Windows goal and the native figures;
# i686 against the Windows goal and the x86_64 figures.
for ((b = 0; b < ${#folders[@]}; b++)); do
  kind=${kinds[b]}
  echo "== budget benchmark, ${labels[b]}"
  if [ -n "${failed[b]:-}" ]; then
    echo "perf: the benchmark (${labels[b]}) failed"; status=1; continue
  fi
  case $kind in
    native) verdict 15 "$work/figures.native" <"$work/log.$kind" ;;
    x86_64) verdict 25 "$work/figures.x86_64" "$work/figures.native" native <"$work/log.$kind" ;;
    i686) verdict 25 "" "$work/figures.x86_64" x86_64 <"$work/log.$kind" ;;
  esac
  grep -q "ERROR" "$work/log.$kind" && { echo "perf: a benchmark case (${labels[b]}) reported an error"; status=1; }
done
[ -n "${i686_line:-}" ] && echo "$i686_line"

echo "== instruction count"
scripts/callgrind-check.sh "$build" || status=1
# The i686 render's instructions against the x86_64 render's, counted under QEMU (its own lines; where
# test.sh counted them beside its tests, PERF_COUNT_DONE names the count's log and status, without .log).
if [ -n "${PERF_COUNT_DONE:-}" ]; then
  cat "$PERF_COUNT_DONE.log" 2>/dev/null || echo "render-count: its log $PERF_COUNT_DONE.log is missing"
  [ "$(cat "$PERF_COUNT_DONE.status" 2>/dev/null)" = 0 ] || status=1
elif [ -f "$win32/tests/renderCount.exe" ] && [ -f "$win64/tests/renderCount.exe" ]; then
  python3 scripts/render-count.py --jobs "${PERF_COUNT_JOBS:-$(nproc)}" --counter "$build/tests/emulatorLogCount" \
    "$win32" "$win64" || status=1
else
  echo "== instructions, i686 against x86_64: left out (renderCount.exe is not built in $win32 and $win64)"
fi
exit $status
