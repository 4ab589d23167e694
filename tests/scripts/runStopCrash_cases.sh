# run.sh's own tests (runStop_test.sh), the cases of crashes: a Morvane that crashes once its window is
# up, or as a close begins. Sourced by runStop_test.sh after its run library (runStopLib.sh).

# Morvane crashes (MORVANE_TEST_CRASH_AT, source/app/appTestCrash.h): once its window is up, or as the
# close that Ctrl+C begins reaches it (once it plays). run.sh ends within seconds of the crash (its process
# gone), with status 1 and one last line that says so, with Wine's words on the crash and what is lost;
# Wine's own line and a crash debugger's dump are not shown, and no crash debugger, nor anything else of
# the run, is left. (Left on, Wine's winedbg holds the crashed Morvane behind a window nobody sees.)
CRASH_END_S=15   # how long the run may take to end once Morvane has crashed, on a quiet machine
crashed_line='^Morvane crashed \(Wine: Unhandled page fault on execute access to 0+ at address 0+\): its settings are not saved; any edits of its bank or its sound that it had not saved are lost\.$'
# debuggers_of_run: the crash debuggers (winedbg) running in the run's Wine folder
debuggers_of_run() {
  local pid
  for pid in $(pgrep -x winedbg); do
    grep -qsxzF -e "WINEPREFIX=$run_dir/wineprefix" "/proc/$pid/environ" && echo "$pid"
  done
}
# its_process_ends PID: waits (60 s at most) until Morvane's process PID has ended; when in $crashed_at
its_process_ends() { waits_for 60 has_ended "$1" && crashed_at=$EPOCHREALTIME; }
# morvane_seen: Morvane's process, as the run recorded it once launched (watch_run), in $morvane
morvane_seen() { read -r morvane _ 2>/dev/null <"$run_dir/morvane.seen"; [ -n "$morvane" ]; }
crash_case() {   # crash_case NAME MOMENT (window, close)
  local name=$1 log=$run_dir/run-crash-$2.log why= status= morvane= crashed_at= took
  run_env=(MORVANE_TEST_CRASH_AT="$2")
  if [ "$2" = close ]; then
    if start_run "$log"; then
      morvane=$(morvanes | head -1)
      signal_run INT
    else
      why="no sound in $run_dir/audio"
    fi
  else
    launch_run "$log"
    waits_while "$run_pid" 60 morvane_seen || why="Morvane's process was not seen"
  fi
  if [ -z "$why" ]; then
    check "Morvane did not end (a crash debugger holds it?)" its_process_ends "$morvane"
    check "no end with status 1 within $CRASH_END_S s (scaled) of the crash" ends_with_status 1 "$CRASH_END_S"
    if [ -n "$crashed_at" ] && [ -n "${ended_at:-}" ]; then
      took=$(((${ended_at/./} - ${crashed_at/./}) / 1000))
      echo "$name: the run ended $((took / 1000)).$(printf '%03d' $((took % 1000))) s after Morvane's crash"
    fi
    check "not said last that Morvane crashed, with Wine's words" last_line_is "$crashed_line"
    check "Morvane's crash said other than once" said_once "$log" '^Morvane crashed'
    check "Wine's line or a crash debugger's dump shown" not_said "$log" '^wine: |^(Register dump|Backtrace):'
    [ "$2" = close ] && check "not said that Morvane closes" said_once "$log" '^Closing Morvane as its close box does\.\.\.$'
    check "a crash debugger is left" eval '[ -z "$(debuggers_of_run)" ]'
    check "a process of the run is left" nothing_left
  fi
  case_verdict "$name" "$log"
}
case_ACrashOnceItsWindowIsUpEndsTheRunAtOnce() { crash_case "$entry" window; }
case_ACrashAsACloseBeginsIsSaidAsACrash() { crash_case "$entry" close; }

# A SEGV from outside to Morvane's Wine process, sent to its main thread while it waits for its next
# message: its start over (its window takes input and has answered a message: morvane_runinput ready),
# and the thread held until it is known to be in that wait (signalInWait.py), so that the signal lands
# there and nowhere else. Wine takes it for a fault of that system call, which then fails: GetMessage
# answers -1, and Morvane ends without its close, says so in a line of its own and ends with status 2,
# never 0 (its close did not run). The last line says what ended it and that its settings are not saved
# (this run's save mark is not in the registry file).
failed_wait_line='^Morvane ended without its close: the wait for its next message failed \(GetMessage, error [0-9]+\); '
case_ASegvToMorvanesWineProcessIsNotCalledSaved() {
  local log=$run_dir/run-signal-SEGV.log why= status= morvane= mark= out
  if start_run "$log"; then
    morvane=$(morvanes | head -1)
    mark=$(state_entry savemark)
    check "no save mark of the run known" eval '[ -n "$mark" ]'
    check "Morvane's window did not take input" input ready
    out=$(python3 tests/scripts/signalInWait.py "$morvane" SEGV $((30 * scale)))
    check "the SEGV was not sent in Morvane's wait for its next message ($out)" eval '[ -z "$out" ]'
    check "no end with status 2" ends_with_status 2
    check "Morvane did not say that the wait for its next message failed" said_once "$log" "$failed_wait_line"
    check "not said last what ended Morvane and that its settings are not saved" \
      last_line_is "^Morvane has ended with status 2 \(a failure of Wine or of Morvane\); $not_saved_line"
    check "this run's save mark in the registry file" eval '! save_mark_on_disk "$mark"'
    check "a process of the run is left" nothing_left
  else
    why="no sound in $run_dir/audio"
  fi
  case_verdict "$entry" "$log"
}

# A signal from outside to Morvane's Wine process while it plays, at any moment: a KILL (or, by hand, a
# SEGV: signal_case NAME SEGV, which lands wherever its thread is and may leave Morvane running: it is
# then closed with Ctrl+C). "Saved" is said only with this run's save mark in the registry file, and then
# with status 0, or 1 where Morvane saved and then did not end (its end may hang after such a signal: it
# is stopped, as any close that saved and does not end); a Morvane that ended so says what ended it and
# that its settings are not saved.
not_saved_line='its settings are not saved; any edits of its bank or its sound that it had not saved are lost\.$'
saved_stopped_line='^Morvane has saved its settings but has not ended for [0-9]+ seconds: it is stopped; its settings are saved\.$'
save_mark_on_disk() { [ -n "$1" ] && grep -qF "\"saved\"=\"$1\"" "$run_dir/wineprefix/user.reg"; }
signal_case() {   # signal_case NAME SIGNAL
  local name=$1 log=$run_dir/run-signal-$2.log why= status= morvane= mark= ran_on=
  if start_run "$log"; then
    morvane=$(morvanes | head -1)
    mark=$(state_entry savemark)
    check "no save mark of the run known" eval '[ -n "$mark" ]'
    sleep 2   # (in the first moments of its sound, a SEGV most often leaves Morvane running)
    kill "-$2" "$morvane"
    if ! gone_within 15 "$morvane"; then
      ran_on=1
      echo "$name: Morvane ran on after the $2; Ctrl+C closes it"
      signal_run INT
    fi
    end_run 120; status=$?
    if last_line_is 'settings are saved\.$'; then
      check "said saved without this run's save mark in the registry file" save_mark_on_disk "$mark"
      if last_line_is "$saved_stopped_line"; then
        check "said saved and stopped, with a status other than 1" eval '[ "$status" = 1 ]'
      else
        check "said saved, with a status other than 0" eval '[ "$status" = 0 ]'
      fi
    else
      check "ended with a status other than 1, or Morvane's own 2" eval '[ "$status" = 1 ] || [ "$status" = 2 ]'
      check "this run's save mark in the registry file, not said saved" eval '! save_mark_on_disk "$mark"'
      [ -n "$ran_on" ] ||
        check "not said last what ended Morvane and that its settings are not saved" last_line_is "$not_saved_line"
      check "Morvane ended with status 0 after the $2, as a close ends" eval '! last_line_is "\(status 0[:)]"'
    fi
    check "a process of the run is left" nothing_left
  else
    why="no sound in $run_dir/audio"
  fi
  case_verdict "$name" "$log"
}
case_AKillToMorvanesWineProcessIsNotCalledSaved() { signal_case "$entry" KILL; }
