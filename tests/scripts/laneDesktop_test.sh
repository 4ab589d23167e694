#!/usr/bin/env bash
# The desktop keeper of the test runs (tests/harness/keepalive.cpp: the first program of each desktop
# lane's Wine server, scripts/prefix-init.sh) on a machine too busy to bring up Wine's desktop in time:
# its desktop process held as it starts (slowDesktop.py, 15 s, longer than the 10 s Wine waits for a
# desktop it starts itself). The keeper waits for that desktop as Morvane does, so that the lane's
# desktop takes windows: a program started once the keeper is ready gets one (MorvaneClose --desktop
# says "#desktop ready"). A desktop Wine made itself after its own 10 s would take no window from any
# test program of the run.
#
#   laneDesktop_test.sh RESULTS BUILD
# BUILD: the Windows build folder (its tests/keepalive.exe and MorvaneClose.exe), in a Wine folder and
# on a display of the test's own (BUILD/lane-desktop-test). Google Test style results go to RESULTS.
source "$(dirname "$0")/windowsTest.sh"
DESKTOP_HOLD_S=15   # longer than Wine's own 10 s wait for a desktop
TRIES=3             # starts made again when the stand-in saw the desktop process only once it had run
keeper=$BUILD_DIR/tests/keepalive.exe
closer=$BUILD_DIR/source/app/MorvaneClose.exe
scale=$(morvane_time_factor) || exit 2
own_wine_run "$BUILD_DIR/lane-desktop-test" "mscoree,mshtml=;winemenubuilder.exe=d"

# keeper_start: one start of the keeper on a fresh Wine server, its desktop process held; one line:
# "ok ...", "late ..." or what went wrong
keeper_start() {
  local stand_in kpid
  end_wine_server "$WINEPREFIX"
  rm -f "$work/keeper.ready" "$work/closer.out"
  /usr/bin/python3 tests/scripts/slowDesktop.py "$WINEPREFIX" "$DESKTOP_HOLD_S" $((120 * scale)) >"$work/held.log" 2>&1 &
  record_started stand-in $!
  stand_in=$recorded
  if ! waits_for 60 grep -q '^watching$' "$work/held.log"; then
    echo "the stand-in did not start: $(tr '\n' '|' <"$work/held.log")"
  else
    wine "$keeper" "Z:$work/keeper.ready" </dev/null >/dev/null 2>"$work/keeper.log" &
    kpid=$!
    record_started keeper "$kpid"
    waits_while "$kpid" $((60 + DESKTOP_HOLD_S)) test -f "$work/keeper.ready"
    if grep -q '^late ' "$work/held.log" && ! grep -q '^held ' "$work/held.log"; then
      echo "late: the stand-in saw the desktop process only once it had run: $(tr '\n' '|' <"$work/held.log")"
    elif ! grep -q '^held ' "$work/held.log"; then
      echo "no desktop process was held (the stand-in did not work): $(tr '\n' '|' <"$work/held.log")"
    elif [ ! -f "$work/keeper.ready" ]; then
      echo "the keeper was not ready$(has_ended "$kpid" && echo " (it ended)"): $(tr '\n' '|' <"$work/keeper.log")"
    else
      wine "$closer" --desktop </dev/null >"$work/closer.out" 2>&1 &
      record_started closer $!
      waits_while "$!" 60 grep -q '^#desktop ready$' "$work/closer.out"
      if grep -q '^#desktop ready$' "$work/closer.out"; then
        echo "ok: $(tr '\n' ' ' <"$work/held.log")"
      else
        echo "a program started once the keeper was ready got no window: $(tr '\n' '|' <"$work/closer.out")"
      fi
    fi
  fi
  end_wine_server "$WINEPREFIX"
  end_recorded "$stand_in"
}

result=$(again_while late "$TRIES" keeper_start)
verdict TheTestDesktopKeeperWaitsForASlowDesktop "$([[ $result == ok* ]] && echo 1 || echo 0)" "$result"
write_results "$results" laneDesktop LaneDesktop
