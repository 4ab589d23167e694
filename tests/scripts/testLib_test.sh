#!/usr/bin/env bash
# The shell tests' library (tests/scripts/testLib.sh), natively: a failure message with quotes, angle
# brackets, ampersands and line breaks reads back from the results file as it was said; a test with no
# case writes a results file that reads as none; a bad MORVANE_TIMEOUT_SCALE ends a test that sources
# the library with its one line and status 2, and a good one is the floor of the factor; the start
# time of a process whose name holds spaces and parentheses is read so that the process is ended by
# its record, and only by it; a wait while a process runs ends with that process. Writes Google Test
# style results to $1 when given.
set -uo pipefail
cd "$(dirname "$0")/../.."
source tests/scripts/testLib.sh
work=$(cd "${2:-build}" && pwd)/testlib-test
rm -rf "$work"; mkdir -p "$work"
held=
finish() { [ -z "$held" ] || end_recorded "$held"; rm -rf "$work"; }
trap finish EXIT

# in_library SCRIPT: SCRIPT run by a test that sources the library, in a shell of its own; its output
# and error output, then its status
in_library() { bash -c "source tests/scripts/testLib.sh; $1" 2>&1; echo "status $?"; }
# message_of FILE: the suite's counts and each case's failure message as the XML reads back
message_of() {
  python3 -c '
import sys, xml.dom.minidom as m
d = m.parse(sys.argv[1]); top = d.documentElement
print(top.getAttribute("tests"), top.getAttribute("failures"), len(d.getElementsByTagName("testcase")))
for f in d.getElementsByTagName("failure"): print(repr(f.getAttribute("message")))' "$1" 2>&1
}

said=$'a "quoted" <tag> & more\nsecond line\ttab'
out=$(in_library "verdict Passes 1 ''; verdict Fails 0 $(printf %q "$said"); write_results $work/one.xml Suite Klass")
got=$(message_of "$work/one.xml")
[ "$got" = "2 1 2"$'\n'"$(python3 -c 'import sys; print(repr(sys.argv[1]))' "$said")" ] && [[ $out == *"status 1" ]]
verdict AFailureMessageReadsBackAsItWasSaid $((! $?)) "read back: $got; the test said: $out"
out=$(in_library "write_results $work/none.xml Suite Klass")
got=$(message_of "$work/none.xml")
[ "$got" = "0 0 0" ] && [[ $out == *"status 0" ]]
verdict NoCaseReadsAsNone $((! $?)) "read back: $got; the test said: $out"

for bad in 100 0 x 1.5; do
  out=$(MORVANE_TIMEOUT_SCALE=$bad in_library 'echo "went on"')
  [ "$out" = "MORVANE_TIMEOUT_SCALE: a whole number from 1 to 99 (not '$bad')"$'\n'"status 2" ]
  verdict "ABadFactor${bad/./_}EndsTheTestWithItsLine" $((! $?)) "the test said: $out"
done
out=$(MORVANE_TIMEOUT_SCALE=97 in_library 'echo "scale $scale"; ticks 2')
[ "$out" = $'scale 97\n1940\nstatus 0' ]   # (no machine is loaded so that its own factor is higher)
verdict AGoodFactorIsTheFloor $((! $?)) "the test said: $out"

# A process named "a) b (c" (a copy of sleep), held until the test ends it.
cp /bin/sleep "$work/a) b (c"
"$work/a) b (c" 600 </dev/null &
held="$! $(proc_started $!)"
disown $!
! end_recorded "${held% *} $((${held#* } + 1))" && proc_alive "$held"
verdict AProcessIsNotEndedByAnotherStartTime $((! $?)) "record '$held' ($(cat "/proc/${held% *}/stat" 2>/dev/null))"
end_recorded "$held"
for i in $(seq "$(ticks 5)"); do proc_alive "$held" || break; nap 0.1; done
! proc_alive "$held"
verdict AProcessWithParenthesesInItsNameIsEndedByItsRecord $((! $?)) "record '$held' ($(cat "/proc/${held% *}/stat" 2>/dev/null))"

# waits_while over a process that ends 1 s from now: a wait for what never comes ends with it (not at
# its 20 s); one for what it does just before it ends, or what comes while it runs, succeeds.
# wait_case NAME WANT SCRIPT COMMAND...: SCRIPT (sh) the process; the wait's verdict WANT (0: succeeds)
wait_case() {
  local name=$1 want=$2 pid t0 got s
  rm -f "$work/made"
  sh -c "$3" </dev/null &
  pid=$!
  t0=${EPOCHREALTIME/./}
  waits_while "$pid" 20 "${@:4}"; got=$?
  s=$(((${EPOCHREALTIME/./} - t0) / 1000000))
  kill "$pid" 2>/dev/null; wait "$pid"
  [ "$got" = "$want" ] && ((s < 10))
  verdict "$name" $((! $?)) "status $got after $s s"
}
wait_case AWaitWhileAProcessRunsEndsWithIt 1 'sleep 1' test -e "$work/made"
wait_case AWaitWhileAProcessRunsSeesWhatItDidLast 0 "sleep 1; : >'$work/made'" test -e "$work/made"
wait_case AWaitWhileAProcessRunsSeesWhatComesMeanwhile 0 "sleep 0.3; : >'$work/made'; exec sleep 600" test -e "$work/made"

write_results "${1:-}" testLib TestLib
