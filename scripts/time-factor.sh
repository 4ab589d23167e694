#!/usr/bin/env bash
# The factor for a test's time limit and its waits, from what the machine does now: its load per core,
# rounded up (1 on a quiet machine), twice that when the run has fewer than 4 cores, at most 99. A
# factor given in MORVANE_TIMEOUT_SCALE is the floor: a test takes the larger of the two as it starts,
# so a machine that became busy after test.sh took its factor still gets waits that fit.
#   source scripts/time-factor.sh; morvane_time_factor [JOBS]   (JOBS: the run's cores, nproc's count)
#   scripts/time-factor.sh [JOBS]                                prints it
# A MORVANE_TIMEOUT_SCALE that is no whole number from 1 to 99 is refused (status 2) in the one line
# ctest's limits (cmake/test-limits.cmake) say too; test.sh and run.sh refuse it so before they start
# anything. run.sh's supervisor and the Python suites work the
# same rule out themselves (scripts/runsup/timeFactor.py): tests/scripts/testLib_test.sh holds the two
# forms to one table of cases, and to the same figures read from the machine.
MORVANE_TIME_FACTOR_WORDS="MORVANE_TIMEOUT_SCALE: a whole number from 1 to 99"

# morvane_time_factor_valid: whether MORVANE_TIMEOUT_SCALE, when set, is one (says the line if not)
morvane_time_factor_valid() {
  [ -z "${MORVANE_TIMEOUT_SCALE:-}" ] || [[ $MORVANE_TIMEOUT_SCALE =~ ^[1-9][0-9]?$ ]] && return 0
  echo "$MORVANE_TIME_FACTOR_WORDS (not '$MORVANE_TIMEOUT_SCALE')" >&2
  return 2
}

morvane_time_factor() {
  morvane_time_factor_valid || return 2
  local load
  read -r load _ </proc/loadavg
  morvane_time_factor_of "$load" "$(getconf _NPROCESSORS_ONLN)" "${1:-$(nproc)}" "${MORVANE_TIMEOUT_SCALE:-1}"
}
# morvane_time_factor_of LOAD CORES JOBS FLOOR: the factor for a load average LOAD on CORES online cores,
# a run of JOBS cores and the floor FLOOR (the rule above, apart from where its figures come from)
morvane_time_factor_of() {
  awk -v load="$1" -v cores="$2" -v jobs="$3" -v floor="$4" 'BEGIN {
    s = load / cores; s = (s > int(s)) ? int(s) + 1 : int(s)
    if (s < 1) s = 1
    if (jobs < 4) s *= 2
    if (s < floor) s = floor
    print (s > 99) ? 99 : s }'
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  set -uo pipefail
  morvane_time_factor "$@"
fi
