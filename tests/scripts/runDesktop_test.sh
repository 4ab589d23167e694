#!/usr/bin/env bash
# run.sh while Wine's desktop comes up badly, a case an entry (its own limit and run folder):
# - ASlowDesktopStillLetsMorvaneStart: every desktop process (explorer.exe) of the run's Wine folder is
#   held for 15 s as it starts (slowDesktop.py), longer than the 10 s Wine waits for one it starts for a
#   program's first window: Morvane still starts and plays, no failed start is said, and Ctrl+C closes
#   it as its close box does.
# - ADesktopWithoutADisplayDriverIsMadeAnew: before run.sh's desktop holder runs (held as it starts),
#   another program of the run's Wine session, without a display, brings up the desktop: its desktop
#   process loads no display driver, and such a desktop takes no window from any program until the
#   session ends. That program says so as the desktop comes up (from what its desktop process recorded,
#   before it asks for a window). The holder says that it was made without the display (never Wine's
#   advice to check the X server: the display opens) and runs once more with a new Wine server; Morvane
#   starts and plays; a program of the new session without a display is refused a window by Wine without
#   an error code, and says why (it could not load the desktop's display driver, never "Success"); and
#   Ctrl+C closes Morvane.
# - ADesktopTheSessionBringsUpHasTheDisplay: on the virtual display, a program that Wine's session starts
#   with itself (the folder's RunServices lists explorer.exe /desktop, as Wine starts it for a service
#   that asks for the desktop) brings up the desktop before run.sh's desktop holder runs (held as it
#   starts). It runs on the display the session started with, so its desktop takes windows: nothing
#   runs once more, Morvane starts and plays, and Ctrl+C closes it.
# - ALostDisplayIsNamed, ALostVirtualDisplayIsNamed: the run's display (one of the test's own, or the
#   virtual one run.sh starts) is killed while its desktop process is held, and its number taken at once
#   (held by the test, or another display started there): run.sh ends with status 1, its last line
#   naming the display with Xlib's words (or the virtual display's status) and Wine's words on the
#   desktop, never "Success".
# - AVirtualDisplayLostWhileMorvanePlaysIsNamed: the virtual display is killed while Morvane plays:
#   Wine ends Morvane, and run.sh's last line names the display lost (its status) with Morvane's status
#   and what is lost, never "Success" nor a bare "failure of Wine or of Morvane".
#   runDesktop_test.sh --list               the cases: NAME LIMIT NEEDS (seconds on a quiet machine; each
#                                           needs "folder", as runStop_test.sh's entries say it)
#   runDesktop_test.sh RESULTS BUILD CASE   runs CASE; Google Test style results go to RESULTS
# Registered beside runStop_test.sh's entries: it copies the Wine folder their entry "Folder" sets up
# (BUILD/run-tests/Folder) as they do, and runs in the build run.sh starts on this machine only (in the
# other it ends as skipped, as theirs do).
# Waits scale with the load as it starts (MORVANE_TIMEOUT_SCALE, the factor of its limit, is their floor).
# What a case starts is recorded in its run folder (BUILD/run-tests/CASE), where the sweep of
# runStop_test.sh finds it should the test be killed.
set -uo pipefail
cd "$(dirname "$0")/../.."
SRC_DIR=$PWD

list_cases() {
  cat <<'LIST'
ASlowDesktopStillLetsMorvaneStart 240 folder
ADesktopWithoutADisplayDriverIsMadeAnew 300 folder
ADesktopTheSessionBringsUpHasTheDisplay 300 folder
ALostDisplayIsNamed 240 folder
ALostVirtualDisplayIsNamed 240 folder
AVirtualDisplayLostWhileMorvanePlaysIsNamed 240 folder
LIST
}
if [ "${1:-}" = --list ]; then list_cases; exit 0; fi

results=$1
name=$3
list_cases | grep -q "^$name " || { echo "runDesktop_test.sh: no case '$name'" >&2; exit 2; }
source tests/scripts/testLib.sh

source scripts/machine-32bit.sh
morvane_32bit_decide
if [ "$(cd "$2" && pwd)" != "$SRC_DIR/build/$(morvane_run_build)" ]; then
  echo "run.sh starts build/$(morvane_run_build) on this machine, not $2: no case runs here (skipped)"
  exit "$SKIPPED"
fi
build_dir=$SRC_DIR/build/$(morvane_run_build)
closer=$build_dir/source/app/MorvaneClose.exe
template=$build_dir/run-tests/Folder
run_dir=$build_dir/run-tests/$name
log=$run_dir/run.log
held=$run_dir/held.log
end_leftovers "$run_dir"   # (an earlier run that was killed)
rm -rf "$run_dir"; mkdir -p "$run_dir"
records_open "$run_dir"
finish() {
  end_leftovers "$run_dir"
  rm -rf "$run_dir"
}
trap finish EXIT
fail() { verdict "$name" 0 "$1"; write_results "$results" runDesktop RunScript; exit 1; }
tail_of() { tail -3 "$log"; }
held_said() { tr '\n' ';' <"$held"; }   # what the stand-in said (its lines), for a failure's message

[ -f "$template/.folder-ready" ] || fail "no Wine folder to start from: the entry Folder did not set one up"
take_wine_folder "$template/wineprefix" "$run_dir/wineprefix" || fail "the Wine folder could not be copied"

# stand_in SECONDS [MODE]: slowDesktop.py watching the run's Wine folder (SECONDS, MODE as it says)
stand_in() {
  /usr/bin/python3 tests/scripts/slowDesktop.py "$run_dir/wineprefix" "$1" "$((120 * scale))" ${2:-} >"$held" 2>&1 &
  slow_pid=$!
  record_started helper "$slow_pid"
  # (run.sh starts once the stand-in sees every program that starts.)
  waits_while "$slow_pid" 30 grep -q '^watching$' "$held" || fail "the desktop's stand-in did not start: $(tail -3 "$held")"
}
# launch [DISPLAY]: run.sh in a job of its own, with INT as a terminal's job gets it, on DISPLAY (none:
# the virtual display), the sound into the file
launch() {
  set -m
  /usr/bin/python3 -c 'import os, signal as s, sys; [s.signal(n, s.SIG_DFL) for n in (s.SIGINT, s.SIGPIPE)]; os.execvp("env", ["env"] + sys.argv[1:])' \
    -u DISPLAY ${1:+DISPLAY=$1} MORVANE_RUN_DIR="$run_dir" \
    ./run.sh --no-build --audio-file </dev/null >"$log" 2>&1 &
  run_pid=$!
  record_started job "$run_pid"
  set +m
}
playing() { [ -n "$(find "$run_dir/audio" -name 'out-*.raw' -size +8k 2>/dev/null)" ]; }
# plays_and_closes [CHECK]: Morvane plays, no failed start was said, CHECK (a command) passes while it
# plays, and Ctrl+C closes it as its close box does
plays_and_closes() {
  local plays= status
  waits_while "$run_pid" 120 playing && plays=1
  grep -q 'could not start\|start failed' "$log" && fail "a failed start was said: $(grep 'could not start\|start failed' "$log")"
  [ -n "$plays" ] || fail "Morvane did not play: $(tail_of)"
  "${@:-true}"
  kill -INT -- "-$run_pid" 2>/dev/null
  waits_for 60 has_ended "$run_pid" || fail "run.sh did not end within 60 s of Ctrl+C: $(tail_of)"
  wait "$run_pid"; status=$?
  [ "$status" = 0 ] || fail "run.sh ended with status $status after Ctrl+C: $(tail_of)"
  tail -1 "$log" | grep -qx "Morvane has closed; its settings are saved." || fail "the close was not said: $(tail_of)"
}
# without_display NAME: MorvaneClose --desktop run by a program of the run's Wine session that has no
# display, its output in $run_dir/NAME.log; it ends with status 6 (no usable desktop)
without_display() {
  local pid status
  env -u DISPLAY WINEPREFIX="$run_dir/wineprefix" wine "$closer" --desktop </dev/null >"$run_dir/$1.log" 2>&1 &
  pid=$!
  record_started helper "$pid"
  waits_for 120 has_ended "$pid" || fail "the program without a display did not end: $(cat "$run_dir/$1.log")"
  wait "$pid"; status=$?
  [ "$status" = 6 ] || fail "the program without a display ended with status $status: $(cat "$run_dir/$1.log")"
}
# refused_without_a_code: while Morvane plays, a program of its Wine session without a display asks for a
# window on the desktop the holder brought up (its desktop process loaded the driver): Wine refuses it
# without an error code, and the program names why
refused_without_a_code() {
  without_display refused
  grep -qxE "Wine's desktop takes no window: Wine could not load its display driver \([^)]+\) for this program, which has no display\." "$run_dir/refused.log" ||
    fail "a window refused without an error code was not said as such: $(grep -v '^#' "$run_dir/refused.log")"
}
# held_in_time WHAT: the stand-in holds WHAT (a desktop process, the holder) as it starts, not too late
held_in_time() {
  waits_while "$run_pid" 120 grep -qE '^(held|late) ' "$held"
  grep -q '^late ' "$held" && fail "$1 was held too late (it had run already): $(cat "$held")"
  grep -q '^held ' "$held" || fail "no $1 was held (the stand-in did not work; it said: $(held_said)): $(tail_of)"
}
# fails_naming PATTERN: run.sh ends with status 1, its last line PATTERN (an extended regular
# expression), and no line calls a failure "Success"
fails_naming() {
  local status
  waits_for 180 has_ended "$run_pid" || fail "run.sh did not end once its display was lost: $(tail_of)"
  wait "$run_pid"; status=$?
  grep -q 'Success' "$log" && fail "a failure was called a success: $(grep 'Success' "$log")"
  [ "$status" = 1 ] || fail "run.sh ended with status $status, not 1: $(tail_of)"
  tail -1 "$log" | grep -qE "$1" || fail "its last line does not name the display: $(tail -1 "$log")"
}

case $name in
  ASlowDesktopStillLetsMorvaneStart)
    stand_in 15
    launch
    plays_and_closes
    grep -q '^held ' "$held" || fail "no desktop process was held (the stand-in did not work; it said: $(held_said)): $(tail_of)"
    # (A desktop process first seen with Wine's libraries loaded may have made its window before it was held.)
    grep -q '^late ' "$held" && fail "a desktop process was held too late to be a slow one: $(cat "$held")"
    ;;
  ADesktopWithoutADisplayDriverIsMadeAnew)
    stand_in $((120 * scale)) holder
    launch
    held_in_time "desktop holder"
    # A program of the session that stays meanwhile (a console waiting for its input), so that the
    # desktop made below stays as it would in a session with other programs: Wine closes a desktop a
    # second after the last program that uses it ends.
    mkfifo "$run_dir/keep"
    env -u DISPLAY WINEPREFIX="$run_dir/wineprefix" wine cmd /c pause <"$run_dir/keep" >/dev/null 2>&1 &
    record_started helper $!
    exec {keep_fd}>"$run_dir/keep"
    # The desktop brought up meanwhile by a program of the session that has no display.
    without_display without
    # (Its desktop takes no window, whichever words a build has for it; else the case was not made.)
    grep -qE "could load no display driver|takes no window" "$run_dir/without.log" ||
      fail "the program without a display left no desktop that takes no window: $(cat "$run_dir/without.log")"
    # (Said from its desktop process's record as it came up: no window was asked for on it.)
    grep -qE "^Wine's desktop did not come up: its desktop process \(explorer\.exe\) could load no display driver \(Wine said: " \
      "$run_dir/without.log" ||
      fail "the desktop without a display driver was not found as it came up, from its desktop process's record: $(cat "$run_dir/without.log")"
    kill -USR1 "$slow_pid"
    plays_and_closes refused_without_a_code
    grep -qE "^Wine's desktop was made without the display :[0-9]+, which opens: such a desktop takes no window until its Wine session ends; it runs once more, with a new Wine server\.$" "$log" ||
      fail "the desktop made without the display was not said, or the holder did not run once more: $(cat "$log")"
    grep -q 'X server' "$log" && fail "Wine's advice to check the X server was given: $(grep 'X server' "$log")"
    ;;
  ADesktopTheSessionBringsUpHasTheDisplay)
    # (Wine's start of a session, wineboot, runs what RunServices lists; the value is written by a
    # session of the test's own, whose end keeps it in the folder.)
    env -u DISPLAY WINEPREFIX="$run_dir/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" wine reg add \
      'HKLM\Software\Microsoft\Windows\CurrentVersion\RunServices' /v desktop \
      /d 'C:\windows\system32\explorer.exe /desktop' /f </dev/null >"$run_dir/plant.log" 2>&1 ||
      fail "the folder's RunServices could not be set: $(cat "$run_dir/plant.log")"
    WINEPREFIX="$run_dir/wineprefix" wineserver -w &
    own_server=$!
    record_started helper "$own_server"
    waits_for 120 has_ended "$own_server" || fail "the test's own Wine server did not end"
    stand_in $((120 * scale)) holder
    launch
    held_in_time "desktop holder"
    # Its display driver's record (the driver, or Wine's words on none) once the desktop is made.
    made() {
      env -u DISPLAY WINEPREFIX="$run_dir/wineprefix" WINEDEBUG=-all wine reg query \
        'HKLM\System\CurrentControlSet\Control\Video' /s </dev/null 2>/dev/null | grep -qE 'GraphicsDriver|DriverError'
    }
    waits_while "$run_pid" 120 made || fail "the program of the session brought up no desktop: $(tail_of)"
    kill -USR1 "$slow_pid"
    plays_and_closes
    grep -q 'runs once more' "$log" && fail "the desktop the session brought up took no window: $(grep 'runs once more' "$log")"
    ;;
  ALostDisplayIsNamed)
    unset DISPLAY   # (one of the test's own, whatever display the test run has)
    XVFB_SESSION=own XVFB_RECORD=/dev/fd/$records_fd source scripts/start-xvfb.sh
    [ -n "$XVFB_PID" ] || fail "the test's display did not start"
    stand_in 15
    launch "$DISPLAY"
    held_in_time "desktop process"
    # Killed, its number held at once (its abstract socket bound, taking no connection), so that no
    # other test's display, which takes the lowest free number, opens under its name meanwhile.
    /usr/bin/python3 -c '
import os, signal, socket, sys, time
pid, number = int(sys.argv[1]), sys.argv[2]
def gone():
    try:
        return open("/proc/%d/stat" % pid).read().rsplit(") ", 1)[1][0] in "ZX"
    except OSError:
        return True
os.kill(pid, signal.SIGKILL)
while not gone():
    time.sleep(0.001)
held = socket.socket(socket.AF_UNIX)
try:
    held.bind(b"\0/tmp/.X11-unix/X" + number.encode())
except OSError as error:
    sys.exit("its number was taken at once by another display (%s)" % error.strerror)
print("holding", flush=True)
signal.pause()' "$XVFB_PID" "${DISPLAY#:}" >"$run_dir/number.log" 2>&1 &
    record_started helper $!
    waits_while $! 30 grep -q '^holding$' "$run_dir/number.log" ||
      fail "the test's display was not killed and its number held: $(cat "$run_dir/number.log")"
    fails_naming "^The start failed: the display $DISPLAY was lost during the start: it could not be opened \(no server answers at /tmp/\.X11-unix/X${DISPLAY#:} \(.+\); tried .+\); Wine's desktop .+; Morvane was not started\.$"
    ;;
  ALostVirtualDisplayIsNamed)
    stand_in 15
    launch
    held_in_time "desktop process"
    read -r xvfb_pid xvfb_start < <(sed -n 's/^xvfb //p' "$run_dir/run.state")
    [ -n "$xvfb_pid" ] || fail "run.sh recorded no virtual display: $(tail_of)"
    number=$(sed -n 's/^No display here: Morvane runs on a virtual display (:\([0-9]*\)).*/\1/p' "$log")
    end_recorded "$xvfb_pid $xvfb_start" || fail "run.sh's virtual display (process $xvfb_pid) was not running: $(tail_of)"
    # Its number taken by another display as soon as it is free, as another run's virtual display (which
    # takes the lowest free number) may: the held desktop must not come up there once it is let go.
    # (taken in: not even a zombie of that start is left, so the number's lock names no process)
    waits_for 30 eval '[ "$(proc_started "$xvfb_pid")" != "$xvfb_start" ]' ||
      fail "run.sh did not take in its virtual display's end: $(tail_of)"
    Xvfb ":$number" -nolisten tcp -noreset </dev/null >/dev/null 2>&1 &
    record_started display $!
    fails_naming "^The start failed: the virtual display \(Xvfb\) :[0-9]+ was lost during the start: it ended with status 137; Wine's desktop .+; Morvane was not started\.$"
    ;;
  AVirtualDisplayLostWhileMorvanePlaysIsNamed)
    launch
    waits_while "$run_pid" 120 playing || fail "Morvane did not play: $(tail_of)"
    read -r xvfb_pid xvfb_start < <(sed -n 's/^xvfb //p' "$run_dir/run.state")
    end_recorded "$xvfb_pid $xvfb_start" || fail "run.sh's virtual display (process $xvfb_pid) was not running: $(tail_of)"
    fails_naming "^Morvane has ended with status [0-9]+: the virtual display \(Xvfb\) :[0-9]+ was lost: it ended with status 137; its settings are not saved; any edits of its bank or its sound that it had not saved are lost\.$"
    ;;
esac
verdict "$name" 1 ""
write_results "$results" runDesktop RunScript
