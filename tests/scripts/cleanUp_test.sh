#!/usr/bin/env bash
# What the shell tests end when they clean up, and what a test killed at its time limit leaves:
# - strangers: a run folder of runStop_test.sh whose records (run.state as run.sh's supervisor writes
#   it, test.started as the test does) name processes that are not its run's (a python3 in a process
#   group of its own and a process called Xvfb that this test started, their numbers with other start
#   times; one started before the folder's test, though its environment names the folder; one whose
#   command line names the folder): the sweep (runStop_test.sh --sweep BUILD) leaves them alone; named
#   with their true start times (the first two kinds) and started after the folder's test (the third),
#   it ends them.
# - killed cases: an entry of runStop_test.sh, in a copy of the tree whose run.sh is a stand-in shaped
#   as it is (its supervisor in a session of its own starts a virtual display, a sound sink and the
#   Wine server of its folder, and writes no run.state, as in a run's first moments), killed outright
#   1 to 3 s after it started or once its run's processes all run: the test alone (KILL), or as ctest
#   ends a test at its limit (the test and every process below it). After the sweep, or the entry's
#   next run, none of its processes is left, nor in /tmp the socket of its display or its Wine
#   server's folder.
# - a Windows program killed at its time limit leaves no file of scripts/wine-run.sh.in's, and a script
#   killed while scripts/start-xvfb.sh waits for its display leaves none of that script's;
# - a shell or Python suite killed at its time limit leaves nothing in TMPDIR (its temporary folders are
#   in its work folder in the build folder).
#   cleanUp_test.sh RESULTS BUILD     (BUILD: the native build folder; the test works in BUILD/cleanup-test)
set -uo pipefail
cd "$(dirname "$0")/../.."
SRC_DIR=$PWD
results=$1
source tests/scripts/testLib.sh
source scripts/machine-32bit.sh
morvane_32bit_decide
work=$(cd "$2" && pwd)/cleanup-test
end_leftovers "$work"   # (an earlier run that was killed)
rm -rf "$work"; mkdir -p "$work/bin"
records_open "$work"
finish() {
  [ -z "${hold_fd:-}" ] || exec {hold_fd}>&-
  end_all "$(of_case "")" >/dev/null   # (what a case that failed left)
  end_leftovers "$work" >/dev/null
  rm -rf "$work"
}
trap finish EXIT
cp /bin/sleep "$work/bin/Xvfb"   # a process called Xvfb (ended by TERM, as the display server is)

# stranger KIND [DIR]: a process of this test's own, in a session (and process group) of its own, that
# no run started: a python3 (KIND python3), one whose environment names DIR as its test's run folder
# (env), one whose command line names DIR (cmdline), or a process called Xvfb (Xvfb); held until the
# test ends it (600 s at most). Its "PID START" in $recorded.
stranger() {
  case $1 in
    python3) setsid python3 -c 'import time; time.sleep(600)' </dev/null & ;;
    env) MORVANE_TEST_RUN=$2 setsid python3 -c 'import time; time.sleep(600)' </dev/null & ;;
    cmdline) setsid python3 -c 'import time; time.sleep(600)' "$2/" </dev/null & ;;
    Xvfb) setsid "$work/bin/Xvfb" 600 </dev/null & ;;
  esac
  record_started stranger $!
  disown $!
}
true & wait $!; ended="$! 1"   # (a test that has ended: its folder is swept)

# ---- Strangers named in a run folder's records

sweep() { bash tests/scripts/runStop_test.sh --sweep "$1" >"$work/sweep.log" 2>&1; }
# Each row: NAME, what the stranger is, the file that names it and how.
strangers=$(cat <<'EOF'
ASupervisorOfRunState python3 run.state supervisor
AVirtualDisplayOfRunState Xvfb run.state xvfb
ARunShJobOfTheTestsRecords python3 test.started job
ADisplayOfTheTestsRecords Xvfb test.started xvfb
AProcessWhoseEnvironmentNamesTheFolder env - -
AProcessWhoseCommandLineNamesTheFolder cmdline - -
EOF
)
build=$work/strangers
declare -A pid_of=()
while read -r name kind _; do
  stranger "$kind" "$build/run-tests/$name"
  pid_of[$name]=$recorded
done <<<"$strangers"
# plant ROUND: each row's run folder, its records naming its stranger with another start time (other)
# or its own (own); the folder's test (ended) started after the stranger (other) or with it (own).
plant() {
  local name kind file key pid start dir shift
  while read -r name kind file key; do
    dir=$build/run-tests/$name
    mkdir -p "$dir"
    read -r pid start <<<"${pid_of[$name]}"
    shift=0; [ "$1" = other ] && shift=1
    echo "test $ended" >"$dir/test.started"
    [ "$kind" = env ] && echo "test ${ended% *} $((start + shift))" >"$dir/test.started"
    [ "$file" = - ] || echo "$key $pid $((start + shift))" >>"$dir/$file"
  done <<<"$strangers"
}
plant other
sweep "$build"
while read -r name kind _; do
  proc_alive "${pid_of[$name]}"
  verdict "TheSweepLeavesAloneAStrangerAs$name" $((! $?)) "process ${pid_of[$name]% *} ($kind) was ended: $(tail -3 "$work/sweep.log")"
done <<<"$strangers"
plant own
sweep "$build"
while read -r name kind _; do
  if [ "$kind" = cmdline ]; then
    proc_alive "${pid_of[$name]}"
    verdict "TheSweepStillLeavesAloneAStrangerAs$name" $((! $?)) "process ${pid_of[$name]% *} was ended"
  else
    ! proc_alive "${pid_of[$name]}"
    verdict "TheSweepEndsTheRunsOwnProcessAs$name" $((! $?)) "process ${pid_of[$name]% *} ($kind) still runs: $(tail -3 "$work/sweep.log")"
  fi
done <<<"$strangers"
# A folder whose test still runs is left to it.
dir=$build/run-tests/ItsTestRuns
mkdir -p "$dir"
stranger python3; test_stand_in=$recorded
stranger python3; its_job=$recorded
{ echo "test $test_stand_in"; echo "job $its_job"; } >"$dir/test.started"
sweep "$build"
proc_alive "$its_job" && [ -d "$dir" ]
verdict TheSweepLeavesAFolderWhoseTestStillRuns $((! $?)) "its job or folder was removed: $(tail -3 "$work/sweep.log")"

# ---- Cases killed in their first seconds

# The tree as runStop_test.sh needs it, its run.sh a stand-in (copied anew for each case, so that the
# scripts are this tree's as they are now).
tree=$work/tree
run_build=$(morvane_run_build)
copy_tree() {
  rm -rf "$tree"
  mkdir -p "$tree/tests/scripts" "$tree/scripts" "$tree/build/$run_build"
  cp tests/scripts/runStop_test.sh tests/scripts/runStopLib.sh tests/scripts/runStop*_cases.sh tests/scripts/testLib.sh \
    "$tree/tests/scripts/"
  cp scripts/time-factor.sh scripts/machine-32bit.sh scripts/start-xvfb.sh "$tree/scripts/"
  cat >"$tree/run.sh" <<'EOF'
#!/usr/bin/env bash
# A stand-in for run.sh, shaped as it is: its supervisor runs in a session of its own and starts a
# virtual display (a process called Xvfb) and a sound sink (its command line naming the run's audio
# folder) in sessions of theirs, and the Wine server of the run's folder (where Wine is installed);
# no command line names the run folder, and nothing is written into run.state. Each is held until it
# is ended (600 s at most); stand-in.up says that all run.
setsid python3 -c '
import os, shutil, subprocess, time
run = os.environ["MORVANE_RUN_DIR"]
subprocess.Popen([os.environ["CLEANUP_XVFB"], "600"], start_new_session=True)
subprocess.Popen(["python3", "-c", "import time; time.sleep(600)", run + "/audio"], start_new_session=True)
if shutil.which("wineserver"):
    os.makedirs(run + "/wineprefix", exist_ok=True)
    subprocess.run(["wineserver", "-p"], env=dict(os.environ, WINEPREFIX=run + "/wineprefix"))
open(run + "/stand-in.up", "w").close()
time.sleep(600)' </dev/null &
wait
EOF
  chmod +x "$tree/run.sh"
}
# of_case TAG: "PID START COMM" of each process of the case tagged TAG (its environment names it; no
# TAG: every case of this test's)
of_case() {
  local file pid start comm
  for file in $(grep -lsz${1:+x}F -e "CLEANUP_CASE=$work/$$/$1" /proc/[0-9]*/environ); do
    pid=${file#/proc/}; pid=${pid%/environ}
    start=$(proc_started "$pid") || continue
    read -r comm 2>/dev/null <"/proc/$pid/comm"
    echo "$pid $start ${comm:-?}"
  done
}
# displays_of ENTRY: the displays of the test's own that the entry's records name (":N" a line)
displays_of() { sed -n 's/^display //p' "$tree/build/$run_build/run-tests/$1/test.started" 2>/dev/null; }
# server_files_of ENTRY: the folder in /tmp of the Wine server of the entry's Wine folder, if it has one
server_files_of() {
  local prefix=$tree/build/$run_build/run-tests/$1/wineprefix name dev ino
  name=$(cat "$prefix/wineserver" 2>/dev/null) && read -r dev ino < <(stat -c '%D %i' "$prefix") &&
    echo "/tmp/$name/server-$dev-$(printf %x "$ino")"
}
# files_left DISPLAYS SERVER_FILES: of DISPLAYS, those whose socket in /tmp is left with no server
# holding it, or whose lock names a process that has ended; SERVER_FILES, when left
files_left() {
  local d n holder
  [ -z "$2" ] || [ ! -e "$2" ] || echo "$2"
  for d in $1; do
    n=${d#:}; holder=
    read -r holder 2>/dev/null <"/tmp/.X$n-lock"
    if { [ -S "/tmp/.X11-unix/X$n" ] && ! grep -qE " /tmp/\.X11-unix/X$n\$" /proc/net/unix; } ||
      { [ -n "$holder" ] && [ ! -e "/proc/$holder" ]; }; then echo "$d"; fi
  done
}
none_of_case() { [ -z "$(of_case "$1")" ]; }   # none_of_case TAG
# kill_tree PID: as ctest ends a test at its time limit: PID stopped, every process below it so ended,
# then PID killed
kill_tree() {
  local record child
  record="$1 $(proc_started "$1")" || return
  end_recorded "$record" STOP
  for child in $(pgrep -P "$1"); do kill_tree "$child"; done
  end_recorded "$record" KILL
}
# start_case TAG ENTRY: the entry, tagged TAG, in the background; its process in $case_pid
start_case() {
  env CLEANUP_CASE="$work/$$/$1" CLEANUP_XVFB="$work/bin/Xvfb" \
    bash "$tree/tests/scripts/runStop_test.sh" "$work/results-$1.xml" "$tree/build/$run_build" "$2" \
    >"$work/case-$1.log" 2>&1 </dev/null &
  case_pid=$!
}
# up ENTRY: waits (30 s at most) until the stand-in's processes all run in the case's own run: its
# folder's records are those of the case's test ($case_pid), so that a folder an earlier run left, its
# stand-in.up with it, counts only once the case has cleared it.
up() { waits_for 30 up_in_own_run "$tree/build/$run_build/run-tests/$1"; }
up_in_own_run() {   # up_in_own_run DIR
  local test_pid=
  read -r _ test_pid _ 2>/dev/null <"$1/test.started"
  [ "$test_pid" = "$case_pid" ] && [ -e "$1/stand-in.up" ]
}
# left_of TAG DISPLAYS SERVER_FILES: what of the case is left (its processes with their parents and
# command lines, the files in /tmp of its displays and its Wine server), in one line, once its
# processes have had 2 s to end (the test's own subshells end once they see run.sh gone)
left_of() {
  local procs files
  waits_for 2 none_of_case "$1"
  procs=$(of_case "$1" | while read -r pid _ comm; do
    echo "$comm ($pid, parent $(ps -o ppid= -p "$pid" | tr -d ' '): $(tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null | cut -c1-160))"
  done | paste -sd';')
  files=$(files_left "$2" "$3" | tr '\n' ' ')
  echo "${procs:+processes $procs}${procs:+${files:+; }}${files:+in /tmp: $files}"
}

# Each row: ENTRY, when it is killed (seconds after its start, or "up": once its run's processes all
# run), how (test: the test alone; tree: as ctest does), and what ends what it left (sweep, or next:
# the entry's next run).
killed=$(cat <<'EOF'
CtrlCBeforeMorvaneStartsStopsTheStart up test sweep
CtrlCBeforeMorvaneStartsStopsTheStart up tree sweep
CtrlCBeforeMorvaneStartsStopsTheStart 1 test sweep
CtrlCWhileWineSetsUpStopsTheStart 2 test next
CtrlCBeforeMorvaneStartsStopsTheStart 3 tree sweep
EOF
)
n=0
while read -r entry when how then; do
  n=$((n + 1)); tag=case$n
  name="AKilledCase${n}LeavesNothingAfterThe$( [ "$then" = sweep ] && echo Sweep || echo EntrysNextRun)"
  copy_tree
  start_case "$tag" "$entry"
  if [ "$when" = up ]; then up "$entry"; else sleep "$when"; fi
  displays=$(displays_of "$entry"); server_files=$(server_files_of "$entry")
  seen=$(of_case "$tag" | wc -l)
  if [ "$how" = tree ]; then kill_tree "$case_pid"; else kill -KILL "$case_pid"; fi
  wait "$case_pid" 2>/dev/null
  echo "($entry killed at $when s ($how): $seen of its processes ran, its own displays: ${displays:-none}," \
    "its Wine server's files: ${server_files:-none})"
  if [ "$then" = next ]; then
    start_case "$tag-next" "$entry"
    up "$entry"; ok=$?
    left=$(left_of "$tag" "$displays" "$server_files")
    [ "$ok" = 0 ] && [ -z "$left" ]
    verdict "$name" $((! $?)) "$([ "$ok" = 0 ] || echo "the next run's stand-in never ran; ")left of $seen: $left; $(tail -3 "$work/case-$tag-next.log")"
    displays=$(displays_of "$entry"); server_files=$(server_files_of "$entry")
    kill_tree "$case_pid"; wait "$case_pid" 2>/dev/null
    tag=$tag-next
  fi
  sweep "$tree/build/$run_build"
  left=$(left_of "$tag" "$displays" "$server_files")
  [ -z "$left" ] && [ ! -e "$tree/build/$run_build/run-tests" ]; ok=$((! $?))
  if [ "$then" = sweep ]; then
    verdict "$name" "$ok" "killed at $when s ($how), $seen of its processes seen; left: ${left:-its folder}; the sweep said: $(cat "$work/sweep.log")"
  elif [ -n "$left" ]; then
    echo "(the sweep after the next run left: $left)"
  fi
done <<<"$killed"

# ---- Files of a script killed at its time limit

# A Windows program held under scripts/wine-run.sh (its `wine` a stand-in) and killed as ctest does: no
# file left in TMPDIR or the build folder.
mkfifo "$work/hold"
exec {hold_fd}<>"$work/hold"   # (the stand-ins wait on it until the test ends)
mkdir -p "$work/wine-build" "$work/wine-bin"
sed "s|@CMAKE_BINARY_DIR@|$work/wine-build|g; s|@CMAKE_SOURCE_DIR@|$SRC_DIR|g" scripts/wine-run.sh.in >"$work/wine-run.sh"
printf '#!/bin/sh\necho $$ >"%s/held"\nread -r _ <"%s/hold"\n' "$work" "$work" >"$work/wine-bin/wine"
cp "$work/wine-bin/wine" "$work/wine-bin/Xvfb"
chmod +x "$work/wine-bin/"*
# held SCRIPT...: runs it until its stand-in holds, then kills it as ctest does; the files it left
held() {
  local pid
  rm -rf "$work/held" "$work/tmp"; mkdir "$work/tmp"
  env -u CTEST_RESOURCE_GROUP_0_DESKTOP -u MORVANE_DESKTOP -u MORVANE_AUDIO_IN -u MORVANE_AUDIO_OUT \
    -u MORVANE_ARTIFACTS MORVANE_RUNS_32BIT=1 TMPDIR="$work/tmp" PATH="$work/wine-bin:$PATH" "$@" \
    </dev/null >/dev/null 2>&1 &
  pid=$!
  waits_for 30 test -e "$work/held"
  kill_tree "$pid"; wait "$pid" 2>/dev/null
  find "$work/tmp" "$work/wine-build" -mindepth 1 ! -path '*/audio*' ! -path '*/artifacts*'
}
left=$(held bash "$work/wine-run.sh" Program.exe)
verdict AProgramKilledUnderWineRunLeavesNoFile $([ -z "$left" ] && echo 1 || echo 0) "left: $left"
left=$(held bash -c 'unset DISPLAY; source scripts/start-xvfb.sh')
verdict AScriptKilledAsItsDisplayStartsLeavesNoFile $([ -z "$left" ] && echo 1 || echo 0) "left: $left"

# ---- Temporary folders of a suite killed at its time limit

# temporary_made: the suite under way has made a temporary file or folder
temporary_made() {
  [ -n "$(find "$work/tmp" "$work/suites/test-work/suite" -mindepth 1 -maxdepth 1 ! -name audio \
    ! -name test.started 2>/dev/null)" ]
}
# killed_suite COMMAND...: the suite COMMAND RESULTS (its results in $work/suites/test-results/), killed as
# ctest does once it has made its first temporary file or folder (in TMPDIR, or in its work folder
# $work/suites/test-work/suite); what it left in TMPDIR
killed_suite() {
  local pid
  rm -rf "$work/tmp" "$work/suites"; mkdir "$work/tmp"
  TMPDIR="$work/tmp" "$@" "$work/suites/test-results/suite.xml" </dev/null >/dev/null 2>&1 &
  pid=$!
  waits_for 60 temporary_made
  kill_tree "$pid"; wait "$pid" 2>/dev/null
  find "$work/tmp" -mindepth 1 -maxdepth 1
}
while read -r name command; do
  # shellcheck disable=SC2086
  left=$(killed_suite $command)
  verdict "$name" "$([ -z "$left" ] && echo 1 || echo 0)" "left in TMPDIR: $left"
done <<LIST
AShellSuiteKilledLeavesNothingInTmp bash tests/scripts/testSummary_test.sh
AShellSuiteWithHelpersKilledLeavesNothingInTmp bash tests/scripts/runAudio_test.sh
APythonSuiteKilledLeavesNothingInTmp /usr/bin/python3 tests/scripts/closeProtocol_test.py
APythonSuiteKilledInItsSetUpLeavesNothingInTmp /usr/bin/python3 tests/scripts/runHandOver_test.py
LIST

write_results "$results" cleanUp CleanUp
