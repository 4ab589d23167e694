#!/usr/bin/env bash
# Morvane's start on a machine too busy for a fixed limit, in a Wine folder and on a display of the
# test's own (Morvane.exe started directly with its close channel, as run.sh starts it; the test's own
# client on the channel, tests/scripts/channelClient.py, in place of run.sh's supervisor):
#   - a close asked for while the start passes its moments slowly (each moment made longer through
#     MORVANE_TEST_START_STEP_MS, the whole start then several times the close's limit) is taken as a
#     start's ("first", or "second" for a close without asking, each "starting") within the limit, the
#     moments reported meanwhile keep the client waiting, and at the start's end Morvane closes as the
#     close box does: the channel ends with Morvane (status 0), and the settings are saved;
#   - a start that passes no moment for the limit (one moment held longer than it) reports nothing that
#     long: the client gives up (status 4), as run.sh's supervisor would before it stops Morvane;
#   - a close asked for before Wine has made Morvane's process (the client first, waiting for the port
#     file; the events it sends wait in its connection until Morvane listens, and are taken then); its
#     process made only 0.7 of the limit into the close, and then slow to run (held until 0.55 of the limit
#     has passed since it was made: a client counting from its own start would give up a quarter of the
#     limit before Morvane runs), counts the time without progress from Morvane's channel on;
#   - a direct start while its desktop process is held as it starts (slowDesktop.py, 15 s, longer than
#     the 10 s Wine waits for a desktop it starts itself), or while the first one is killed before Wine
#     has started it (Morvane's start of it fails), as it starts or once it has made the desktop (the
#     desktop window then stays, without its process, and every later desktop process is refused):
#     Morvane's window still comes up, and a close on its channel closes it (the start is made again when
#     the stand-in saw that process too late to hold it), also when another program keeps the killed one
#     open (its number still names a process that has ended); a close asked while the held desktop
#     process is waited for waits for the start and closes it, settings saved;
#   - a desktop found made whose process ends each time it is waited for (a test's seam): it is looked at
#     again only after a pause, and the bring-up gives up at its limit, said in one line;
#   - a desktop found made without a display driver, its desktop process ended since (a program of a
#     session kept without a display brought it up): a bring-up on the display finds it so from that
#     process's record, and says so.
# The close's limit is LIMIT_S seconds times the machine's time factor (scripts/time-factor.sh), given
# to the client as run.sh's supervisor counts 40 s times that factor; the test's other waits scale with
# the factor too. What it starts is recorded in its folder (BUILD/slow-start-test), and ended there by
# its next run should it be killed.
#
#   slowStart_test.sh RESULTS BUILD [CASE]
# BUILD: the Windows build folder (its Morvane.exe, MorvaneClose.exe, the desktop's holder, and
# tests/morvane_startmoment.exe); its Wine folder is copied when it is set up, else one is made. Google
# Test style results go to RESULTS. CASE: that case alone.
source "$(dirname "$0")/windowsTest.sh"
only=${3:-}
LIMIT_S=6                     # the close's limit on a quiet machine (run.sh's is 40 s)
# take_factor: the time factor as the machine is now (each case takes it as it starts: a machine that
# was quiet as the test started may be busy by its third case), and the limit and moments it sets
take_factor() {
  scale=$(morvane_time_factor) || exit 2
  limit=$((LIMIT_S * scale))
  slow_step_ms=$((limit * 1000 / 12))   # a moment of a slow start: some 30 of them, 2.5 limits in all
  held_step_ms=$((limit * 1000 * 4))    # a moment held for 4 limits
  echo "time factor $scale: the close's limit ${limit} s, slow moments of ${slow_step_ms} ms, a held one of ${held_step_ms} ms"
}
DESKTOP_HOLD_S=15             # longer than Wine's own 10 s wait for a desktop

morvane=$BUILD_DIR/source/app/Morvane.exe
closer=$BUILD_DIR/source/app/MorvaneClose.exe   # (the desktop's holder)
moment_tool=$BUILD_DIR/tests/morvane_startmoment.exe
holder_tool=$BUILD_DIR/tests/morvane_processhold.exe
key='HKCU\Software\Veltrano\Morvane'

unset MORVANE_TEST_START_STEP_MS
# (Wine's menu builder, which every new Wine server starts, would ask for the desktop with Wine's own
# limit before Morvane runs: run.sh turns it off as well.)
own_wine_run "$BUILD_DIR/slow-start-test" "mscoree,mshtml=;winemenubuilder.exe=d"
end_server() { end_wine_server "$WINEPREFIX"; }

# A user's settings and no sound device: the start holds in its Audio Setup dialog, which the close
# closes as its close box does. The quit-time save writes autoBalance, which is not planted.
planted_settings "$key" '"enablePgm"=dword:00000000' '"oneWindow"=dword:00000001'
# saved: whether autoBalance is in Morvane's key, read in the registry file once the Wine server has
# ended and written it (a query through Wine could meet a server that is ending, and fail: on a busy
# machine that was once taken for settings not saved).
saved() {
  local name=${key#HKCU\\}
  end_server
  section="[${name//\\/\\\\}]" awk 'index($0, ENVIRON["section"]) == 1 { here = 1; next }
    /^\[/ { here = 0 }
    here && /^"autoBalance"=dword:/ { found = 1 }
    END { exit !found }' "$WINEPREFIX/user.reg" 2>/dev/null
}

runs() { ! has_ended "$1"; }
now_ms() { echo $(($(date +%s%N) / 1000000)); }

# hold_desktop: Wine's desktop up and held, as run.sh holds it before it starts Morvane
hold_desktop() {
  wine "$closer" --desktop </dev/null >"$work/desktop.out" 2>/dev/null &
  record_started desktop $!
  waits_for 60 grep -q '^#desktop ready$' "$work/desktop.out"
}

# channel_env: a run's key made in the test's folder, and the channel's variables exported for the
# Morvane started next (as run.sh's supervisor gives them); channel_end: none for the others.
channel_env() { eval "$(/usr/bin/python3 tests/scripts/channelClient.py env "$work")"; }
channel_end() { unset MORVANE_CHANNEL MORVANE_CHANNEL_KEY; }
# client EVENT...: the test's client on the channel in the background ($cpid), its output in
# $work/client.out, giving up after the close's limit without a report
client() {
  /usr/bin/python3 tests/scripts/channelClient.py send "$work" --wait $((20 * limit)) --limit "$limit" "$@" \
    >"$work/client.out" 2>&1 &
  cpid=$!
}
# said_in FILE PATTERN: a report of the client's matches PATTERN (grep -E)
said_in() { grep -qE -- "$2" "$1"; }
first_starting='"ev":"signal","as":"first","signals":[0-9]+,"starting":true'
second_starting='"ev":"signal","as":"second","signals":[0-9]+,"starting":true'
# close_on_channel: a close event sent on the channel; true once the client has ended with it (status 0)
close_on_channel() {
  client close
  waits_for 120 has_ended "$cpid" || kill -KILL "$cpid" 2>/dev/null
  wait "$cpid"
}

# close_case NAME EVENTS STEP_MS STATUS LINE SAVED FIRST: Morvane started with its channel and every
# moment of its start STEP_MS longer, the client sending EVENTS (comma-separated) at once (FIRST client: before Morvane is
# launched, which is then launched at once; FIRST late: launched only once 0.7 of the close's limit has
# passed, its process held, once Wine has made it, until 0.55 of the limit after that, slowDesktop.py,
# which leaves 0.45 of it for the rest of the start to pass its first moment: a client that counts from
# its own start gives up 0.25 of the limit before the process runs on); the report LINE (a pattern; none
# when empty) must come within the limit of the launch, the client end with STATUS, and the settings be
# saved (SAVED 1) or not (0). One line: "ok ..." or what went wrong.
close_case() {
  local events=$2 step_ms=$3 want=$4 line=$5 want_saved=$6 first=$7 mpid t0 t_said= t_end status mstatus=- held=
  end_server
  plant
  saved && { echo "the settings were not planted"; return; }
  hold_desktop || { echo "Wine's desktop did not come up: $(cat "$work/desktop.out")"; return; }
  if [ "$first" = late ]; then
    /usr/bin/python3 tests/scripts/slowDesktop.py "$WINEPREFIX" $((limit * 11 / 20)) $((120 * scale)) morvane \
      >"$work/held.log" 2>&1 &
    record_started stand-in $!
    held=$recorded
    waits_for 60 grep -q '^watching$' "$work/held.log" || { echo "the stand-in did not start: $(tr '\n' '|' <"$work/held.log")"; return; }
  fi
  channel_env
  local c0
  c0=$(now_ms)
  if [ "$first" = morvane ]; then
    MORVANE_TEST_START_STEP_MS=$step_ms wine "$morvane" </dev/null >"$work/morvane.log" 2>&1 &
    mpid=$!
  fi
  local list
  IFS=, read -ra list <<<"$events"
  client "${list[@]}"
  if [ "$first" != morvane ]; then
    # (late: once 0.7 of the limit has passed since the close began)
    [ "$first" = late ] && nap "$(awk -v limit="$limit" -v spent=$(($(now_ms) - c0)) \
      'BEGIN { left = limit * 0.7 - spent / 1000; printf "%.2f", (left > 0 ? left : 0) }')"
    MORVANE_TEST_START_STEP_MS=$step_ms wine "$morvane" </dev/null >"$work/morvane.log" 2>&1 &
    mpid=$!
  fi
  channel_end
  t0=$(now_ms)
  [ -z "$line" ] || { waits_while "$cpid" "$LIMIT_S" said_in "$work/client.out" "$line" && t_said=$(now_ms); }
  waits_for $((40 * LIMIT_S)) has_ended "$cpid"
  t_end=$(now_ms)
  if runs "$cpid"; then
    echo "the client$events did not end in $((40 * limit)) s: $(tr '\n' '|' <"$work/client.out")"
    end_server; kill "$cpid" 2>/dev/null; wait "$cpid" "$mpid" 2>/dev/null
    return
  fi
  wait "$cpid"; status=$?
  if [ "$want" = 0 ] && [ "$status" = 0 ]; then   # (Morvane ends with its close)
    waits_for 30 has_ended "$mpid" && { wait "$mpid"; mstatus=$?; }
  fi
  local said_s=- end_s=$(((t_end - t0) / 1000)) result
  [ -n "$t_said" ] && said_s=$(((t_said - t0) / 1000))
  result="status $status after ${end_s} s, its report after ${said_s} s, Morvane's status $mstatus"
  if [ "$status" != "$want" ]; then
    local now=running
    has_ended "$mpid" && { wait "$mpid"; now="ended with status $?"; }
    echo "the client ($events) ended with status $status, not $want, after ${end_s} s: $(tr '\n' '|' <"$work/client.out") (Morvane $now: $(tr '\n' '|' <"$work/morvane.log"))"
  elif [ -n "$line" ] && [ -z "$t_said" ]; then
    echo "no report '$line' within the limit ($limit s): $(tr '\n' '|' <"$work/client.out")"
  elif [ -z "$line" ] && said_in "$work/client.out" '"ev":"(signal|welcome)"'; then
    echo "a start that hangs took the close: $(tr '\n' '|' <"$work/client.out")"
  elif [ "$want" = 0 ] && ! said_in "$work/client.out" '"ev":"moment"'; then
    echo "no moment of the start was reported: $(tr '\n' '|' <"$work/client.out")"
  elif [ "$want" = 0 ] && [ "$mstatus" != 0 ]; then
    echo "Morvane ended with status $mstatus: $result"
  elif [ "$want" = 4 ] && has_ended "$mpid"; then
    echo "Morvane had ended, no start that hangs: $result"
  elif [ "$want_saved" = 1 ] && ! saved; then
    echo "its settings were not saved: $result"
  elif [ "$want_saved" = 0 ] && saved; then
    echo "its settings were saved: $result"
  elif [ -n "$held" ] && ! grep -q '^held ' "$work/held.log"; then
    echo "Morvane's process was not held (the stand-in: $(tr '\n' '|' <"$work/held.log")): $result"
  else
    echo "ok: $result"
  fi
  end_server
  [ -z "$held" ] || end_recorded "$held"
  wait "$mpid" 2>/dev/null
}

# NAME, the client's events, the moments' length (slow, held or 0), its status, its report, whether the
# settings are saved, which is started first
while IFS='|' read -r name events moments want line saved_too first; do
  [ -z "$only" ] || [ "$only" = "$name" ] || continue
  for try in 1 2; do
    take_factor
    case $moments in slow) step=$slow_step_ms ;; held) step=$held_step_ms ;; *) step=0 ;; esac
    result=$(close_case "$name" "$events" "$step" "$want" "$line" "$saved_too" "$first")
    # A client that gave up on a start that progresses, while the machine grew busier than the factor the
    # case took (a load that rose as the case ran), is made once more with the factor as it is now: the
    # limit guards against a hang, it is no speed check.
    [[ $result == *"with status 4, not 0"* ]] && (($(morvane_time_factor) > scale)) && ((try == 1)) || break
    echo "$name: the machine grew busier than time factor $scale as the case ran; made again: $result" >&2
  done
  verdict "$name" "$([[ $result == ok* ]] && echo 1 || echo 0)" "$result"
done <<LIST
ACloseWaitsForASlowStartThatProgresses|signal I|slow|0|$first_starting|1|morvane
ACloseWithoutAskingWaitsForASlowStartThatProgresses|signal I,signal I|slow|0|$second_starting|1|morvane
AStartWithoutProgressForTheLimitHangs|signal I|held|4||0|morvane
AStartWithoutProgressForTheLimitHangsWithoutAsking|signal I,signal I|held|4||0|morvane
ACloseAskedBeforeWineHasMadeMorvanesProcessWaitsForIt|signal I|0|0|$first_starting|1|client
ACloseAskedBeforeWineHasMadeMorvanesProcessCountsFromItsMaking|signal I|0|0|$first_starting|1|late
LIST

# Morvane.exe started directly, no desktop running: the desktop process it starts is held as it starts,
# longer than Wine's own wait for one, or the first one is killed (KILL: "start" as it starts, "made" once
# it has made the desktop, "exec" before Wine has started it: Morvane's start of it fails). The watcher
# starts once that process is held or killed (it waits for the desktop as Morvane does, never starting
# one itself) and waits for Morvane's main window; it is stopped as soon as Morvane has ended (a start
# that failed never makes its window: its line says what the stand-in did). The stand-in may see the
# desktop process only once it has run (a busy machine: "late"), when it may have made its desktop
# already: the start is then made again, with a fresh Wine server, DESKTOP_TRIES times at most.
DESKTOP_TRIES=3
# desktop_start HOLD KILL CLOSE [OPEN]: one such start, each desktop process held HOLD seconds; with CLOSE
# "early", a Ctrl+C is sent on the channel once the desktop process is held, as a user's close in those
# seconds (it must be taken as a start's, Morvane close as the close box does once its start is done, and
# the settings be saved); else, once its window is up, a close event closes it; with OPEN
# "open", a program of the session keeps the first desktop process open meanwhile. One line: "ok ...",
# "late ..." or what went wrong.
desktop_start() {
  local hold=$1 kill=$2 close=$3 open=${4:-} mark=held mpid stand_in holder= tpid tstatus=1 status cstatus
  local limit=$((40 * scale))   # (the client's, as run.sh's supervisor counts)
  [ -z "$kill" ] || mark=killed
  plant
  end_server   # (no desktop left running: Morvane's start is the first to ask for one)
  # shellcheck disable=SC2086
  /usr/bin/python3 tests/scripts/slowDesktop.py "$WINEPREFIX" "$hold" $((120 * scale)) $kill >"$work/held.log" 2>&1 &
  record_started stand-in $!
  stand_in=$recorded
  # (Morvane only once the stand-in watches: a desktop process it missed would come up at once. A
  # machine that gives no process events cannot hold one: the case fails, it cannot show its point.)
  waits_for 60 grep -q '^watching$' "$work/held.log" || { echo "the stand-in did not start: $(tr '\n' '|' <"$work/held.log")"; return; }
  if [ "$open" = open ]; then
    wine "$holder_tool" explorer.exe $((120 * scale)) </dev/null >"$work/holder.log" 2>&1 &
    record_started holder $!
    holder=$recorded
  fi
  channel_env
  wine "$morvane" </dev/null >"$work/morvane.log" 2>&1 &
  mpid=$!
  channel_end
  waits_while "$mpid" 60 grep -qE "^($mark|late) " "$work/held.log"
  # (A start that failed ends Morvane at once: the stand-in's line on the desktop process may follow.)
  has_ended "$mpid" && waits_for 5 grep -qE "^($mark|late) " "$work/held.log"
  if [ "$close" = early ] && grep -q "^$mark " "$work/held.log"; then
    client "signal I"
    waits_for 120 has_ended "$cpid" || kill -KILL "$cpid" 2>/dev/null
    wait "$cpid"; cstatus=$?
    waits_for 30 has_ended "$mpid"
    if ! has_ended "$mpid"; then
      echo "Morvane did not end after its close ($cstatus: $(tr '\n' '|' <"$work/client.out"))"
    elif wait "$mpid"; status=$?; [ "$cstatus" != 0 ] || [ "$status" != 0 ]; then
      echo "the client ended with status $cstatus ($(tr '\n' '|' <"$work/client.out")), Morvane with $status: $(tr '\n' '|' <"$work/morvane.log")"
    elif ! said_in "$work/client.out" "$first_starting"; then
      echo "the close was not taken as a start's: $(tr '\n' '|' <"$work/client.out")"
    elif ! saved; then
      echo "its settings were not saved: $(tr '\n' '|' <"$work/morvane.log")"
    else
      echo "ok: $(tr '\n' ' ' <"$work/held.log")"
    fi
  elif grep -q "^$mark " "$work/held.log"; then
    wine "$moment_tool" window $((30 * scale)) </dev/null >"$work/moment.log" 2>&1 &
    tpid=$!
    waits_while "$mpid" 40 has_ended "$tpid" || kill -KILL "$tpid" 2>/dev/null
    wait "$tpid"; tstatus=$?
  fi
  if [ "$close" = early ] && grep -q "^$mark " "$work/held.log"; then
    :  # (said above)
  elif grep -q '^late ' "$work/held.log" && ! grep -q "^$mark " "$work/held.log"; then
    echo "late: the stand-in saw the desktop process only once it had run: $(tr '\n' '|' <"$work/held.log")"
  elif ! grep -q "^$mark " "$work/held.log"; then
    echo "no desktop process was $mark (the stand-in did not work: $(tr '\n' '|' <"$work/held.log")): $(tr '\n' '|' <"$work/morvane.log")$(has_ended "$mpid" && echo " (Morvane has ended)")"
  elif [ "$open" = open ] && ! grep -q '^#holding ' "$work/holder.log"; then
    echo "the desktop process was not kept open: $(tr '\n' '|' <"$work/holder.log")"
  elif [ "$open" = open ] && ! proc_alive "$holder"; then
    echo "the program keeping the desktop process open was ended (taken for a desktop process?): $(tr '\n' '|' <"$work/held.log")"
  elif [ "$tstatus" != 0 ]; then
    echo "Morvane's window did not come up: $(tr '\n' '|' <"$work/moment.log") Morvane: $(tr '\n' '|' <"$work/morvane.log")$(has_ended "$mpid" && echo " (it has ended)"); the stand-in: $(tr '\n' '|' <"$work/held.log")"
  elif grep -q 'could not start' "$work/morvane.log"; then
    echo "a failed start was said: $(tr '\n' '|' <"$work/morvane.log")"
  elif ! close_on_channel; then
    echo "the client did not close it: $(tr '\n' '|' <"$work/client.out")"
  elif ! waits_for 30 has_ended "$mpid"; then
    echo "Morvane did not end after its close"
  else
    wait "$mpid"; status=$?
    if [ "$status" = 0 ]; then echo "ok: $(tr '\n' ' ' <"$work/held.log")"
    else echo "Morvane ended with status $status: $(tr '\n' '|' <"$work/morvane.log")"; fi
  fi
  end_server
  end_recorded "$stand_in"
  [ -z "$holder" ] || end_recorded "$holder"
  wait "$mpid" 2>/dev/null
}
# NAME, how long each desktop process is held, which is killed, when the close is asked, whether
# another program keeps the desktop process open
while IFS='|' read -r name hold kill close open; do
  [ -z "$only" ] || [ "$only" = "$name" ] || continue
  take_factor
  result=$(again_while late "$DESKTOP_TRIES" desktop_start "$hold" "$kill" "$close" "$open")
  verdict "$name" "$([[ $result == ok* ]] && echo 1 || echo 0)" "$result"
done <<LIST
ADirectStartWaitsForASlowDesktop|$DESKTOP_HOLD_S|||
ADirectStartComesUpWhenItsDesktopProcessIsKilledAsItStarts|0|start||
ADirectStartComesUpWhenItsDesktopProcessIsKilledBeforeWineStartedIt|0|exec||
ADirectStartTakesTheDesktopOfADesktopProcessKilledSince|0|made||
ADirectStartTakesTheDesktopOfAKilledDesktopProcessKeptOpen|0|made||open
ACloseAskedWhileADirectStartWaitsForItsDesktopClosesIt|$DESKTOP_HOLD_S||early|
LIST

# A desktop found made whose process ends each time it is waited for (the seam MORVANE_TEST_DESKTOP_MAKER
# "ends", the desktop held up meanwhile): the bring-up looks at it again only after its pause (100 ms),
# and gives up at the limit it is given (MorvaneClose --limit SECONDS --desktop, as run.sh gives it its
# own: here 2 s times the machine's factor, in place of its own 60 s times that), said in one line that
# names that limit. One line: "ok ..." or what went wrong.
maker_ends() {
  local pid status gaps given=$((2 * scale))
  end_server
  hold_desktop || { echo "Wine's desktop did not come up: $(cat "$work/desktop.out")"; return; }
  MORVANE_TEST_DESKTOP_MAKER=ends wine "$closer" --limit "$given" --desktop </dev/null >"$work/ends.out" 2>"$work/ends.err" &
  pid=$!
  if ! waits_for 10 has_ended "$pid"; then
    kill -KILL "$pid" 2>/dev/null
    echo "the bring-up did not end within 5 times its limit: it looked again $(grep -c '^#maker ended' "$work/ends.out") times"
  else
    wait "$pid"; status=$?
    gaps=$(awk '/^#maker ended at / { if (n++ && $4 - last < 95) short++; last = $4 } END { print n + 0, short + 0 }' "$work/ends.out")
    # (its error output too: an end without its line, as status 1 once, is Wine's or its usage's to name)
    if [ "$status" != 6 ]; then echo "MorvaneClose --desktop ended with status $status: $(grep -v '^#' "$work/ends.out" | tr '\n' '|') (its errors: $(tr '\n' '|' <"$work/ends.err"))"
    elif ! grep -qxF "Wine's desktop did not come up: its desktop process (explorer.exe) ended before it took input, and its desktop was not there to take within $given s." "$work/ends.out"; then
      echo "its line: $(grep -v '^#' "$work/ends.out")"
    elif [ "${gaps% *}" -lt 2 ]; then echo "the desktop was looked at ${gaps% *} times"
    elif [ "${gaps#* }" != 0 ]; then echo "${gaps#* } of ${gaps% *} looks came less than the pause after the one before"
    else echo "ok: looked at ${gaps% *} times"; fi
  fi
  end_server
}
if [ -z "$only" ] || [ "$only" = AMadeDesktopWhoseProcessEndsIsLookedAtAgainWithinTheLimit ]; then
  take_factor
  result=$(maker_ends)
  verdict AMadeDesktopWhoseProcessEndsIsLookedAtAgainWithinTheLimit "$([[ $result == ok* ]] && echo 1 || echo 0)" "$result"
fi

# A desktop a program of the session brought up without a display (its desktop process loaded no display
# driver), that process ended since (KILL: the desktop stays, without it) while a console of the session
# keeps the session and its desktop: MorvaneClose --desktop on the test's display finds that desktop made
# and says, from its desktop process's record, that it takes no window (status 6), never "#desktop ready".
# One line: "ok ..." or what went wrong.
found_without_driver() {
  local keep pid status file desktop=
  end_server
  rm -f "$work/keep"
  mkfifo "$work/keep"
  env -u DISPLAY wine cmd /c pause <"$work/keep" >/dev/null 2>&1 &
  record_started console $!
  exec {keep}>"$work/keep"
  env -u DISPLAY wine "$closer" --desktop </dev/null >"$work/without.out" 2>&1 &
  pid=$!
  waits_for 60 has_ended "$pid"
  wait "$pid"; status=$?
  for file in $(grep -lsxzF -e "WINEPREFIX=$WINEPREFIX" /proc/[0-9]*/environ); do   # (its desktop process)
    pid=${file#/proc/}; pid=${pid%/environ}
    [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = explorer.exe ] && desktop="$pid $(proc_started "$pid")"
  done
  if [ "$status" != 6 ] || ! grep -q "could load no display driver" "$work/without.out"; then
    echo "the program without a display made no desktop without a display driver (status $status): $(grep -v '^#' "$work/without.out")"
  elif [ -z "$desktop" ]; then
    echo "its desktop process did not stay"
  else
    end_recorded "$desktop"
    waits_for 10 eval '! proc_alive "$desktop"'
    wine "$closer" --desktop </dev/null >"$work/found.out" 2>&1 &
    pid=$!
    # (one that takes the desktop holds it until the session ends: its line is its answer)
    waits_while "$pid" 60 grep -q '^#desktop ready$' "$work/found.out"
    has_ended "$pid" || kill -KILL "$pid" 2>/dev/null
    wait "$pid"; status=$?
    if grep -q '^#desktop ready$' "$work/found.out"; then echo "it took the desktop for one that takes windows"
    elif [ "$status" != 6 ]; then echo "MorvaneClose --desktop ended with status $status: $(tr '\n' '|' <"$work/found.out")"
    elif ! grep -qE "^Wine's desktop did not come up: its desktop process \(explorer\.exe\) could load no display driver \(Wine said: " "$work/found.out"; then
      echo "its line: $(grep -v '^#' "$work/found.out")"
    else echo "ok"; fi
  fi
  exec {keep}>&-
  end_server
}
if [ -z "$only" ] || [ "$only" = ADesktopFoundMadeWithoutADisplayDriverIsSaidSo ]; then
  take_factor
  result=$(found_without_driver)
  verdict ADesktopFoundMadeWithoutADisplayDriverIsSaidSo "$([[ $result == ok* ]] && echo 1 || echo 0)" "$result"
fi

write_results "$results" slowStart SlowStart
