#!/usr/bin/env bash
# run.sh on a machine too busy to bring up Wine's desktop in time: every desktop process (explorer.exe)
# of the run's Wine folder is held for 15 s as it starts (slowDesktop.py), longer than the 10 s Wine
# waits for one it starts for a program's first window. Morvane still starts and plays, says no failed
# start, and Ctrl+C closes it as its close box does.
#   runDesktop_test.sh RESULTS BUILD
# Registered beside runStop_test.sh's entries: it copies the Wine folder their entry "Folder" sets up
# (BUILD/run-tests/Folder) as they do, and runs in the build run.sh starts on this machine only.
# Waits scale with the load as it starts (MORVANE_TIMEOUT_SCALE, the factor of its limit, is their floor).
# What it starts is recorded in its run folder (BUILD/run-tests/SlowDesktop), where the sweep of
# runStop_test.sh finds it should the test be killed.
set -uo pipefail
cd "$(dirname "$0")/../.."
SRC_DIR=$PWD
results=$1
name=ASlowDesktopStillLetsMorvaneStart
source tests/scripts/testLib.sh

source scripts/machine-32bit.sh
morvane_32bit_decide
if [ "$(cd "$2" && pwd)" != "$SRC_DIR/build/$(morvane_run_build)" ]; then
  echo "run.sh starts build/$(morvane_run_build) on this machine, not $2: no case runs here"
  write_results "$results" runDesktop RunScript
  exit 0
fi
build_dir=$SRC_DIR/build/$(morvane_run_build)
template=$build_dir/run-tests/Folder
run_dir=$build_dir/run-tests/SlowDesktop
log=$run_dir/run.log
end_leftovers "$run_dir"   # (an earlier run that was killed)
rm -rf "$run_dir"; mkdir -p "$run_dir"
records_open "$run_dir"
finish() {
  end_leftovers "$run_dir"
  rm -rf "$run_dir"
}
trap finish EXIT
fail() { verdict "$name" 0 "$1"; write_results "$results" runDesktop RunScript; exit 1; }

[ -f "$template/.folder-ready" ] || fail "no Wine folder to start from: the entry Folder did not set one up"
take_wine_folder "$template/wineprefix" "$run_dir/wineprefix" || fail "the Wine folder could not be copied"

/usr/bin/python3 tests/scripts/slowDesktop.py "$run_dir/wineprefix" 15 "$((120 * scale))" >"$run_dir/held.log" 2>&1 &
slow_pid=$!
record_started helper "$slow_pid"
# run.sh starts once the stand-in sees every program that starts.
waits_while "$slow_pid" 30 grep -q '^watching$' "$run_dir/held.log" || fail "the desktop's stand-in did not start: $(tail -3 "$run_dir/held.log")"
# run.sh in a job of its own, with INT as a terminal's job gets it; no display, the sound into the file.
set -m
/usr/bin/python3 -c 'import os, signal as s, sys; [s.signal(n, s.SIG_DFL) for n in (s.SIGINT, s.SIGPIPE)]; os.execvp("env", ["env"] + sys.argv[1:])' \
  -u DISPLAY MORVANE_RUN_DIR="$run_dir" \
  ./run.sh --no-build --audio-file </dev/null >"$log" 2>&1 &
run_pid=$!
record_started job "$run_pid"
set +m
playing() { [ -n "$(find "$run_dir/audio" -name 'out-*.raw' -size +8k 2>/dev/null)" ]; }
plays=
waits_while "$run_pid" 120 playing && plays=1
tail_of() { tail -3 "$log"; }
grep -q '^held ' "$run_dir/held.log" || fail "no desktop process was held (the stand-in did not work): $(tail_of)"
# (A desktop process first seen with Wine's libraries loaded may have made its window before it was held.)
grep -q '^late ' "$run_dir/held.log" && fail "a desktop process was held too late to be a slow one: $(cat "$run_dir/held.log")"
grep -q 'could not start\|start failed' "$log" && fail "a failed start was said: $(tail_of)"
[ -n "$plays" ] || fail "Morvane did not play: $(tail_of)"
kill -INT -- "-$run_pid" 2>/dev/null
waits_for 60 has_ended "$run_pid" || fail "run.sh did not end within 60 s of Ctrl+C: $(tail_of)"
wait "$run_pid"; status=$?
[ "$status" = 0 ] || fail "run.sh ended with status $status after Ctrl+C: $(tail_of)"
tail -1 "$log" | grep -qx "Morvane has closed; its settings are saved." || fail "the close was not said: $(tail_of)"
verdict "$name" 1 ""
write_results "$results" runDesktop RunScript
