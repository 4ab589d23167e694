# Sourced: one build's ctest run as test.sh runs it, and its totals.
#   ctest_run BUILD_FOLDER JOBS [CTEST_ARGS...]   its tests, the log in BUILD_FOLDER-ctest.log, the counts
#                                                 ("passed failed seconds start") in BUILD_FOLDER.counts
#   count CTEST_LOG RESULTS_DIR                   adds the test cases of one ctest run to $passed/$failed
# JOBS (the run's cores) sets the time factor (scripts/time-factor.sh), T0 (date +%s as the run began)
# the counts' start; both have defaults.
source "$(dirname "${BASH_SOURCE[0]}")/time-factor.sh"

# gtest_results BUILD_FOLDER: the results file of each program registered with one (--gtest_output), as
# ctest lists them; tests without (the fuzz replays, the scripts) are not in it.
gtest_results() {
  ctest --test-dir "$1" --show-only=json-v1 2>/dev/null |
    grep -o '"--gtest_output=xml:[^"]*"' | sed -E 's/^"--gtest_output=xml:(.*)"$/\1/'
}

# ctest_failed <OUTPUT: how many tests a ctest run failed, from its last totals line; 1 without one
# (ctest did not get through its run).
ctest_failed() {
  local f
  f=$(grep -E '[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' | tail -1 |
      sed -nE 's/.* ([0-9]+) tests? failed out of.*/\1/p')
  echo "${f:-1}"
}

count() {   # count CTEST_LOG RESULTS_DIR: adds the test cases of one ctest run to the totals
  local dir=${2%/test-results} cases=0 bad=0 missing=0 f want name scale out x t n fl dis err skipped
  # The run's own failures, read before the reruns below add their output to the same log; and its
  # entries that ran nothing on this machine (their SKIP_RETURN_CODE: ctest lists each as "(Skipped)"),
  # which are said and counted apart, neither passed nor failed.
  f=$(ctest_failed <"$1")
  skipped=$(grep -cE '^[[:space:]]+[0-9]+ - .+ \(Skipped\)$' "$1")
  # A program that ctest called passed but that wrote no results died without a failing exit code:
  # under Wine that is the X11 driver giving up on an X error (seen once in many runs, with parallel
  # GUI programs on one display), or a crash whose dump Wine wrote as the program's output. It runs
  # once more on its own; the rerun is reported, a rerun that fails is a failure whatever its results
  # say, and a program that again writes nothing stays a failure below.
  while read -r want; do
    [ -f "$2/${want##*/}" ] && continue
    name=${want##*/}; name=${name%.xml}
    grep -qE "Test +#[0-9]+: $name \.+ +Passed" "$1" || continue
    echo "count: $name ended without writing results although ctest called it passed: running it again alone"
    scale=$(morvane_time_factor "${JOBS:-}")
    # (its own record of the rerun beside the run's: the summary quotes the run that failed)
    out=$(MORVANE_TIMEOUT_SCALE=$scale ctest --test-dir "$dir" -R "^$name\$" --output-on-failure \
            --timeout $((600 * scale)) --output-junit "$dir/ctest-rerun-$name.xml" 2>&1)
    tail -n 30 <<<"$out"
    f=$((f + $(ctest_failed <<<"$out")))
    [ -f "$2/${want##*/}" ] && echo "count: RERUN $name (its first run wrote no results)"
  done < <(gtest_results "$dir")
  for x in "$2"/*.xml; do
    [ -f "$x" ] || continue
    t=$(grep -o -m1 '<testsuites tests="[0-9]*" failures="[0-9]*" disabled="[0-9]*" errors="[0-9]*"' "$x" |
        sed -E 's/.*tests="([0-9]+)" failures="([0-9]+)" disabled="([0-9]+)" errors="([0-9]+)"/\1 \2 \3 \4/')
    [ -n "$t" ] || continue
    read -r n fl dis err <<<"$t"
    cases=$((cases + n - dis)); bad=$((bad + fl + err))
  done
  # Every program registered with a gtest XML output must have written it: one that died without
  # (ctest may still call it passed) is a failure.
  while read -r want; do
    [ -f "$2/${want##*/}" ] && continue
    echo "count: no test results from ${want##*/}: the program ended without writing them"
    missing=$((missing + 1))
  done < <(gtest_results "$dir")
  # A failed program may have left no results: count it as one failure at least. Failures that are no
  # test case (a missing or broken program) are not taken off the cases that passed.
  if [ "$f" -gt "$((bad + missing))" ]; then missing=$((f - bad)); fi
  passed=$((passed + cases - bad)); failed=$((failed + bad + missing))
  ((skipped == 0)) ||
    echo "count: $skipped skipped, neither passed nor failed (they run nothing on this machine: ctest's list above names them)"
}

ctest_run() {   # ctest_run BUILD_FOLDER JOBS [CTEST_ARGS...]: its tests, the log in BUILD_FOLDER-ctest.log, the counts in BUILD_FOLDER.counts
  local t=$(date +%s) dir=$1 jobs=$2 scale
  shift 2
  rm -rf "$dir/test-results" "$dir/ctest-junit.xml" "$dir"/ctest-rerun-*.xml
  passed=0; failed=0
  # The factor for every time limit, taken as this build's tests start (scripts/time-factor.sh); ctest
  # scales the limits with it (cmake/test-limits.cmake) and the tests take it as their floor.
  scale=$(morvane_time_factor "${JOBS:-}")
  echo "time limits x$scale (load $(cut -d' ' -f1 /proc/loadavg) on $(getconf _NPROCESSORS_ONLN) cores)" >"$dir-ctest.log"
  # ctest-junit.xml lands in the build folder (ctest takes the path from there); a failed program's
  # output is kept at both ends, since the summary at the end shows its last lines.
  MORVANE_TIMEOUT_SCALE=$scale ctest --test-dir "$dir" -j"$jobs" --output-on-failure --timeout $((600 * scale)) \
    --test-output-truncation middle --output-junit ctest-junit.xml "$@" >>"$dir-ctest.log" 2>&1
  count "$dir-ctest.log" "$dir/test-results" >>"$dir-ctest.log" 2>&1
  echo "$passed $failed $(( $(date +%s) - t )) $((t - ${T0:-$t}))" >"$dir.counts"
}
