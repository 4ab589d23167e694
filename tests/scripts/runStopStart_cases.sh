# run.sh's own tests (runStop_test.sh), the cases of stops during the start: a signal or a failure
# before Morvane runs (a command that fails or cannot start, an unwritable run folder, Ctrl+C in the
# first moments, while Wine sets up its folder, before the launch, during python3's installation, bursts
# of signals while a command of the start is ended), and the sound's choice said. Sourced by
# runStop_test.sh after its run library (runStopLib.sh).

# A command of the start that fails ends it with one line that names it, at every level: the build's
# configuration, Wine's set-up of its folder (which is undone), a Wine command of the set-up.
failing_case() {   # failing_case NAME MODE STATUS LINE
  local name=$1 mode=$2 code=$3 line=$4 log=$run_dir/run-$1.log why= status=
  fake_tools
  [ "$mode" = reg-fails ] && ready_prefix
  if [ "$mode" = configure-fails ]; then with_tools "$mode" build; else with_tools "$mode"; fi
  launch_run "$log"
  stopped_with 1 "$(failed_line "${line//_/ } ended with status $code")"
  check "the half-made Wine folder is left" no_half_made_prefix
  case_verdict "$name" "$log"
}
case_AFailingConfigureIsSaid() { failing_case "$entry" configure-fails 1 "the_build's_configuration_\(cmake\)"; }
case_AFailingWineSetUpIsSaidAndUndone() { failing_case "$entry" setup-fails 3 "Wine's_set-up_of_its_folder_\(wineboot_-i\)"; }
case_AFailingWineCommandIsSaid() { failing_case "$entry" reg-fails 5 "the_Wine_command_'wine_reg_add_[^']*'"; }

# A command of the start that cannot be started at all (the Wine server, not on PATH here) ends it with
# one line that names it, as a failing one does; nothing of the run is left.
case_AWineServerThatCannotStartIsSaid() {
  local log=$run_dir/run-no-server.log why= status= dir path= n=0
  # PATH without wineserver: a folder that holds it is replaced by links to all else it holds.
  for dir in ${PATH//:/ }; do
    if [ -e "$dir/wineserver" ]; then
      n=$((n + 1)); mkdir -p "$run_dir/path/$n"
      find "$dir/" -maxdepth 1 ! -type d ! -name wineserver -exec ln -s -t "$run_dir/path/$n" {} +
      dir=$run_dir/path/$n
    fi
    path+=${path:+:}$dir
  done
  ready_prefix
  run_env=(PATH="$path")
  launch_run "$log"
  stopped_with 1 "$(failed_line 'the Wine server \(wineserver -p\) could not be started: No such file or directory')"
  check "a traceback or a fault of its own" not_said "$log" 'Traceback|fault of its own'
  case_verdict AWineServerThatCannotStartIsSaid "$log"
}

# A run folder that cannot be written (on a read-only file system, or, where none can be mounted, below
# a plain file) ends the start at once with one line that names the folder.
case_ARunFolderThatCannotBeWrittenIsSaid() {
  local log=$run_dir/run-read-only.log why= status= folder=$run_dir/read-only
  mkdir -p "$folder"
  if ! mount -t tmpfs -o ro,size=1m tmpfs "$folder" 2>/dev/null; then
    rmdir "$folder"; touch "$folder"; folder=$folder/run
  fi
  run_env=(MORVANE_RUN_DIR="$folder")
  launch_run "$log"
  check "no end with status 1" ends_with_status 1
  check "not said last that the folder cannot be written" last_line_is \
    "^run\.sh: cannot write the run folder $folder \((Read-only file system|Not a directory)\); check its permissions\.$"
  check "a traceback or a fault of its own" not_said "$log" 'Traceback|fault of its own'
  check "a process of the run is left" nothing_left
  unmount "$run_dir/read-only"
  case_verdict ARunFolderThatCannotBeWrittenIsSaid "$log"
}

# Ctrl+C in the first moments of a first start (run.sh handing over to its supervisor, the 32-bit
# check, the virtual display, Wine's set-up), the clock started once run.sh has run its first lines:
# wherever it lands, the start is stopped and says so.
first_moments_case() {   # first_moments_case DELAY [NAME]
  local delay=$1 log=$run_dir/run-at-$1.log why= status=
  launch_run "$log"
  check "run.sh did not start" traps_set
  sleep "$delay"
  signal_run INT
  stopped_with 130 "$(stopped_line Ctrl+C '(before Morvane was started|while Wine set up its folder)')"
  check "the half-made Wine folder is left" no_half_made_prefix
  case_verdict "${2:-CtrlCAt${delay/./_}SecondsStopsTheStart}" "$log"
}
# The moments in which run.sh hands over to its supervisor (its first 10 to 150 ms, more on a busy
# machine), one start each, on one core that a busy loop shares, as a loaded machine would: the
# hand-over's few moments stretch to several milliseconds there. (A whole start lands in each moment
# only by chance; tests/scripts/runHandOver_test.py holds each one. This is how the parts meet.)
case_CtrlCWhileRunShHandsOverIsSaid() {
  local delay cpu hog
  cpu=$(( $(nproc) - 1 ))
  taskset -c "$cpu" sh -c 'while :; do :; done' &
  hog=$!
  launcher=(taskset -c "$cpu")
  for delay in 0 0.001 0.002 0.003 0.004 0.005 0.006 0.008 0.01 0.012 0.015 0.02 0.03 0.05 0.08 0.12 0.17; do
    rm -rf "$run_dir/wineprefix"
    first_moments_case "$delay" "CtrlCAt${delay/./_}SecondsAfterTheFirstLinesIsSaid"
    end_case
  done
  kill "$hog"
  launcher=()
}
case_CtrlCAt0_1SecondsStopsTheStart() { first_moments_case 0.1; }
case_CtrlCAt0_3SecondsStopsTheStart() { first_moments_case 0.3; }
case_CtrlCAt0_8SecondsStopsTheStart() { first_moments_case 0.8; }

# While Wine sets up its folder (the first start): the set-up is undone, nothing of it is left.
case_CtrlCWhileWineSetsUpStopsTheStart() {
  local log=$run_dir/run-setup.log why= status= xvfb
  launch_run "$log"
  if said "$log" '^First start: Wine is setting up its folder'; then
    sleep 2
    xvfb=$(state_of xvfb)
    signal_run INT
    stopped_with 130 "$(stopped_line Ctrl+C 'while Wine set up its folder')"
    check "the half-made Wine folder is left" eval '[ ! -e "$run_dir/wineprefix" ]'
    check "the virtual display is left" eval '[ -n "$xvfb" ] && gone "$xvfb"'
  else
    why="no set-up said"
  fi
  case_verdict CtrlCWhileWineSetsUpStopsTheStart "$log"
}

# Three Ctrl+C 0.2 s apart while Wine sets up its folder, its services started, on a machine busy enough
# that the Wine server's end (wineserver -k, held 1 s here) is still under way at the third: that
# folder's Wine server and its services end all the same, as at a single Ctrl+C.
case_ThreeCtrlCWhileWineSetsUpLeaveNoWineServer() {
  local log=$run_dir/run-setup-burst.log why= status=
  mkdir -p "$run_dir/bin"
  printf '#!/bin/sh\n[ "$1" != -k ] || sleep 1\nPATH=${PATH#*:} exec wineserver "$@"\n' >"$run_dir/bin/wineserver"
  chmod +x "$run_dir/bin/wineserver"
  run_env=(PATH="$run_dir/bin:$PATH")
  launch_run "$log"
  if said "$log" '^First start: Wine is setting up its folder'; then
    sleep 2   # (its services start meanwhile)
    burst "INT INT INT" 0.2
    stopped_with 130 "$(stopped_line Ctrl+C 'while Wine set up its folder')"
    check "the half-made Wine folder is left" eval '[ ! -e "$run_dir/wineprefix" ]'
    check "processes of the folder's Wine server are left: $(wine_of_folder | paste -sd,)" no_wine_of_folder
  else
    why="no set-up said"
  fi
  case_verdict ThreeCtrlCWhileWineSetsUpLeaveNoWineServer "$log"
}

# A Wine server of the run's folder that no record names, out of wineserver -k's reach (the folder was
# removed under it, as a stopped set-up's undoing did when a burst of signals cut the server's end
# short): the next start ends it and its services, and says so in one line.
case_AStartEndsAWineServerOfItsFolderThatNoRecordNames() {
  local log=$run_dir/run-left-server.log why= status= prefix=$run_dir/wineprefix planted left pid
  run_pid=
  mkdir -p "$prefix"
  (export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="; wineserver -p && exec wineboot -i) \
    </dev/null >/dev/null 2>&1 &
  planted=$!
  if waits_for 120 services_up; then
    left=$(wine_of_folder)
    rm -rf "$prefix"
    launch_run "$log"
    if said "$log" '^Processes of the Wine server of .*/wineprefix that no run recorded were running \(.*wineserver64.*\): ended now\.$'; then
      for pid in $(cut -d' ' -f1 <<<"$left"); do
        check "the planted $(grep "^$pid " <<<"$left") is left" gone "$pid"
      done
    else
      why="the Wine server left running was not said"
    fi
    # (ended at any moment of its start: by then it may play, and closes as its close box does)
    signal_run INT
    end_run; status=$?
    check "no end with status 0 or 130" eval '[ "$status" = 0 ] || [ "$status" = 130 ]'
    check "a process of the run is left" nothing_left
  else
    why="the planted Wine server's services never started"
  fi
  kill -KILL "$planted" 2>/dev/null; wait "$planted" 2>/dev/null
  case_verdict AStartEndsAWineServerOfItsFolderThatNoRecordNames "$log"
}

# Before Morvane is started (on a display, after the sound's line, while Wine's commands set the
# folder up for the run: a folder marked ready that Wine still makes, so that this lasts).
case_CtrlCBeforeMorvaneStartsStopsTheStart() {
  local log=$run_dir/run-before.log why= status= seen
  own_display
  ready_prefix
  launch_run "$log" "$seen"
  if said "$log" '^No sound card or sound server here'; then
    sleep 1
    signal_run INT
    stopped_with 130 "$(stopped_line Ctrl+C 'before Morvane was started')"
  else
    why="no line on the sound"
  fi
  case_verdict CtrlCBeforeMorvaneStartsStopsTheStart "$log"
}

# python3 missing (hidden in a mount namespace of the run's own; apt-get a stand-in): run.sh installs it
# first. A TERM that comes as the installation starts, before it has its session, stops it at once,
# and a failed installation is said in one line.
case_APython3InstallIsStoppedAtOnceOrSaidToFail() {
  local log why= status= mode
  if ! unshare -m true 2>/dev/null; then
    verdict APython3InstallIsStoppedAtOnceOrSaidToFail 1 ""
    echo "(not run: this machine lets no mount namespace be made)"
    return
  fi
  mkdir -p "$run_dir/bin" "$run_dir/own-python"
  cat >"$run_dir/bin/apt-get" <<END
#!/bin/sh
echo \$\$ >>"\$MORVANE_TEST_DIR/apt.pids"
case "\$MORVANE_TEST_MODE \$1" in
  "apt-fails install") exit 100 ;;
  "apt-slow update") $stand_in_hold ;;
esac
END
  # setsid, slow to make the installation's session (apt-slow): until its end has been asked once, the
  # installation has none, and ignores the signals, as it does in its first moments. It holds in a
  # process group of its own only to see that ask (its number is the installation's), which it then
  # ignores, and goes back to run.sh's group before the real setsid runs. (On the system's python, a
  # link of its own: the namespace hides /usr/bin/python3.)
  ln -f "$(readlink -f /usr/bin/python3)" "$run_dir/own-python/python3" 2>/dev/null ||
    cp "$(readlink -f /usr/bin/python3)" "$run_dir/own-python/python3"
  cat >"$run_dir/bin/setsid" <<END
#!$run_dir/own-python/python3
import os, signal, sys
test_dir = os.environ["MORVANE_TEST_DIR"]
if os.environ.get("MORVANE_TEST_MODE") == "apt-slow":
    job = os.getpgrp()
    signal.pthread_sigmask(signal.SIG_BLOCK, [signal.SIGTERM])
    signal.signal(signal.SIGTERM, signal.SIG_DFL)
    os.setpgid(0, 0)
    with open(os.path.join(test_dir, "setsid.held"), "w") as held:  # (its record, for the case to end it)
        held.write("%d %s\n" % (os.getpid(), open("/proc/self/stat").read().rsplit(")", 1)[1].split()[19]))
    while not signal.sigtimedwait([signal.SIGTERM], 0.2):
        os.kill(int(os.environ["MORVANE_TEST_PID"]), 0)  # (the test has gone: so has this)
    open(os.path.join(test_dir, "setsid.asked"), "w").close()
    signal.signal(signal.SIGTERM, signal.SIG_IGN)
    signal.pthread_sigmask(signal.SIG_UNBLOCK, [signal.SIGTERM])
    os.setpgid(0, job)
mine = os.path.dirname(os.path.abspath(__file__))  # (the real one runs; what it starts has the stand-ins)
real = next(p for p in (os.path.join(d, "setsid") for d in os.environ["PATH"].split(os.pathsep) if d != mine)
            if os.access(p, os.X_OK))
os.execv(real, ["setsid"] + sys.argv[1:])
END
  chmod +x "$run_dir/bin/apt-get" "$run_dir/bin/setsid"
  run_sh=(unshare -m sh -c 'mount --bind /dev/null /usr/bin/python3 && exec ./run.sh "$@"' sh)
  for mode in apt-slow apt-fails; do
    log=$run_dir/run-$mode.log
    run_env=(PATH="$run_dir/bin:/usr/sbin:/usr/bin:/sbin:/bin" MORVANE_TEST_DIR="$run_dir" MORVANE_TEST_MODE="$mode"
             MORVANE_TEST_PID=$$)
    launch_run "$log"
    if [ "$mode" = apt-slow ]; then
      check "the installation did not start" appears "$run_dir/setsid.held"
      signal_run TERM
      check "its end was not asked before it had its session" waits_for 3 test -e "$run_dir/setsid.asked"
      # (An installation that goes on holds run.sh until the test ends: the case ends here.)
      if gone_within 3 "$run_pid"; then
        stopped_with 143 "$(stopped_line TERM "during python3's installation")" $(cat "$run_dir/apt.pids" 2>/dev/null)
      else
        why+="${why:+; }the installation not stopped within 3 s"
        end_recorded "$(cat "$run_dir/setsid.held" 2>/dev/null)"   # (the verdict is known: it ends here)
        end_case
        break
      fi
    else
      stopped_with 1 "$(failed_line 'the installation of python3 ended with status 100')"
    fi
    end_case
  done
  run_sh=(./run.sh)
  case_verdict APython3InstallIsStoppedAtOnceOrSaidToFail "$log"
}

# No --audio-file, on a machine without a sound card whose sound server refuses the connection (a socket
# that nobody listens on): run.sh says why the sound goes to the file, then where it goes.
case_ARefusingSoundServerIsSaid() {
  local log=$run_dir/run-audio-note.log why= status= socket=$run_dir/xdg/pulse/native
  mkdir -p "$run_dir/xdg/pulse" "$run_dir/asound"
  /usr/bin/python3 -c 'import socket, sys; socket.socket(socket.AF_UNIX).bind(sys.argv[1])' "$socket"
  fake_tools
  ready_prefix
  with_tools reg-slow
  run_env+=(XDG_RUNTIME_DIR="$run_dir/xdg" MORVANE_PROC_ASOUND="$run_dir/asound")
  audio_option=()
  launch_run "$log"
  check "no line on where the sound goes" said "$log" '^No sound card or sound server here'
  check "not said why, just before" eval 'grep -B1 "^No sound card or sound server here" "$log" | head -1 |
    grep -qxF "The sound server at $socket refused the connection."'
  signal_run INT
  stopped_with 130 "$(stopped_line Ctrl+C 'before Morvane was started')"
  case_verdict ARefusingSoundServerIsSaid "$log"
}

# Two and three signals close together while a command of the start is being ended, and it takes its
# time to end (20 s after TERM): during the build, during Wine's set-up of its folder and in the last
# moment before the launch (Wine's registry commands). The first signal's stop is said once, last; the
# command and everything else of the run are gone, a half-made Wine folder too.
burst_case() {   # burst_case NAME MODE PIDFILE WHERE SIGNALS GAP
  local name=$1 mode=$2 file=$3 where=$4 signals=$5 gap=$6 log=$run_dir/run-$1.log why= status= build sig
  fake_tools
  [ "$mode" = reg-slow ] && ready_prefix
  if [ "$mode" = slow ]; then with_tools slow build; else with_tools "$mode"; fi
  run_env+=(MORVANE_TEST_STEP_GRACE_S=$((20 * scale)))
  launch_run "$log"
  if appears "$run_dir/$file.pid"; then
    build=$(cat "$run_dir/$file.pid")
    sig=${signals%%,*}
    burst "${signals//,/ }" "$gap"
    burst_end=$EPOCHREALTIME
    # The command holds on after TERM: the signal after the first KILLs it at once, and the run ends
    # within what a user would wait, 4 s, scaled by the machine as it is once the signals are sent (it
    # may have grown busier since the case began): judged then, not later. (Were the KILL missing, the
    # command would be killed once its grace after TERM is over: 5 s for a user, 20 s scaled here, so
    # that the two stay apart at any load.)
    check "no end with status $(status_of "$sig") within 4 s (scaled) of the signals: the command under way was not killed at the next signal" \
      ends_with_status "$(status_of "$sig")" "$(bound_now 4)"
    stopped_said "$(stopped_line "$(signal_name "$sig")" "${where//_/ }")" "$build"
    check "said more than once that the start is stopped" said_once "$log" '^The start is stopped'
    check "the half-made Wine folder is left" no_half_made_prefix
  else
    why="the command never started"
  fi
  case_verdict "$name" "$log"
}
case_TwoCtrlCDuringASlowBuildStopTheStartOnce() { burst_case "$entry" slow build during_the_build INT,INT 0.3; }
case_ThreeCtrlCDuringASlowBuildStopTheStartOnce() { burst_case "$entry" slow build during_the_build INT,INT,INT 0.1; }
case_TwoTermDuringASlowBuildStopTheStartOnce() { burst_case "$entry" slow build during_the_build TERM,TERM 0.5; }
case_TwoCtrlCDuringASlowWineSetUpUndoIt() { burst_case "$entry" setup-slow setup while_Wine_set_up_its_folder INT,INT 0.2; }
case_ThreeSignalsDuringASlowWineSetUpUndoIt() { burst_case "$entry" setup-slow setup while_Wine_set_up_its_folder INT,TERM,INT 0.1; }
case_TwoCtrlCJustBeforeTheLaunchStopTheStartOnce() { burst_case "$entry" reg-slow reg before_Morvane_was_started INT,INT 0.3; }
case_ThreeTermJustBeforeTheLaunchStopTheStartOnce() { burst_case "$entry" reg-slow reg before_Morvane_was_started TERM,TERM,TERM 0.1; }
