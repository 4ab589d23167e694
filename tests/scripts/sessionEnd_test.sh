#!/usr/bin/env bash
# Windows' session end (log-off or shutdown: `wineboot --end-session` sends it under Wine) reaching
# Morvane at moments of its start. Morvane.exe runs in a Wine folder of the test's own (a session end
# ends every program of its folder) with a user's settings planted: the Setup switches enablePgm 0 and
# oneWindow 1 and the Main page's expanded state ("brontavel 05") 0, none of them Morvane's defaults.
# After the session has ended Morvane, they read back unchanged: a session end before the start has
# read them writes nothing (autoBalance, not planted, stays unwritten); one after saves them as the
# close box does (autoBalance written). A run whose Wine server ended under it judged nothing (the
# settings went with that server): it is said and made again, 3 tries at most.
#
#   sessionEnd_test.sh RESULTS BUILD
# BUILD: the Windows build folder (its Morvane.exe and tests/morvane_startmoment.exe); its Wine folder
# is copied when it is set up, else one is made. Google Test style results go to RESULTS. Waits scale
# with the load as it starts (MORVANE_TIMEOUT_SCALE, the factor of its time limit, is their floor).
# What it starts is recorded in its folder (BUILD/session-end-test), and ended there by its next run
# should it be killed.
source "$(dirname "$0")/windowsTest.sh"

# The moments: NAME, what morvane_startmoment waits for, how many runs, and whether the session end
# comes after the settings are read (saved) or before (nothing written).
moments() {
  cat <<'LIST'
AtWindowOneMade window 5 before
InTheAudioSetupDialog setup 1 before
DuringTheSplash splash 1 after
OnceStarted input 1 after
LIST
}

key='HKCU\Software\Veltrano\Morvane'
morvane=$BUILD_DIR/source/app/Morvane.exe
moment_tool=$BUILD_DIR/tests/morvane_startmoment.exe

own_wine_run "$BUILD_DIR/session-end-test" "mscoree,mshtml="

# The user's settings, and nothing else of Morvane's: no sound device, so the start holds in its Audio
# Setup dialog until it is closed.
planted_settings "$key" '"enablePgm"=dword:00000000' '"oneWindow"=dword:00000001' '"brontavel 05"=dword:00000000'
# settings: the four values the quit-time save writes, "name=value" ("-" for a missing one). A read is
# made again when it fails with the key there (on a busy machine a Wine command has failed once with
# status 1), 3 tries at most; one that fails each time says "unread" with reg's status and last line.
settings() {
  local out name value status
  for _ in 1 2 3; do
    out=$(wine reg query "$key" </dev/null 2>&1; echo "status $?")
    status=${out##*status }; out=${out%status *}; out=${out//$'\r'/}
    [ "$status" = 0 ] && break
    [[ $out == *"Unable to find the specified registry key"* ]] && { status=0; out=; break; }
  done
  if [ "$status" != 0 ]; then
    printf 'unread (reg query status %s: "%s") ' "$status" "$(grep . <<<"$out" | tail -n 1)"
    return
  fi
  for name in enablePgm oneWindow 'brontavel 05' autoBalance; do
    value=$(sed -nE "s/^ +$name +REG_DWORD +0x([0-9a-f]+)$/\1/p" <<<"$out")
    printf '%s=%s ' "$name" "${value:--}"
  done
}
kept='enablePgm=0 oneWindow=1 brontavel 05=0'


# one_run MOMENT WHEN: Morvane started with the user's settings, the session ended at the moment; one
# line: "ok" or what went wrong, then the settings read back and the statuses; "lost: ..." when the
# run's Wine server ended under it.
one_run() {
  local moment=$1 when=$2 server pid morvane_proc
  # The run's own Wine server, up until its end: one that ended after its last command (a few seconds
  # later) could end under the next run's start ("wine client error:0: recvmsg: Connection reset by peer").
  { wineserver -k; wineserver -w; wineserver -p; } </dev/null >/dev/null 2>&1
  server=$(wine_server_of "$WINEPREFIX") || { echo "lost: its Wine server did not start"; return; }
  one_start "$moment" "$when" >"$work/line"
  # (A Windows program cannot end its Wine server: a run whose server ended meanwhile judged nothing.
  # Its settings went with it, unsaved; its programs ended with "wine client error".)
  proc_alive "$server" || echo -n "lost: its Wine server (process ${server% *}) ended under it; "
  cat "$work/line"
  { wineserver -k; wineserver -w; } </dev/null >/dev/null 2>&1
  # (Morvane ends with its Wine server; one that does not is killed, and the next run starts.)
  waits_for 30 eval '! proc_alive "$morvane_proc"' ||
    { echo "Morvane outlived its Wine server: killed" >&2; end_recorded "$morvane_proc" KILL; }
  wait "$pid" 2>/dev/null
}
# one_start MOMENT WHEN: one_run's start of Morvane, the session end and the settings read back (its
# line); Morvane's process in the caller's $pid and $morvane_proc.
one_start() {
  local moment=$1 when=$2 status=- ended=0 waited read tool
  plant
  if [ "$(settings)" != "$kept autoBalance=- " ]; then
    echo "the settings could not be planted: $(settings)"
    return
  fi
  wine "$morvane" </dev/null >"$work/morvane.log" 2>&1 &
  pid=$!
  morvane_proc="$pid $(proc_started "$pid")"   # (its number and start time: the one process they name)
  # (The watcher is stopped as soon as Morvane has ended: a start that failed never comes to the moment.)
  wine "$moment_tool" "$moment" $((30 * scale)) </dev/null >"$work/moment.log" 2>&1 &
  tool=$!
  waits_while "$pid" 40 has_ended "$tool" || kill -KILL "$tool" 2>/dev/null
  if ! wait "$tool"; then
    echo "the moment never came ($(tr '\n' ' ' <"$work/moment.log"))$(has_ended "$pid" && echo "; Morvane has ended: $(tr '\n' ' ' <"$work/morvane.log")")"
  else
    # (Its trace names the windows that answered the question whether the session may end with no.)
    WINEDEBUG=+wineboot timeout $((30 * scale)) wine wineboot --end-session </dev/null >"$work/wineboot.log" 2>&1
    waited=$?
    for _ in $(seq $((200 * scale))); do kill -0 "$pid" 2>/dev/null || { ended=1; break; }; nap 0.1; done
    # Ended by the session end: status 0, or 137 where Wine's server, having terminated the process,
    # ended its lingering Unix side with SIGKILL (seen on a loaded machine).
    [ "$ended" = 1 ] && { wait "$pid"; status=$?; }
    read=$(settings)
    local refused
    refused=$(sed -nE 's/.*response WM_QUERYENDSESSION (hwnd [0-9a-fA-F]+) lresult 0$/\1/p' "$work/wineboot.log" | tr '\n' ' ')
    if [ "$ended" != 1 ]; then
      echo "Morvane did not end (wineboot status $waited${refused:+, refused by $refused}): $read"
    elif [ "$waited" != 0 ] || { [ "$status" != 0 ] && [ "$status" != 137 ]; }; then
      echo "wineboot status $waited, Morvane status $status: $read"
    elif [[ $read != "$kept "* ]]; then
      echo "settings changed: $read"
    elif [ "$when" = before ] && [[ $read != *"autoBalance=- " ]]; then
      echo "written before the settings were read: $read"
    elif [ "$when" = after ] && [[ $read != *"autoBalance=1 " ]]; then
      echo "not saved: $read"
    else
      echo "ok $read"
    fi
  fi
}

while read -r name moment runs when; do
  good=0; notes=()
  for r in $(seq "$runs"); do
    line=$(again_while lost 3 one_run "$moment" "$when")
    echo "$name run $r: $line"
    if [[ $line == ok* ]]; then good=$((good + 1)); else notes+=("run $r: $line"); fi
  done
  message="$good of $runs runs kept the planted settings${notes[0]:+; ${notes[*]}}"
  echo "$message"
  verdict "SessionEnd$name" $((good == runs)) "$message"
done < <(moments)

write_results "$results" sessionEnd SessionEnd
