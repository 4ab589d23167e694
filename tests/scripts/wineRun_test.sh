#!/usr/bin/env bash
# scripts/wine-run.sh.in, natively, its `wine` a stand-in on PATH that writes what it is and starts a
# child of its own:
# - the program runs in a session of its own (the session and process group its own number), so that
#   a kernel that shares the processor out by session gives each test program of a run its own part;
# - it reads the caller's standard input, and its status is wine-run.sh's;
# - TERM, INT or HUP to wine-run.sh ends the program and its child at once (the stand-in ignores INT, as
#   a program started in the background does), and wine-run.sh ends with 143, 130 or 129.
#   wineRun_test.sh RESULTS
set -uo pipefail
cd "$(dirname "$0")/../.."
SRC_DIR=$PWD
source tests/scripts/testLib.sh
work_folder_open "$1"
mkdir -p "$work/build" "$work/bin"
sed "s|@CMAKE_BINARY_DIR@|$work/build|g; s|@CMAKE_SOURCE_DIR@|$SRC_DIR|g" scripts/wine-run.sh.in >"$work/wine-run.sh"
# The stand-in (wine PROGRAM WHAT): "PID SID PGID CHILD LINE" into its file (LINE: what it read), a
# child (sleep) started; then held until its child ends (WHAT: hold), or it ends with status WHAT.
cat >"$work/bin/wine" <<'EOF'
#!/bin/bash
trap '' INT
read -r line
read -r _ _ _ _ pgid sid _ </proc/$$/stat
sleep 600 &
echo "$$ $sid $pgid $! $line" >"$STAND_IN_FILE.tmp" && mv "$STAND_IN_FILE.tmp" "$STAND_IN_FILE"
[ "$2" = hold ] || { kill $!; exit "$2"; }
wait
EOF
chmod +x "$work/bin/wine"
# wine_run FILE WHAT: wine-run.sh in the background with the stand-in, "line" on its standard input,
# INT not ignored (as a shell leaves it for what it starts in the background); its number in $run
wine_run() {
  rm -f "$1"
  echo line | env --default-signal=INT -u CTEST_RESOURCE_GROUP_0_DESKTOP -u MORVANE_DESKTOP MORVANE_RUNS_32BIT=1 \
    PATH="$work/bin:$PATH" STAND_IN_FILE="$1" bash "$work/wine-run.sh" Program.exe "$2" >/dev/null 2>&1 &
  run=$!
  record_started wine-run $run
  run_recorded=$recorded
}
# run_over: wine-run.sh has ended (a zombie not yet waited for counts as ended)
run_over() { ! proc_alive "$run_recorded"; }

wine_run "$work/status" 3
wait "$run"; status=$?
read -r pid sid pgid _ line <"$work/status" 2>/dev/null
verdict TheProgramRunsInASessionOfItsOwn "$([ "${sid:-}" = "${pid:-x}" ] && [ "${pgid:-}" = "$pid" ] &&
  [ "$sid" != "$(ps -o sid= -p $$ | tr -d ' ')" ] && echo 1 || echo 0)" \
  "the program $pid: session ${sid:-none}, process group ${pgid:-none}; the test's session $(ps -o sid= -p $$)"
verdict TheProgramReadsTheCallersInputAndItsStatusIsWineRuns "$([ "${line:-}" = line ] && [ "$status" = 3 ] &&
  echo 1 || echo 0)" "read '${line:-}', status $status (want 'line', 3)"

for case in TERM:143 INT:130 HUP:129; do
  signal=${case%:*}; want=${case#*:}
  wine_run "$work/held-$signal" hold
  waits_for 30 test -s "$work/held-$signal"
  read -r pid _ _ child _ <"$work/held-$signal" 2>/dev/null
  kill "-$signal" "$run"
  waits_for 10 run_over || end_recorded "$run_recorded"   # (a wine-run.sh that waits on is failed, not waited for)
  wait "$run"; status=$?
  waits_for 10 has_ended "${pid:-x}"
  waits_for 10 has_ended "${child:-x}"
  left=$(for p in "${pid:-}" "${child:-}"; do [ -n "$p" ] && ! has_ended "$p" && echo -n "$p "; done)
  verdict "A${signal}ToWineRunEndsTheProgramAndWhatItStarted" \
    "$([ -n "${pid:-}" ] && [ -z "$left" ] && [ "$status" = "$want" ] && echo 1 || echo 0)" \
    "status $status (want $want); the program ${pid:-never seen}; still running: ${left:-none}"
done
write_results "$1" wine_run WineRun
