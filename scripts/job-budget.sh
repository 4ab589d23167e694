# Sourced by test.sh: how one run shares out the cores it is given. The rule, written once here:
# - The budget is JOBS, nproc's count (the run's CPU affinity, OMP_NUM_THREADS): the compile jobs,
#   ctest jobs and fuzz targets at work at any moment add up to at most JOBS.
# - The builds run one at a time, each with all the jobs the test runs beside it leave. Ninja (1.11)
#   takes no part in a shared job budget, so builds side by side would each run all of theirs (five
#   builds, five times the cores); one after another they take about as long in all, and the first
#   is done far sooner.
# - Their order (budget_order). Where the i686 tests run here: the native build first, alone with
#   every job (73 s on 8 idle cores; beside Windows tests, at its lower priority, it took 150 s where
#   both runs went and 537 s beside the x86_64 tests alone, and held up all that follows it). Then the
#   Windows builds, the one with the longest tests first (the i686 build, where run.sh's own entries
#   run), each build's tests starting as soon as it is built; then, beside those tests, the native
#   tests, also in the background, and the fuzz build, its run (in the background) and the benchmark
#   build, each with the cores free as it starts: they take those the i686 tests free as they end, where
#   they once waited for the native tests, and half the machine stood idle meanwhile.
# - Where the i686 tests cannot run here, the x86_64 build comes first, alone with every job: its tests
#   (run.sh's own entries, whole starts of Morvane, among them) are the run's longest chain, and start
#   as soon as it is built. Then the native build beside them, and its tests as soon as it is built,
#   with half the jobs free then (its entry native-tests/2), the next build taking the other half; then,
#   where the i686 build runs under emulation, the i686 programs that step runs (emulated-programs:
#   scripts/i686-emulated.sh's targets: tests/emulated-i686.list) and the step in the background (three emulated programs at
#   once); then the fuzz build and its run. The builds that no test run waits for come last: the rest
#   of the i686 programs built here (win32: those the import, x87 and stack checks read, after every
#   build), then the benchmark build (the budget step, after every test).
# - The first build takes every job: beside it runs only the emulated step's set-up where there is one
#   (its downloads and Wine folder, about a minute), which is not counted.
# - A build grows into the cores that the runs beside it free as they end (budget_build): it starts
#   with the jobs free then and is restarted with more as soon as more are free. Ninja, stopped, removes
#   what its unfinished steps had begun and takes up where it was, so a restart costs the steps then
#   at work (seconds each); a build never shrinks, as runs start only between builds. (With its jobs
#   fixed as it started, the native build went on with 4 of 8 jobs for 54 s after the x86_64 tests
#   had ended, and the emulated step's programs for 45 s after the native tests.)
# - A Windows build's test run has every job as its ctest jobs where it is the only one here (the
#   x86_64 tests, beside the emulated step too), half of them each where both builds' tests run
#   (budget_wine_jobs); half its ctest jobs (rounded up) run run.sh's own entries at once (test.sh).
# - A Windows build's test run counts for one core per WINE_JOBS_PER_CORE of its ctest jobs: many of
#   its programs mostly wait (for a window, for Wine's server, for a start of run.sh), others compute.
#   Measured: the x86_64 tests with -j4 and 2 lanes used 2.2 cores on average, their Wine servers and
#   displays included (2600 CPU seconds in 1210 s). Where they need more for a while they get it, as
#   the builds beside them run at a lower priority (budget_wine_cores). The native tests' jobs and the
#   fuzz targets count one core each.
#
#   budget_order RUN_I686 [EMULATED]   the builds and runs in their order into BUDGET_ORDER (RUN_I686: 1 where
#                                      the i686 tests run here; EMULATED: 1 where they run under emulation);
#                                      an entry NAME/2 takes half the jobs free as it starts (rounded up),
#                                      leaving the rest to the build after it
#   budget_wine_jobs RUN_I686          the ctest jobs of each Windows build's test run (RUN_I686 as above)
#   budget_wine_cores CTEST_JOBS       the cores a Windows test run of CTEST_JOBS jobs counts for
#   budget_run_start PID CORES         a run started in the background (PID) counts CORES from now until it ends
#   budget_left                        the jobs free for the next build or run: JOBS less what the runs still
#                                      at work count for; waits while none are free
#   budget_beside                      for the log: "" or " (beside the test runs, counted as 4 of 8 cores)"
#   budget_build JOBS DIR [TARGET...]  ninja in build folder DIR (at nice 10), JOBS jobs to begin with, more
#                                      as runs end (a look every BUDGET_LOOK seconds); ninja's status
budget_order() {
  if (($1)); then BUDGET_ORDER=(native win32 win64 native-tests fuzz bench)
  elif ((${2:-0})); then BUDGET_ORDER=(win64 native native-tests/2 emulated-programs emulated fuzz win32 bench)
  else BUDGET_ORDER=(win64 native native-tests/2 fuzz win32 bench); fi
}
# The cores the emulated step counts for while it runs: its three emulated programs at once.
BUDGET_EMULATED_CORES=3
WINE_JOBS_PER_CORE=2
_budget_runs=()   # "PID START CORES" of each run started in the background (START: field 22 of /proc/PID/stat)

_budget_stat() {   # _budget_stat PID: "STATE START" of a process, nothing once it is gone (starts no process)
  local stat fields
  read -r stat 2>/dev/null <"/proc/$1/stat" || return 0
  read -r -a fields <<<"${stat##*) }"
  echo "${fields[0]} ${fields[19]}"
}

budget_wine_jobs() { if (($1)); then echo $((JOBS / 2)); else echo "$JOBS"; fi; }

budget_wine_cores() { echo $(( ($1 + WINE_JOBS_PER_CORE - 1) / WINE_JOBS_PER_CORE )); }

budget_run_start() {
  local stat
  stat=$(_budget_stat "$1")
  _budget_runs+=("$1 ${stat#* } $2")
}

_budget_busy() {   # the cores the runs still at work count for (one that ended is a zombie, or gone)
  local run pid start cost state now busy=0
  for run in "${_budget_runs[@]}"; do
    read -r pid start cost <<<"$run"
    read -r state now <<<"$(_budget_stat "$pid")"
    [ -n "$state" ] && [ "$state" != Z ] && [ "$now" = "$start" ] && busy=$((busy + cost))
  done
  echo "$busy"
}

budget_left() {
  local left
  while left=$((JOBS - $(_budget_busy))); ((left < 1)); do sleep 2; done
  echo "$left"
}

budget_beside() {
  local busy
  busy=$(_budget_busy)
  ((busy)) && echo " (beside the test runs, counted as $busy of $JOBS cores)"
  true
}

BUDGET_LOOK=5
budget_build() {
  local jobs=$1 dir=$2 pid state left nap
  shift 2
  exec {nap}<> <(:)   # (a pipe nobody writes to: read's time limit on it is a pause that starts no process)
  while :; do
    nice -n 10 ninja -C "$dir" -j "$jobs" "$@" {nap}<&- &
    pid=$!
    while read -r state _ <<<"$(_budget_stat "$pid")"; [ -n "$state" ] && [ "$state" != Z ]; do
      read -r -t "$BUDGET_LOOK" -u "$nap" _
      left=$((JOBS - $(_budget_busy)))
      ((left > jobs)) || continue
      kill -TERM "$pid" 2>/dev/null
      wait "$pid"
      printf 'budget_build: %s: %d compile jobs from %(%s)T (the runs beside it ended)\n' "$dir" "$left" -1
      jobs=$left
      continue 2
    done
    wait "$pid"
    state=$?
    exec {nap}<&-
    return "$state"
  done
}
