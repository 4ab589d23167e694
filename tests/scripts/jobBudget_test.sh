#!/usr/bin/env bash
# scripts/job-budget.sh, how test.sh shares out the run's cores: the builds' order where the i686 tests
# run, where they run under emulation and where they cannot (there the x86_64 build first, no test run
# waits behind the i686 build, and the builds no test run waits for come last); the ctest jobs of each
# Windows test run (all of them where it is the only one, half where both builds' tests run); a
# Windows test run counts one core for every two of its ctest jobs (rounded up) while it runs, another
# run (the native tests, the fuzzing) the cores it was started with, and nothing once it has ended
# (gone, or a zombie not yet waited for) nor once its number is another process's (a later start time);
# budget_left waits while no job is free and returns as the run that holds them ends; a build
# (budget_build) is started again with the cores a run beside it freed as it ended, keeps its jobs
# while the run goes on, and ends with ninja's status. The runs are stand-ins (sleep, a python3 fork),
# and so is ninja. Writes Google Test style results to $1 when given.
set -uo pipefail
cd "$(dirname "$0")/../.."
results=${1:-}
source tests/scripts/testLib.sh
work_folder_open "$results"   # (its EXIT trap ends what a failed case left running)
source scripts/job-budget.sh

# ---- The builds' order (each row: NAME RUN_I686 EMULATED ORDER)

while read -r name run_i686 emulated want; do
  budget_order "$run_i686" "$emulated"
  got="${BUDGET_ORDER[*]}"
  [ "$got" = "$want" ]
  verdict "TheOrder$name" $((! $?)) "budget_order $run_i686 $emulated: $got, not $want"
done <<'ROWS'
Where32BitProgramsRunHasTheI686BuildFirstOfTheWindowsOnes 1 0 native win32 win64 native-tests fuzz bench
WhereTheyRunUnderEmulationHasTheX8664BuildFirstAndTheBuildsNoTestWaitsForLast 0 1 win64 native native-tests/2 emulated-programs emulated fuzz win32 bench
WhereNoneRunHasTheX8664BuildFirstAndTheBuildsNoTestWaitsForLast 0 0 win64 native native-tests/2 fuzz win32 bench
ROWS

# ---- The ctest jobs of a Windows test run (each row: NAME JOBS RUN_I686 CTEST_JOBS)

while read -r name JOBS run_i686 want; do
  got=$(budget_wine_jobs "$run_i686")
  [ "$got" = "$want" ]
  verdict "TheWineJobs$name" $((! $?)) "budget_wine_jobs $run_i686 of $JOBS: $got, not $want"
done <<'ROWS'
WhereOnlyTheX8664TestsRunAreEveryJob 8 0 8
WhereBothBuildsTestsRunAreHalfEach 8 1 4
WhereBothRunOnAnOddCountAreTheLowerHalf 5 1 2
ROWS

# ---- What the runs in the background count for

# budget_now: "LEFT|BESIDE" as test.sh would see them now (budget_left bounded: it waits while none is free)
budget_now() {
  local left
  left=$(timeout "$((5 * scale))" bash -c "$(declare -f budget_left _budget_busy _budget_stat); $(declare -p JOBS _budget_runs)
    budget_left")
  echo "${left:-none free}|$(budget_beside)"
}
# forget_runs: the record of runs started emptied, for the next case
forget_runs() { _budget_runs=(); }
JOBS=8

sleep 600 </dev/null & run=$!
forget_runs; budget_run_start "$run" "$(budget_wine_cores 8)"
got=$(budget_now)
[ "$got" = "4| (beside the test runs, counted as 4 of 8 cores)" ]
verdict ARunOf8CtestJobsCountsAs4Cores $((! $?)) "8 cores beside it: $got"

sleep 600 </dev/null & odd=$!
budget_run_start "$odd" "$(budget_wine_cores 3)"
got=$(budget_now)
[ "$got" = "2| (beside the test runs, counted as 6 of 8 cores)" ]
verdict ASecondRunOf3CtestJobsCountsAs2More $((! $?)) "8 cores beside both: $got"

sleep 600 </dev/null & native=$!
forget_runs; budget_run_start "$run" "$(budget_wine_cores 4)"; budget_run_start "$native" 3
got=$(budget_now)
[ "$got" = "3| (beside the test runs, counted as 5 of 8 cores)" ]
verdict ANativeRunCountsTheCoresItWasStartedWith $((! $?)) "8 cores beside 4 Windows jobs and 3 native ones: $got"

kill "$run" "$odd" "$native"; wait "$run" "$odd" "$native"
got=$(budget_now)
[ "$got" = "8|" ]
verdict RunsThatEndedCountForNothing $((! $?)) "8 cores beside them: $got"

# A run that has ended but is not waited for yet (its parent, a python3 that forked it, sleeps on).
python3 -c '
import os, time
child = os.fork()
if child == 0:
    os._exit(0)
print(child, flush=True)
time.sleep(600)' </dev/null >"$work/child" &
parent=$!
waits_while "$parent" 10 test -s "$work/child"
read -r zombie <"$work/child"
a_zombie() { state=$(_budget_stat "$zombie"); [ "${state%% *}" = Z ]; }
waits_for 5 a_zombie
forget_runs; budget_run_start "$zombie" 4
got=$(budget_now)
[ "${state%% *}" = Z ] && [ "$got" = "8|" ]
verdict ARunThatEndedUnwaitedCountsForNothing $((! $?)) "process $zombie in state '${state%% *}', 8 cores beside it: $got"
kill "$parent"; wait "$parent"

# A run's record whose number is now another process's: that process started later than the run.
sleep 600 </dev/null & other=$!
started=$(proc_started "$other")
forget_runs; _budget_runs=("$other $((started - 1)) 4")
got=$(budget_now)
[ "$got" = "8|" ]
verdict ARunsNumberTakenByAnotherProcessCountsForNothing $((! $?)) "process $other started at $started, the run at $((started - 1)): $got"
kill "$other"; wait "$other"

# budget_left waits while none is free, and returns once the run that holds them has ended (the test
# ends it once budget_left has waited a second, times the factor, without a word).
JOBS=4
sleep 600 </dev/null & run=$!
forget_runs; budget_run_start "$run" 4
budget_left >"$work/left" &
waiting=$!
nap "$scale"
early=$(cat "$work/left")
kill "$run"; wait "$run"
waits_while "$waiting" 10 test -s "$work/left"
got=$(cat "$work/left")
[ -z "$early" ] && [ "$got" = 4 ]
verdict NoJobFreeWaitsForTheRunToEnd $((! $?)) \
  "4 cores, a run counted as 4: budget_left said '$early' while it ran, '$got' once it had ended"
kill "$waiting" 2>/dev/null; wait "$waiting"

# ---- A build grows into the cores the runs beside it free (budget_build over a stand-in ninja that
# notes each start with its jobs and whether a TERM stopped it, and ends, with the status in
# $work/status, once $work/finish is there)

mkdir -p "$work/bin"
cat >"$work/bin/ninja" <<'END'
#!/usr/bin/env bash
jobs=
while (($#)); do [ "$1" = -j ] && jobs=$2; shift; done
echo "start $jobs $$" >>"$STANDIN/starts"
trap 'echo "stopped $$" >>"$STANDIN/starts"; exit 2' TERM
exec {pause}<> <(:)
until [ -e "$STANDIN/finish" ]; do read -r -t 0.05 -u "$pause" _; done
exit "$(cat "$STANDIN/status" 2>/dev/null || echo 0)"
END
chmod +x "$work/bin/ninja"
export STANDIN=$work
BUDGET_LOOK=0.1
starts() { sed -E 's/ [0-9]+$//' "$work/starts" 2>/dev/null | tr '\n' ','; }
# build_beside CORES STATUS: budget_build 4 beside a run counted CORES (in $run), the stand-in ending
# with STATUS; $build the build, its status in $work/built once it has ended
build_beside() {
  rm -f "$work/starts" "$work/finish" "$work/built"
  echo "$2" >"$work/status"
  sleep 600 </dev/null & run=$!
  forget_runs; budget_run_start "$run" "$1"
  { PATH=$work/bin:$PATH budget_build 4 "$work/folder" a-target >"$work/build.out"; echo $? >"$work/built"; } &
  build=$!
}
JOBS=8

# The run ends while the build goes on: the build is stopped and goes on with every job; no stand-in
# is left running; the build's line says so.
build_beside 4 0
waits_for 10 test -s "$work/starts"
nap "$scale"   # (ten looks and more with the run still going)
early=$(starts)
kill "$run"; wait "$run"
waits_while "$build" 10 grep -q "^start 8 " "$work/starts"
: >"$work/finish"
waits_while "$build" 10 test -s "$work/built"
got="$(starts)|$(cat "$work/built" 2>/dev/null)"
[ "$early" = "start 4," ] && [ "$got" = "start 4,stopped,start 8,|0" ] &&
  grep -q "^budget_build: $work/folder: 8 compile jobs from [0-9]* (the runs beside it ended)$" "$work/build.out"
verdict ABuildGoesOnWithTheCoresARunBesideItFreed $((! $?)) \
  "while the run went on: '$early'; in all, and its status: '$got'; its lines: $(cat "$work/build.out")"

# A run that goes on leaves the build its jobs (as many as were free: no restart), and the build's
# status is ninja's.
build_beside 4 1
waits_for 10 test -s "$work/starts"
nap "$scale"
: >"$work/finish"
waits_while "$build" 10 test -s "$work/built"
got="$(starts)|$(cat "$work/built" 2>/dev/null)"
[ "$got" = "start 4,|1" ]
verdict ABuildBesideARunThatGoesOnKeepsItsJobsAndItsStatus $((! $?)) "its starts and status: '$got'"
kill "$run"; wait "$run"

write_results "$results" jobBudget JobBudget
