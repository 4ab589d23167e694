#!/usr/bin/env bash
# The shell tests' library (tests/scripts/testLib.sh), natively: a failure message with quotes, angle
# brackets, ampersands and line breaks reads back from the results file as it was said; a test with no
# case writes a results file that reads as none; a bad MORVANE_TIMEOUT_SCALE ends a test that sources
# the library (or a Python suite) with its one line and status 2, and a good one is the floor of the
# factor; the start time of a process whose name holds spaces and parentheses is read so that the
# process is ended by its record, and only by it (judged once it runs under that name); a wait while a
# process runs ends with that process; the factor a load average gives (rounded up per core, twice with
# fewer than 4 cores, the floor, at most 99), in the shell's form and the supervisor's, which read the
# same cores; the tests' own display (scripts/start-xvfb.sh) takes every connection as its clients come
# and go; the files of a display an earlier run recorded by its number are left while another server
# holds that number, and removed once no server does; a display server and a Wine server, by the names
# they run under here, are ended with TERM first, any other process with KILL at once. Writes Google
# Test style results to $1 when given.
set -uo pipefail
cd "$(dirname "$0")/../.."
source tests/scripts/testLib.sh
work=$(cd "${2:-build}" && pwd)/testlib-test
rm -rf "$work"; mkdir -p "$work"
held=; shown=
finish() {
  [ -z "$held" ] || end_recorded "$held"
  [ -z "$shown" ] || end_recorded "$shown" TERM   # (a display ended with TERM removes its own files)
  rm -rf "$work"
}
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

# The Python suites' factor (tests/scripts/unittestResults.py, over the supervisor's form) refuses a bad
# one in the same line and takes a good one as its floor. (The Python here is the system's, as the
# suites' and the supervisor's: a version manager's python3 on PATH may take seconds to start.)
python_factor() {
  /usr/bin/python3 -c 'import sys; sys.path.insert(0, "tests/scripts"); from unittestResults import time_factor
print("scale", time_factor())' 2>&1
  echo "status $?"
}
for bad in 100 0 x 1.5; do
  out=$(MORVANE_TIMEOUT_SCALE=$bad in_library 'echo "went on"')
  python=$(MORVANE_TIMEOUT_SCALE=$bad python_factor)
  words="MORVANE_TIMEOUT_SCALE: a whole number from 1 to 99 (not '$bad')"$'\n'"status 2"
  [ "$out" = "$words" ] && [ "$python" = "$words" ]
  verdict "ABadFactor${bad/./_}EndsTheTestWithItsLine" $((! $?)) "the test said: $out; the Python suite said: $python"
done
out=$(MORVANE_TIMEOUT_SCALE=97 in_library 'echo "scale $scale"; ticks 2')
python=$(MORVANE_TIMEOUT_SCALE=97 python_factor)
# (no machine is loaded so that its own factor is higher)
[ "$out" = $'scale 97\n1940\nstatus 0' ] && [ "$python" = $'scale 97\nstatus 0' ]
verdict AGoodFactorIsTheFloor $((! $?)) "the test said: $out; the Python suite said: $python"

# The factor from a load average: the load per core rounded up, twice that with fewer than 4 cores,
# the floor, at most 99 (each row: NAME LOAD CORES JOBS FLOOR FACTOR), in both forms: the shell's and
# the one run.sh's supervisor and the Python suites work out themselves (scripts/runsup/timeFactor.py).
# The rows name their own floor: the factor this suite runs at is none of theirs.
rows='AQuietMachineIs1 0.40 8 8 1 1
ALoadPerCoreRoundedUp 16.09 8 8 1 3
AWholeLoadPerCoreAsItIs 16.00 8 8 1 2
ALoadJustAboveAWholeOneRoundedUp 16.01 8 8 1 3
FewerThan4CoresTwice 16.09 8 2 1 6
FourCoresOnce 16.09 8 4 1 3
AQuietMachineWithFewerThan4CoresIs2 0.00 8 3 1 2
AFloorAboveTheLoad 16.09 8 8 12 12
AFloorAboveTwiceTheLoad 16.09 8 2 7 7
ALoadAboveTheFloor 96.10 8 8 12 13
ALoadOf99CoresOrMoreIs99 1000 8 8 1 99
TwiceALoadOf50CoresIs99 400 8 2 1 99
AFloorOf99Is99 1000 8 2 99 99'
mapfile -t supervisor < <(/usr/bin/python3 -c 'import sys; sys.path.insert(0, "scripts"); from runsup.timeFactor import factor_of
for row in sys.stdin:
    _, load, cores, jobs, floor, _ = row.split()
    print(factor_of(float(load), int(cores), int(jobs), int(floor)))' <<<"$rows" 2>&1)
i=0
while read -r name load cores jobs floor want; do
  got=$(morvane_time_factor_of "$load" "$cores" "$jobs" "$floor")
  [ "$got" = "$want" ] && [ "${supervisor[i]:-}" = "$want" ]
  verdict "TheFactorOf$name" $((! $?)) \
    "load $load on $cores cores, $jobs jobs, floor $floor: the shell's $got, the supervisor's ${supervisor[i]:-none}, not $want"
  i=$((i + 1))
done <<<"$rows"
# The figures both forms read from the machine: its online cores, and the run's cores as nproc counts
# them (its CPU affinity, the OpenMP variables), however the run is limited.
while read -r name limited; do
  shell=$($limited bash -c 'echo "$(getconf _NPROCESSORS_ONLN) $(nproc)"' 2>&1)
  python=$($limited /usr/bin/python3 -c 'import sys; sys.path.insert(0, "scripts"); from runsup import timeFactor
print(timeFactor.online_cores(), timeFactor.run_cores())' 2>&1)
  [ -n "$shell" ] && [ "$shell" = "$python" ]
  verdict "TheSupervisorReadsTheShellsCores$name" $((! $?)) \
    "${limited:-unlimited}: online and run cores $shell for the shell, $python for the supervisor"
done <<'ROWS'
AsTheyAre
OnOneCore taskset -c 0
WithOmpNumThreads env OMP_NUM_THREADS=3
WithOmpThreadLimit taskset -c 0-4 env OMP_THREAD_LIMIT=2
ROWS

# A process named "a) b (c" (a copy of sleep), held until the test ends it; its record is taken once it
# runs the copy (until its exec it is a copy of this shell, called bash).
cp /bin/sleep "$work/a) b (c"
"$work/a) b (c" 600 </dev/null &
named() { local comm=; read -r comm 2>/dev/null <"/proc/$1/comm"; [ "$comm" = "$2" ]; }   # named PID NAME
waits_for 5 named $! "a) b (c"
held="$! $(proc_started $!)"
disown $!
! end_recorded "${held% *} $((${held#* } + 1))" && proc_alive "$held"
verdict AProcessIsNotEndedByAnotherStartTime $((! $?)) "record '$held' ($(cat "/proc/${held% *}/stat" 2>/dev/null))"
end_recorded "$held"
waits_for 5 eval '! proc_alive "$held"'
verdict AProcessWithParenthesesInItsNameIsEndedByItsRecord $((! $?)) "record '$held' ($(cat "/proc/${held% *}/stat" 2>/dev/null))"

# end_all over a process of each name (a copy of bash that says which signal ended it): a display
# server and a Wine server get TERM first, so that they remove their sockets and locks; Debian's Wine
# server runs as wineserver64, for the 32-bit programs too.
while read -r case name want; do
  cp /bin/bash "$work/$name"
  rm -f "$work/ended"
  "$work/$name" -c 'trap "echo TERM >\"\$0\"; exit 0" TERM; while :; do sleep 0.05; done' "$work/ended" </dev/null &
  waits_for 5 named $! "$name"
  end_all "$! $(proc_started $!)" >/dev/null
  wait $! 2>/dev/null
  got=$(cat "$work/ended" 2>/dev/null || echo KILL)
  [ "$got" = "$want" ]
  verdict "$case" $((! $?)) "$name: ended with $got, not $want"
done <<'ROWS'
ADisplayServerIsGivenTermFirst Xvfb TERM
AWineServerIsGivenTermFirst wineserver TERM
DebiansWineServerIsGivenTermFirst wineserver64 TERM
AnyOtherProcessIsKilledAtOnce sleeper KILL
ROWS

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
# waits_for (no process): a wait for what never comes ends once its time, scaled, is over, not before.
t0=${EPOCHREALTIME/./}
waits_for 1 false; got=$?
took=$((${EPOCHREALTIME/./} - t0))
[ "$got" = 1 ] && ((took >= 1000000 * scale))
verdict AWaitForWhatNeverComesLastsItsWholeTime $((! $?)) "status $got after $took us (factor $scale)"

# A display an earlier run recorded by its name alone (":N", as a test's records hold its own display)
# whose number another program's server holds now: that server's socket and lock are left to it; once
# that server has ended outright (KILL leaves them), they are removed. (The server here is the test's
# own, out of the earlier run's records: to them it is another program's.)
unset DISPLAY
XVFB_SESSION=own source scripts/start-xvfb.sh
shown="$XVFB_PID $(proc_started "$XVFB_PID")"
n=${DISPLAY#:}
# Two clients open the display and close it again one after the other, leaving it without a client between
# them again and again, as the programs of a test and its looks at the display do: none is refused (an X
# server that resets as its last client leaves refuses a connection that comes meanwhile).
churn=$(/usr/bin/python3 tests/scripts/displayChurn.py "$DISPLAY" 5 2>&1)
verdict ATestsDisplayTakesEveryConnectionAsItsClientsComeAndGo $((! $?)) "display :$n: $churn"
files=("/tmp/.X11-unix/X$n" "/tmp/.X$n-lock")
# (Started with -displayfd, this Xvfb writes no lock; one started on :N does, naming itself in it. A lock
# an earlier server killed on this number left may be there still: it is made this server's.)
read -r holder 2>/dev/null <"${files[1]}"
[ "${holder:-}" = "$XVFB_PID" ] || printf '%10d\n' "$XVFB_PID" >"${files[1]}"
mkdir -p "$work/earlier"
echo "display :$n" >"$work/earlier/test.started"
said=$(end_leftovers "$work/earlier")
proc_alive "$shown" && [ -S "${files[0]}" ] && [ -f "${files[1]}" ]
verdict AnEarlierDisplayWhoseNumberAnotherServerHoldsIsLeftToIt $((! $?)) \
  "display :$n: server $(proc_alive "$shown" && echo runs || echo ended), $(ls -d "${files[@]}" 2>&1 | tr '\n' ' ')$said"
end_recorded "$shown" && wait "$XVFB_PID"
[ -S "${files[0]}" ] && [ -f "${files[1]}" ]
left_by_kill=$?
# (Another test's server may take the number once the files are cleared: its socket is one a live server
# listens on (the file system may give it the killed socket's inode number again), its lock names another
# process. Only the killed server's own files count.)
killed_socket=$(stat -c %i "${files[0]}" 2>/dev/null) killed_lock=$(cat "${files[1]}" 2>/dev/null)
end_leftovers "$work/earlier" >/dev/null
killed_files_left() {
  { [ "$(stat -c %i "${files[0]}" 2>/dev/null)" = "$killed_socket" ] &&
    ! grep -q " ${files[0]}\$" /proc/net/unix; } ||
    { [ -f "${files[1]}" ] && [ "$(cat "${files[1]}" 2>/dev/null)" = "$killed_lock" ]; }
}
((left_by_kill == 0)) && ! killed_files_left
verdict AnEarlierDisplayWhoseServerEndedOutrightIsCleared $((! $?)) \
  "display :$n: $( ((left_by_kill)) && echo "KILL left no files to clear" || ls -di "${files[@]}" 2>&1 | tr '\n' ' ')"

write_results "${1:-}" testLib TestLib
