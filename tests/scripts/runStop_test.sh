#!/usr/bin/env bash
# run.sh as a user meets it on a machine without display or sound card, one case a ctest entry (each
# with its own limit and its own run folder below BUILD/run-tests/, so that a slow case fails alone):
# - stop: run.sh says that Morvane runs on a virtual display, sends the sound to the bounded file,
#   refuses a second run of the same folder, and Ctrl+C (INT to the whole job, as a terminal sends it)
#   or TERM closes Morvane as its close box does: the quit-time settings are in the Wine registry
#   afterwards, the terminal says so once they are, the virtual display is gone and run.sh exits 0;
#   a killed run.sh or supervisor leaves nothing that the next start does not end.
# - questions: Morvane has unsaved work when it is asked to close; run.sh says in one line what Morvane
#   asks and waits for the answer, given in Morvane's window or typed into run.sh's input on the
#   virtual display: Yes saves the bank file, No and Cancel leave it, Cancel keeps Morvane running and
#   the next Ctrl+C asks again, and a second Ctrl+C or TERM closes without saving and says what was not
#   saved, a third stops it at once and says what is lost.
# - early: Ctrl+C or TERM before Morvane runs (during the build, while Wine sets up its folder, before
#   Morvane is started) stops the start and says so in one line; nothing of the start is left.
# - launch: Ctrl+C or TERM while Morvane starts closes it once it has started.
# - slow: a close that saved the settings and then hangs is stopped, and said so.
# - close step: a close step that crashes on every run leaves Morvane running with its question, said so.
# - crash: a Morvane that crashes (its window up, or as a close begins) ends the run at once, said in one
#   line with Wine's words on the crash and what is lost.
#
#   runStop_test.sh --list                 the entries: NAME LIMIT NEEDS (NEEDS: folder, a copy of the
#                                          Wine folder the entry "Folder" sets up; template, that folder
#                                          to copy itself; made, the entry that sets it up)
#   runStop_test.sh RESULTS BUILD NAME     runs entry NAME; Google Test style results go to RESULTS
#   runStop_test.sh --sweep BUILD          ends and removes what any entry left (a case that ran out of
#                                          its time limit is killed without its own clean-up)
# Registered in both Windows builds (BUILD, the build folder); an entry runs in the one run.sh starts
# on this machine (scripts/machine-32bit.sh: the i686 build where 32-bit programs run, else the
# x86_64 one) and needs that build's Morvane.exe, MorvaneClose.exe and tests/morvane_runinput.exe; in
# the other it runs no case. Waits scale with the load as an entry starts (MORVANE_TIMEOUT_SCALE, the
# factor of the entries' limits, is their floor).
# What an entry starts is recorded in its run folder (test.started; its processes carry the folder's
# name in their environment, tests/scripts/testLib.sh), so that the sweep, or the entry's next run,
# ends what a case killed at any moment left.
set -uo pipefail
cd "$(dirname "$0")/../.."
SRC_DIR=$PWD

# Each entry, its time limit (seconds on a quiet machine, at least five times what it takes there) and
# what it needs. "Folder" sets up the Wine folder that the others copy (a first start costs 10 to 40 s).
list_entries() {
  cat <<'LIST'
Folder 300 made
IntClosesAsTheCloseBoxDoes 240 folder
TermClosesAsTheCloseBoxDoes 240 folder
TwoQuickCtrlCCloseWithoutAskingOnce 240 folder
AStartRightAfterAWineCommandOfItsFolderPlays 240 folder
KillingRunShClosesMorvaneAsAClosedTerminalDoes 240 folder
TheNextStartClosesTheMorvaneAKilledRunLeft 360 folder
TwoBuildingStartsOneIsRefusedAtOnce 120 none
AStartWhileAKilledRunShsStartStopsIsToldSo 120 none
ClosingTheTerminalWhileMorvaneAsksKeepsTheEdits 360 folder
AStoppedMorvaneIsKilledOnceItsCloseGivesUp 360 folder
ACloseStepThatCrashesLeavesTheQuestionInItsWindow 360 folder
ThirdCtrlCAsTheCloseEndsSaysTheSettingsAreSaved 360 folder
AQuestionAfterRunShWasKilledNamesTheSupervisor 360 folder
TheTestSeamsNeedTheTestMarker 120 folder
AFullDiskIsSaidAndNotCalledSaved 360 template
IntDuringTheBuildStopsTheStart 120 none
TermDuringTheBuildStopsTheStart 120 none
TwoCtrlCDuringASlowBuildStopTheStartOnce 120 none
ThreeCtrlCDuringASlowBuildStopTheStartOnce 120 none
TwoTermDuringASlowBuildStopTheStartOnce 120 none
TwoCtrlCDuringASlowWineSetUpUndoIt 120 none
ThreeSignalsDuringASlowWineSetUpUndoIt 120 none
TwoCtrlCJustBeforeTheLaunchStopTheStartOnce 120 none
ThreeTermJustBeforeTheLaunchStopTheStartOnce 120 none
AFailingConfigureIsSaid 120 none
AFailingWineSetUpIsSaidAndUndone 120 none
AFailingWineCommandIsSaid 120 none
AWineServerThatCannotStartIsSaid 120 none
ARunFolderThatCannotBeWrittenIsSaid 120 none
CtrlCAt0_1SecondsStopsTheStart 120 none
CtrlCAt0_3SecondsStopsTheStart 120 none
CtrlCAt0_8SecondsStopsTheStart 120 none
CtrlCWhileRunShHandsOverIsSaid 240 none
APython3InstallIsStoppedAtOnceOrSaidToFail 120 none
ARefusingSoundServerIsSaid 120 none
CtrlCWhileWineSetsUpStopsTheStart 180 none
CtrlCBeforeMorvaneStartsStopsTheStart 180 none
IntAt0_1SecondsAfterTheLaunchClosesOnceStarted 240 folder
TermAt0_5SecondsAfterTheLaunchClosesOnceStarted 240 folder
IntAt1SecondsAfterTheLaunchClosesOnceStarted 240 folder
IntAt2SecondsAfterTheLaunchClosesOnceStarted 240 folder
TermAt2_5SecondsAfterTheLaunchClosesOnceStarted 240 folder
AHangingCloseAfterTheSettingsSaysTheyAreSaved 480 folder
TermTwiceClosesWithoutSaving 360 folder
TypedYesStoresAndSavesTheBank 360 folder
CancelKeepsRunningAndNoLeavesTheBank 360 folder
SecondCtrlCClosesWithoutSaving 360 folder
ThirdCtrlCNamesWhatIsLost 360 folder
ACrashOnceItsWindowIsUpEndsTheRunAtOnce 240 folder
ACrashAsACloseBeginsIsSaidAsACrash 240 folder
ASegvToMorvanesWineProcessIsNotCalledSaved 240 folder
AKillToMorvanesWineProcessIsNotCalledSaved 240 folder
LIST
}
if [ "${1:-}" = --list ]; then list_entries; exit 0; fi

source tests/scripts/testLib.sh

# ---- The run folders, and what a killed case leaves in them

# unmount DIR: the small file system a case mounted on DIR, if any
unmount() { ! mountpoint -q "$1" || umount -l "$1"; }
# clear_run_dir DIR: what a run in DIR left ends (end_leftovers, after the file systems a case mounted
# there, which would hide its records; the Wine server of a Wine folder on one ends first), and DIR is
# removed.
clear_run_dir() {
  ! mountpoint -q "$1" || end_wine_server "$1/wineprefix"
  unmount "$1/read-only"
  unmount "$1"
  end_leftovers "$1"
  rm -rf "$1"
}
if [ "${1:-}" = --sweep ]; then
  for dir in "$2"/run-tests/*/; do
    [ -d "$dir" ] || continue
    # (A folder whose test still runs is its own.)
    if proc_alive "$(sed -n 's/^test //p' "$dir/test.started" 2>/dev/null)"; then
      echo "${dir%/}: its test still runs; left to it"
      continue
    fi
    clear_run_dir "${dir%/}"
  done
  rmdir "$2/run-tests" 2>/dev/null
  exit 0
fi

results=$1
entry=$3
source scripts/machine-32bit.sh
morvane_32bit_decide
if [ "$(cd "$2" && pwd)" != "$SRC_DIR/build/$(morvane_run_build)" ]; then
  echo "run.sh starts build/$(morvane_run_build) on this machine, not $2: no case runs here"
  write_results "$results" runStop RunScript
  exit 0
fi
read -r _ _ needs < <(list_entries | grep "^$entry ") || { echo "runStop_test.sh: no entry '$entry'" >&2; exit 2; }
build_dir=$SRC_DIR/build/$(morvane_run_build)
runs=$build_dir/run-tests
template=$runs/Folder
run_dir=$runs/$entry
display=   # the display of the run under way (its virtual one, or the test's own)
clear_run_dir "$run_dir"   # an earlier run of this entry that was killed
mkdir -p "$run_dir"
records_open "$run_dir"
# Whatever happened, nothing this test started outlives it: the run's persistent Wine server included.
finish() {
  [ -n "${run_pid:-}" ] && end_case
  [ -n "${held_sink:-}" ] && kill -CONT "$held_sink" 2>/dev/null
  end_wine_server "$run_dir/wineprefix"
  [ -n "${held_morvane:-}" ] && kill -CONT "$held_morvane" 2>/dev/null
  unmount "$run_dir/read-only"
  unmount "$run_dir"
  end_leftovers "$run_dir"
  [ "$entry" = Folder ] && [ -n "$folder_ready" ] || rm -rf "$run_dir"
}
folder_ready=
trap finish EXIT
trap '' PIPE   # a run.sh that ended before its input was typed into fails its case, not the test
# own_display: a display of the test's own (recorded as it starts), its name in $seen; DISPLAY stays unset
own_display() {
  unset DISPLAY
  XVFB_RECORD=/dev/fd/$records_fd source scripts/start-xvfb.sh
  seen=$DISPLAY
  unset DISPLAY
}
# take_folder: the run's Wine folder, a copy of the one "Folder" set up.
take_folder() { [ -f "$template/.folder-ready" ] && take_wine_folder "$template/wineprefix" "$run_dir/wineprefix"; }
tail_of() { tail -4 "$1" | tr '"<>&\n' "'...|"; }   # a log's end, fit for a failure message

# launch_run LOG [DISPLAY]: starts run.sh in a job of its own (so it gets INT as a terminal's Ctrl+C
# would give it), without a display or on DISPLAY, its input a pipe the test types into (fd 7).
# run_options (--no-build) and run_env (none) are passed to it.
run_options=(--no-build)
run_env=()
launcher=()   # (what starts it: a core of its own, for one case)
run_sh=(./run.sh)
audio_option=(--audio-file)
launch_run() {
  exec 7>&-
  rm -rf "$run_dir/audio" "$run_dir/input"
  mkfifo "$run_dir/input"
  # Opened here, read and write (which does not wait for a reader), before run.sh's job starts: that
  # job's own opening of it then does not wait either. A job left waiting there, its test killed, would
  # be a process whose environment (as /proc shows it before its program starts) lacks the test's
  # MORVANE_TEST_RUN: nothing would ever end it.
  exec 7<>"$run_dir/input"
  local display=(-u DISPLAY)
  [ -n "${2:-}" ] && display=(DISPLAY="$2")
  set -m
  # run.sh takes the run's decision on 32-bit programs (test.sh's, or this test's own check), as the
  # test took it to find its build folder: one decision per run; INT and PIPE reach it as a terminal's
  # job, whatever started the test (a job a script starts in the background ignores INT; this test
  # ignores PIPE).
  "${launcher[@]}" /usr/bin/python3 -c 'import os, signal as s, sys; [s.signal(n, s.SIG_DFL) for n in (s.SIGINT, s.SIGPIPE)]; os.execvp("env", ["env"] + sys.argv[1:])' \
    "${display[@]}" MORVANE_RUN_DIR="$run_dir" "${run_env[@]}" \
    "${run_sh[@]}" "${run_options[@]}" "${audio_option[@]}" <"$run_dir/input" 7>&- >"$1" 2>&1 &
  run_pid=$!
  record_started job "$run_pid"; run_job=$recorded
  set +m
  watch_run
}
# While run.sh runs, the processes of its run (its supervisor, its virtual display) are noted in
# $run_dir/seen, so that a case can tell afterwards that none of them is left.
# (It looks 50 times a second, so it starts no process: each would cost this machine a few ms.)
watch_run() {
  : >"$run_dir/seen"
  local test_record
  test_record="$$ $(proc_started $$)"
  # (None of the test's output or input: a watcher left behind by a killed test would hold ctest's pipe,
  # and ctest would wait for the entry's limit. It ends with the test: what the run left is then the
  # entry's next run's, or the sweep's, to end; ending it from here would race that next run.)
  (
    while kill -0 "$run_pid" 2>/dev/null && proc_alive "$test_record"; do
      while read -r kind pid _; do
        case $kind in supervisor | xvfb) echo "$pid" ;; esac
      done 2>/dev/null <"$run_dir/run.state"
      nap 0.02
    done >>"$run_dir/seen"
  ) </dev/null >/dev/null 2>&1 7>&- &
  watcher=$!
}
# nothing_left [PID...]: no process of the run is left (its supervisor, its virtual display, the PIDs
# named) and no Wine server of its folder.
nothing_left() {
  wait "$watcher" 2>/dev/null
  local pid
  for pid in $(sort -u "$run_dir/seen") "$@"; do gone "$pid" || return 1; done
  ! WINEPREFIX=$run_dir/wineprefix wineserver -k </dev/null >/dev/null 2>&1
}
# start_run LOG [DISPLAY]: launch_run, then waits until Morvane plays into the sound file.
start_run() { launch_run "$@" && plays; }
plays() { waits_while "$run_pid" 60 playing; }   # waits until the run under way plays into the sound file
playing() { compgen -G "$run_dir/audio/out-*.raw" >/dev/null && [ -n "$(find "$run_dir/audio" -name 'out-*.raw' -size +8k)" ]; }
signal_run() {   # signal_run INT|TERM: Ctrl+C reaches the whole job, TERM run.sh alone (as kill sends it)
  if [ "$1" = INT ]; then kill -INT -- "-$run_pid"; else kill "-$1" "$run_pid"; fi 2>/dev/null
}
type_line() { echo "$1" >&7; } 2>/dev/null   # type_line TEXT: typed into run.sh's input
end_run() {   # end_run [SECONDS]: the status of run.sh, or 124 when it did not end within 60 s or SECONDS (scaled)
  if waits_for "${1:-60}" has_ended "$run_pid"; then ended_at=$EPOCHREALTIME; exec 7>&-; wait "$run_pid"; return; fi
  kill -KILL -- "-$run_pid" 2>/dev/null; exec 7>&-; return 124
}
stop_run() { signal_run "$1"; end_run; }   # stop_run SIGNAL
# end_case: after a case, nothing of its run is left (run.sh, its Morvane, its virtual display), also
# when run.sh did not end.
end_case() {
  local sup xvfb
  sup=$(state_entry supervisor); xvfb=$(state_entry xvfb)
  kill -0 "${run_pid:-}" 2>/dev/null || [ -n "$sup" ] || return 0
  end_recorded "${run_job:-}"
  [ -n "$sup" ] && end_recorded "$sup"
  [ -n "$xvfb" ] && end_recorded "$xvfb" TERM
  WINEPREFIX=$run_dir/wineprefix wineserver -k </dev/null >/dev/null 2>&1
  rm -f "$run_dir/run.state"
  return 0
}
# state_of supervisor|xvfb|morvane: the number of a process of the run under way (run.sh's supervisor
# keeps them in run.state, each with its start time).
state_of() { local entry; entry=$(state_entry "$1") && echo "${entry%% *}"; }
state_entry() {   # its "PID START"
  local kind rest
  while read -r kind rest; do [ "$kind" = "$1" ] && { echo "$rest"; return 0; }; done 2>/dev/null <"$run_dir/run.state"
  return 1
}
# said LOG PATTERN [COUNT]: waits (60 s at most, while run.sh runs) until COUNT (1) lines match.
said() { waits_while "$run_pid" 60 lines_match "$1" "$2" "${3:-1}"; }
lines_match() { [ "$(grep -cE -- "$2" "$1")" -ge "$3" ]; }   # lines_match LOG PATTERN COUNT
display_of() { sed -nE 's/.*virtual display \((:[0-9]+)\).*/\1/p' "$1" | head -1; }
# A value Morvane can never save stands in its settings while it runs; its close writes the real ones.
plant() {
  WINEPREFIX=$run_dir/wineprefix WINEDEBUG=-all wine reg add 'HKCU\Software\Veltrano\Morvane' /v "$1" \
    /t REG_DWORD /d 77 /f </dev/null >/dev/null 2>&1
}
settings_saved() {
  grep -qE '^"enablePgm"=dword:0000000[01]' "$run_dir/wineprefix/user.reg" 2>/dev/null &&
    grep -qE '^"oneWindow"=dword:0000000[01]' "$run_dir/wineprefix/user.reg"
}

closed_line='^Morvane has closed; its settings are saved\.$'
# The settings are said to be saved once, as the last line, after they are.
settings_said() { [ "$(grep -c 'settings are saved' "$1")" = 1 ] && tail -1 "$1" | grep -qE "$closed_line"; }

# ---- Ctrl+C or TERM before Morvane runs

# Stand-ins on PATH for the commands of the start, each as MORVANE_TEST_MODE says (every package
# counts as installed): the build runs until it is ended, or holds on after TERM until it is killed
# (slow); the configure fails (configure-fails); Wine's set-up fails (setup-fails) or ends slowly
# (setup-slow); Wine's registry commands fail (reg-fails) or end slowly (reg-slow). Each notes its
# process id in $run_dir/NAME.pid; other Wine commands go to the real Wine. A stand-in that runs or
# holds on does so until it is killed, or until the test that started it has gone (stand_in_hold):
# never for a time of its own, which a busy machine would outlast.
stand_in_hold='while kill -0 "$MORVANE_TEST_PID" 2>/dev/null; do sleep 0.2; done'
fake_tools() {
  mkdir -p "$run_dir/bin"
  cat >"$run_dir/bin/cmake" <<END
#!/bin/sh
case " \$* " in
  *" --build "*) echo \$\$ >"\$MORVANE_TEST_DIR/build.pid"; echo build >>"\$MORVANE_TEST_DIR/cmake.calls"
    [ "\$MORVANE_TEST_MODE" != slow ] || trap '$stand_in_hold; exit 143' TERM
    $stand_in_hold; exit ;;
esac
echo configure >>"\$MORVANE_TEST_DIR/cmake.calls"
[ "\$MORVANE_TEST_MODE" != configure-fails ]
END
  stand_in wineboot setup 3
  stand_in wine reg 5 reg
  printf '#!/bin/sh\nfor p; do case $p in -*) ;; *) echo "install ok installed $p all" ;; esac; done\n' >"$run_dir/bin/dpkg-query"
  chmod +x "$run_dir/bin/"*
}
# the processes of Morvane running in the run's Wine folder
morvanes() {
  local pid
  for pid in $(pgrep -f 'Morvane\.exe'); do
    tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -qxF "WINEPREFIX=$run_dir/wineprefix" && echo "$pid"
  done
}
# stand_in COMMAND KIND STATUS [FIRST]: COMMAND (with FIRST as its first argument, when named) notes
# its process id in KIND.pid and, as the mode says, fails with STATUS (KIND-fails) or runs, and holds
# on after TERM, until it is killed (KIND-slow); otherwise the real COMMAND runs.
stand_in() {
  cat >"$run_dir/bin/$1" <<END
#!/bin/sh
if [ -z "${4:-}" ] || [ "\$1" = "${4:-}" ]; then
  echo \$\$ >"\$MORVANE_TEST_DIR/$2.pid"
  case \$MORVANE_TEST_MODE in
    $2-fails) exit $3 ;;
    $2-slow) trap '$stand_in_hold; exit 143' TERM; $stand_in_hold; exit ;;
  esac
fi
PATH=\${PATH#*:} exec $1 "\$@"
END
}
# with_tools MODE [build]: the next run takes the stand-ins in MODE (with the build, or --no-build).
# A run that builds starts from a source tree of the case's own (own_tree).
with_tools() {
  run_env=(PATH="$run_dir/bin:$PATH" MORVANE_TEST_DIR="$run_dir" MORVANE_TEST_MODE="$1" MORVANE_TEST_PID=$$)
  if [ "${2:-}" = build ]; then run_options=(); own_tree; else run_options=(--no-build); fi
  rm -f "$run_dir"/{build,setup,reg}.pid
}
# own_tree: run.sh and scripts/ copied into a source tree of the case's own, where the runs start:
# its build folder, and the lock a build takes on it, are the case's own, so that no case waits for
# the build of another.
own_tree() {
  mkdir -p "$run_dir/tree"
  cp -p run.sh "$run_dir/tree/" && cp -pR scripts "$run_dir/tree/" && run_sh=("$run_dir/tree/run.sh")
}
# a Wine folder that counts as set up (no real Wine needed until Morvane starts)
ready_prefix() { mkdir -p "$run_dir/wineprefix/dosdevices"; touch "$run_dir/wineprefix/.morvane-ready"; }
appears() { waits_while "$run_pid" 60 test -e "$1"; }   # appears FILE: waits (60 s at most, while run.sh runs) until it exists
stopped_line() { echo "^The start is stopped \(${1//+/\\+} $2\): Morvane was not started\.$"; }
failed_line() { echo "^The start failed: $1; Morvane was not started\.$"; }
no_sound() { ! compgen -G "$run_dir/audio/out-*.raw" >/dev/null; }
gone() { gone_within 10 "$1"; }
gone_within() { waits_for "$1" has_ended "$2"; }   # gone_within SECONDS PID
either_gone_within() { waits_for "$1" either_ended "$2" "$3"; }   # either_gone_within SECONDS PID PID
either_ended() { has_ended "$1" || has_ended "$2"; }
last_line_is() { tail -1 "$log" | grep -qE -- "$1"; }
no_half_made_prefix() { [ ! -e "$run_dir/wineprefix" ] || [ -e "$run_dir/wineprefix/.morvane-ready" ]; }
# the start stopped (or failed): run.sh ended with STATUS, its last line LINE, no sound played, nothing
# of the run left (PIDs: the stand-ins it ran)
stopped_with() {
  check "no end with status $1" ends_with_status "$1"
  check "not said last that the start is stopped" last_line_is "$2"
  check "Morvane played" no_sound
  check "a process of the run is left" nothing_left "${@:3}"
}
# waits (10 s at most) until run.sh has run its first lines: it runs (its launcher has become the shell
# that runs it) and catches TERM (its traps are set). No process is started meanwhile, so that the
# moment is taken at once.
traps_set() {
  local line cmd until=$(( ${EPOCHREALTIME/./} + 10000000 * scale ))
  while (( ${EPOCHREALTIME/./} < until )); do
    cmd=
    { read -r -d '' _; read -r -d '' cmd; } <"/proc/$run_pid/cmdline" 2>/dev/null
    if [ "$cmd" = ./run.sh ]; then
      while read -r line; do
        [[ $line = SigCgt:* ]] && line=${line#SigCgt:} && (( 0x${line//[[:space:]]/} & 0x4000 )) && return 0
      done <"/proc/$run_pid/status" 2>/dev/null
    fi
    kill -0 "$run_pid" 2>/dev/null || return 1
  done
  return 1
}
signal_name() { if [ "$1" = INT ]; then echo Ctrl+C; else echo TERM; fi; }
status_of() { if [ "$1" = INT ]; then echo 130; else echo 143; fi; }
# burst SIGNALS GAP: each signal (INT or TERM), GAP seconds apart
burst() { local sig first=1; for sig in $1; do ((first)) || sleep "$2"; first=0; signal_run "$sig"; done; }

# ---- Ctrl+C or TERM while Morvane starts (its window made, the start-up splash up, or not yet)

# launched: waits (60 s at most, while run.sh runs) until run.sh's supervisor has started Morvane's wine
# process
launched() { waits_while "$run_pid" 60 morvane_launched; }
morvane_launched() {
  local sup
  sup=$(state_of supervisor) && [ -n "$(pgrep -P "$sup" -f 'Morvane\.exe' | head -1)" ]
}

# ---- Morvane asks before it closes

run_wine() {   # a Windows program in the run's Wine folder, on the run's display
  DISPLAY=$display WINEPREFIX=$run_dir/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" wine "$@" \
    </dev/null 2>/dev/null
}
input() { run_wine "$build_dir/tests/morvane_runinput.exe" "$@" >/dev/null; }
# The sound edited as the user does: the Effect page (Window > Effect), a click on its on switch (21..67
# x 46..59 on the page, the page 72 pixels below the top of the window). A switch flipped always differs
# from the preset, whatever an earlier case stored into it (a tab clicked would not, once stored).
edit_sound() { input command 20009 && input click 44 124; }
open_bank() { input command 20016; }   # File > the first recent file: the test's bank
in_window() { run_wine "$build_dir/source/app/MorvaneClose.exe" --answer "$1" >/dev/null; }   # a click on that button
bank=$run_dir/banks/test.glo
bank_sum() { md5sum <"$bank"; }
not_said() { ! grep -qE -- "$2" "$1"; }
said_once() { [ "$(grep -cE -- "$2" "$1")" = 1 ]; }
store_question='^Morvane asks: "The sound .* has edits that are not stored in its preset [0-9]+\. Store them into preset [0-9]+\? No discards them\."'
save_question='^Morvane asks: "Save changes to test(\.glo)?\?"'
typed_here=' Its window is on the virtual display :[0-9]+, which nobody sees: type y \(Yes\), n \(No\) or c \(Cancel\) and Enter to answer here, or press Ctrl\+C again to close Morvane without saving\.$'
typed_here_no_ctrl_c_yet=${typed_here/Ctrl\\+C again/Ctrl\\+C}   # (a close no Ctrl+C started)
in_its_window=' Answer it in Morvane.s window \(Yes, No or Cancel\); Ctrl\+C again closes Morvane without saving\.$'

# question_run NAME LOG [DISPLAY] [bank]: writes the test's bank and starts run.sh, which opens it,
# when asked to, and edits the sound; false (the case failed) when any of it did not happen.
question_run() {
  if [ "${4:-}" = bank ] && ! write_bank; then
    verdict "$1" 0 "no bank file $bank"
    return 1
  fi
  if ! start_run "$2" "${3:-}"; then
    verdict "$1" 0 "no sound in $run_dir/audio: $(tail_of "$2")"
    return 1
  fi
  display=${3:-$(display_of "$2")}
  if { [ "${4:-}" = bank ] && ! open_bank; } || ! edit_sound; then
    verdict "$1" 0 "the bank could not be opened or the sound edited"
    return 1
  fi
  plant enablePgm; plant oneWindow
}

# check WHAT COMMAND...: runs the command; when it fails, WHAT joins the case's list of faults ($why).
check() { "${@:2}" || why+="${why:+; }$1"; }
bank_is() { [ "$(bank_sum)" "$1" "$2" ]; }
# close_limit_wait: how long to wait for run.sh's close to reach its limit, taken just after Ctrl+C, in
# seconds before the test's factor: run.sh waits 40 s times the time factor as its close starts, and
# the machine may be busier than at the test's start; so 100 s times the greater of that factor and the
# test's own.
close_limit_wait() {
  local now
  now=$(morvane_time_factor) || now=$scale
  ((now > scale)) || now=$scale
  echo $(((100 * now + scale - 1) / scale))
}
ends_with_status() { end_run "${@:2}"; status=$?; [ "$status" = "$1" ]; }   # STATUS [SECONDS]
case_verdict() { [ -z "$why" ]; verdict "$1" $((! $?)) "$why (status ${status:-none}): $(tail_of "$2")"; }


# ---- The entries

# The Wine folder the other entries copy: a first start sets it up and plays, and Ctrl+C closes it.
case_Folder() {
  local log=$run_dir/run-first.log why= status=
  if start_run "$log"; then
    signal_run INT
    check "no end with status 0" ends_with_status 0
    check "not said once, last, that the settings are saved" settings_said "$log"
  else
    why="no sound in $run_dir/audio"
  fi
  case_verdict FirstStartSetsUpItsFolderAndPlays "$log"
  end_case
  WINEPREFIX=$run_dir/wineprefix wineserver -k </dev/null >/dev/null 2>&1
  WINEPREFIX=$run_dir/wineprefix wineserver -w </dev/null >/dev/null 2>&1
  if [ -z "$why" ]; then
    rm -rf "$run_dir/audio" "$run_dir"/*.log "$run_dir/input"
    touch "$run_dir/.folder-ready"; folder_ready=1
  fi
}

# INT or TERM: Morvane closes as its close box does, saves its settings, says so and ends its display.
close_case() {   # close_case INT|TERM
  local sig=$1 log=$run_dir/run-$1.log display status xvfb second code
  if ! start_run "$log"; then
    verdict "${sig}StartsAndPlaysIntoTheFile" 0 "no sound in $run_dir/audio: $(tail_of "$log")"
    return
  fi
  verdict "${sig}StartsAndPlaysIntoTheFile" 1 ""
  if [ "$sig" = INT ]; then
    grep -q "No display here: Morvane runs on a virtual display" "$log"; verdict SaysItRunsOnAVirtualDisplay $((! $?)) "no display note"
    grep -q "sound goes to $run_dir/audio/out-\*.raw" "$log"; verdict SaysWhereTheSoundGoes $((! $?)) "no sound-file note"
    if [ "$(morvane_run_build)" = win64 ]; then
      grep -qxF "Morvane starts its 64-bit build under 64-bit Wine: $MORVANE_32BIT_NOTE." "$log"
      verdict SaysItStartsThe64BitBuild $((! $?)) "no line on the 64-bit build with the run's reason ($MORVANE_32BIT_NOTE)"
    else
      grep -qxF "Morvane starts its 32-bit build, the shipped one, under 32-bit Wine: $MORVANE_32BIT_NOTE." "$log"
      verdict SaysItStartsThe32BitBuild $((! $?)) "no line on the 32-bit build with the run's reason ($MORVANE_32BIT_NOTE)"
    fi
    second=$(env -u DISPLAY MORVANE_RUN_DIR="$run_dir" timeout $((30 * scale)) ./run.sh --no-build --audio-file 2>&1 </dev/null); code=$?
    [ "$code" = 1 ] && grep -q "already running" <<<"$second"; verdict ASecondRunOfTheSameFolderIsRefused $((! $?)) "status $code: $second"
  fi
  plant enablePgm; plant oneWindow
  display=$(display_of "$log")
  xvfb=$(state_of xvfb)
  stop_run "$sig"; status=$?
  [ "$status" = 0 ]; verdict "${sig}EndsRunShWithStatusZero" $((! $?)) "run.sh status $status: $(tail_of "$log")"
  settings_saved; verdict "${sig}SavesTheQuitTimeSettings" $((! $?)) "enablePgm or oneWindow not written at the close"
  ! grep -q "^Morvane asks" "$log" && settings_said "$log"
  verdict "${sig}ClosesAtOnceAndSaysTheSettingsAreSaved" $((! $?)) "$(tail_of "$log")"
  # The virtual display's server is gone (its display number may serve another program soon after).
  [ -n "$xvfb" ] && gone_within 30 "$xvfb"
  verdict "${sig}EndsTheVirtualDisplay" $((! $?)) "the server of display $display (process ${xvfb:-none found}) still there"
}
case_IntClosesAsTheCloseBoxDoes() { close_case INT; }
case_TermClosesAsTheCloseBoxDoes() { close_case TERM; }

# Two Ctrl+C at once: the first starts the close as the close box does, the second closes without
# asking; each is said at most once, nothing is asked, and the settings are saved.
case_TwoQuickCtrlCCloseWithoutAskingOnce() {
  local log=$run_dir/run-int-int-quick.log status
  if start_run "$log"; then
    plant enablePgm; plant oneWindow
    signal_run INT; sleep 0.1; signal_run INT
    end_run; status=$?
    # (While Morvane still starts, its own close may end it before the second step has looked: that
    # step then has nothing to say.)
    [ "$status" = 0 ] && [ "$(grep -c '^Closing Morvane as its close box does\.\.\.$' "$log")" = 1 ] &&
      [ "$(grep -c '^Closing Morvane without asking: it has nothing unsaved\.$' "$log")" -le 1 ] &&
      ! grep -qE '^(Morvane (asks|says|shows)|Closing Morvane without saving)' "$log" &&
      settings_saved && settings_said "$log"
    verdict TwoQuickCtrlCCloseWithoutAskingOnce $((! $?)) "status $status: $(tail_of "$log")"
  else
    verdict TwoQuickCtrlCCloseWithoutAskingOnce 0 "no sound in $run_dir/audio: $(tail_of "$log")"
  fi
}

# A start right after a Wine command of its folder (whose server lingers a few seconds, with a desktop
# made for no display): Morvane's window opens on the run's display and it plays.
case_AStartRightAfterAWineCommandOfItsFolderPlays() {
  local log=$run_dir/run-after-wine-command.log
  plant enablePgm
  if start_run "$log"; then
    verdict AStartRightAfterAWineCommandOfItsFolderPlays 1 ""
    stop_run INT >/dev/null
  else
    verdict AStartRightAfterAWineCommandOfItsFolderPlays 0 "no sound in $run_dir/audio: $(tail_of "$log")"
  fi
}

# run.sh killed outright (no trap runs): its supervisor, left without it, closes Morvane as a closed
# terminal does (as its close box does; never a second close signal), and nothing of the run is left.
case_KillingRunShClosesMorvaneAsAClosedTerminalDoes() {
  local log=$run_dir/run-killed.log why= status= sup
  if start_run "$log"; then
    plant enablePgm; plant oneWindow
    sup=$(state_of supervisor)
    kill -KILL "$run_pid"
    check "the supervisor did not end" gone_within 60 "$sup"
    check "not said that Morvane has closed" said "$log" "$closed_line"
    check "settings not saved" settings_saved
    check "a process of the run is left" nothing_left
  else
    why="no sound in $run_dir/audio"
  fi
  case_verdict KillingRunShClosesMorvaneAsAClosedTerminalDoes "$log"
}

# The supervisor killed outright as well, while Morvane has an edit not stored: the next start closes
# the Morvane it left as its close box does (asking here, as the earlier run would have), ends its Wine
# server and virtual display, says so, and plays. Nothing is killed unasked: the settings are saved.
case_TheNextStartClosesTheMorvaneAKilledRunLeft() {
  local log=$run_dir/run-orphaned.log why= status= sup xvfb
  question_run TheNextStartClosesTheMorvaneAKilledRunLeft "$log" || return
  sup=$(state_of supervisor); xvfb=$(state_of xvfb)
  kill -KILL "$run_pid" "$sup"
  log=$run_dir/run-after-orphaned.log
  launch_run "$log"
  check "not said that the earlier Morvane closes as its close box does" said "$log" \
    '^An earlier run of this folder was stopped outright and left Morvane running: it closes as its close box does\.$'
  check "its question not asked here" said "$log" "$store_question$typed_here_no_ctrl_c_yet"
  type_line n
  check "not said that the earlier Morvane has closed" said "$log" "^The earlier run's Morvane has closed; its settings are saved\.$"
  check "its settings not saved" settings_saved
  check "not said what else the killed run left" said "$log" \
    '^An earlier run of this folder was stopped outright and left its Wine server and its virtual display running: ended now\.$'
  check "the earlier virtual display is left" gone "${xvfb:-none}"
  check "the next start did not play" plays
  plant enablePgm; plant oneWindow
  signal_run INT
  check "the second run did not close" ends_with_status 0
  check "not said last that the settings are saved" last_line_is "$closed_line"
  case_verdict TheNextStartClosesTheMorvaneAKilledRunLeft "$log"
}

# During the build: Ctrl+C or TERM ends the build and the start.
build_stop_case() {   # build_stop_case INT|TERM
  local sig=$1 name log=$run_dir/run-build-$1.log why= status= build
  name=$(signal_name "$sig")
  fake_tools
  with_tools build build
  launch_run "$log"
  if appears "$run_dir/build.pid"; then
    build=$(cat "$run_dir/build.pid")
    signal_run "$sig"
    stopped_with "$(status_of "$sig")" "$(stopped_line "$name" 'during the build')" "$build"
  else
    why="the build never started"
  fi
  case_verdict "${sig}DuringTheBuildStopsTheStart" "$log"
}
case_IntDuringTheBuildStopsTheStart() { build_stop_case INT; }
case_TermDuringTheBuildStopsTheStart() { build_stop_case TERM; }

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
    stopped_with "$(status_of "$sig")" "$(stopped_line "$(signal_name "$sig")" "${where//_/ }")" "$build"
    # The command holds on after TERM: the signal after the first KILLs it at once, and the run ends
    # within what a user would wait, 4 s, scaled as every wait here. (Were the KILL missing, the
    # command would be killed once its grace after TERM is over: 5 s for a user, 20 s scaled here, so
    # that the two stay five times apart at any load.)
    check "the command under way was not killed at the next signal" \
      eval '[ $(( ${ended_at/./} - ${burst_end/./} )) -lt $((4000000 * scale)) ]' 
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

# Ctrl+C or TERM while Morvane starts (its window made, the start-up splash up, or not yet): it closes
# once started, saves its settings, asks nothing, and nothing of the run is left.
launch_case() {   # launch_case INT|TERM DELAY
  local sig=$1 delay=$2 log=$run_dir/run-launch-$1-$2.log why= status=
  plant enablePgm; plant oneWindow
  launch_run "$log"
  if launched; then
    sleep "$delay"
    signal_run "$sig"
    check "no end with status 0" ends_with_status 0
    check "not said once, last, that the settings are saved" settings_said "$log"
    check "asked or showed something" not_said "$log" '^Morvane (asks|says|shows)'
    check "settings not saved" settings_saved
    check "a process of the run is left" nothing_left
  else
    why="Morvane was not launched"
  fi
  case_verdict "${sig}At${delay/./_}SecondsAfterTheLaunchClosesOnceStarted" "$log"
}
case_IntAt0_1SecondsAfterTheLaunchClosesOnceStarted() { launch_case INT 0.1; }
case_TermAt0_5SecondsAfterTheLaunchClosesOnceStarted() { launch_case TERM 0.5; }
case_IntAt1SecondsAfterTheLaunchClosesOnceStarted() { launch_case INT 1; }
case_IntAt2SecondsAfterTheLaunchClosesOnceStarted() { launch_case INT 2; }
case_TermAt2_5SecondsAfterTheLaunchClosesOnceStarted() { launch_case TERM 2.5; }

# Morvane's sound into the file is held (its sink stopped): its close saves the settings, then waits
# on its audio. After 40 s run.sh stops it and says that its settings are saved, which they are.
case_AHangingCloseAfterTheSettingsSaysTheyAreSaved() {
  local log=$run_dir/run-slow.log why= status= sink
  if start_run "$log"; then
    plant enablePgm; plant oneWindow
    sink=$(pgrep -f "audio-sink\.py .*$run_dir/audio" | head -1)
    if [ -n "$sink" ]; then
      kill -STOP "$sink"; held_sink=$sink
      signal_run INT
      check "no end with status 1" ends_with_status 1 "$(close_limit_wait)"
      check "not said last that the settings are saved" last_line_is \
        '^Morvane has saved its settings but has not ended for [0-9]+ seconds: it is stopped; its settings are saved\.$'
      check "settings not saved" settings_saved
      kill -CONT "$sink"; held_sink=
      check "a process of the run is left" nothing_left "$sink"
    else
      why="no sound sink found"
    fi
  else
    why="no sound in $run_dir/audio"
  fi
  case_verdict AHangingCloseAfterTheSettingsSaysTheyAreSaved "$log"
}

# TERM, and TERM again while Morvane asks: it closes without saving, and says that the sound's edits
# are lost.
case_TermTwiceClosesWithoutSaving() {
  local log=$run_dir/run-term-term.log why= status=
  question_run TermTwiceClosesWithoutSaving "$log" || return
  signal_run TERM
  check "no question" said "$log" "$store_question$typed_here"
  signal_run TERM
  check "no words on what is lost" \
    said "$log" '^Closing Morvane without saving\. Not saved: the edits of its sound that were not stored into its preset\.$'
  check "no end with status 0" ends_with_status 0
  check "settings not saved" settings_saved
  check "not said once, last, that the settings are saved" settings_said "$log"
  case_verdict TermTwiceClosesWithoutSaving "$log"
}

# The test's bank: written by Morvane's own code into a file of the run, and named as the first
# recent file, so that the File menu opens it.
write_bank() {
  mkdir -p "$(dirname "$bank")"
  input bank "Z:${bank//\//\\}"
  WINEPREFIX=$run_dir/wineprefix WINEDEBUG=-all wine reg add 'HKCU\Software\Veltrano\Morvane' /v "bankPath 0" \
    /d "Z:${bank//\//\\}" /f </dev/null >/dev/null 2>&1
  [ -s "$bank" ]
}

# Ctrl+C: Morvane asks whether to store the edits, then whether to save the bank; y typed into run.sh's
# input answers each, and the bank file is written.
case_TypedYesStoresAndSavesTheBank() {
  local log=$run_dir/run-yes.log why= status= before
  question_run TypedYesStoresAndSavesTheBank "$log" "" bank || return
  before=$(bank_sum)
  signal_run INT
  check "no store question" said "$log" "$store_question$typed_here"
  type_line y
  check "no save question" said "$log" "$save_question$typed_here"
  type_line y
  check "no end with status 0" ends_with_status 0
  check "the bank file unchanged" bank_is != "$before"
  check "not said once, last, that the settings are saved" settings_said "$log"
  case_verdict TypedYesStoresAndSavesTheBank "$log"
}

# On a display: the question is answered in Morvane's window. Cancel keeps Morvane running and the
# next Ctrl+C asks again; No then closes it with the bank file as it was.
case_CancelKeepsRunningAndNoLeavesTheBank() {
  local log=$run_dir/run-cancel-no.log why= status= before seen
  own_display
  question_run CancelKeepsRunningAndNoLeavesTheBank "$log" "$seen" bank || return
  before=$(bank_sum)
  signal_run INT
  check "no store question" said "$log" "$store_question$in_its_window"
  in_window c
  check "not said that Morvane keeps running" said "$log" "Morvane keeps running"
  check "run.sh ended at Cancel" kill -0 "$run_pid"
  signal_run INT
  check "not asked again" said "$log" "$store_question$in_its_window" 2
  in_window n
  check "no end with status 0" ends_with_status 0
  check "the bank file changed" bank_is = "$before"
  check "asked to save the bank" not_said "$log" "$save_question"
  check "settings not saved" settings_saved
  check "not said once, last, that the settings are saved" settings_said "$log"
  case_verdict CancelKeepsRunningAndNoLeavesTheBank "$log"
}

# The edits stored (y), then Ctrl+C again while Morvane asks to save the bank: it closes without
# saving, says that the bank's changes are lost, and the file is as it was.
case_SecondCtrlCClosesWithoutSaving() {
  local log=$run_dir/run-int-int.log why= status= before
  question_run SecondCtrlCClosesWithoutSaving "$log" "" bank || return
  before=$(bank_sum)
  signal_run INT
  check "no store question" said "$log" "$store_question$typed_here"
  type_line y
  check "no save question" said "$log" "$save_question$typed_here"
  signal_run INT
  check "no words on what is lost" \
    said "$log" '^Closing Morvane without saving\. Not saved: the changes to its bank since it was last saved\.$'
  check "no end with status 0" ends_with_status 0
  check "the bank file changed" bank_is = "$before"
  check "settings not saved" settings_saved
  check "not said once, last, that the settings are saved" settings_said "$log"
  case_verdict SecondCtrlCClosesWithoutSaving "$log"
}

# Three Ctrl+C at once: Morvane is stopped, and the line says what is lost: the sound's edits, and its
# settings unless its close had saved them already (a busy machine may let it get so far meanwhile), or
# saves them as it is stopped (a last line then says they were saved after all).
case_ThirdCtrlCNamesWhatIsLost() {
  local log=$run_dir/run-int-3.log why= status=
  question_run ThirdCtrlCNamesWhatIsLost "$log" || return
  signal_run INT; sleep 0.2; signal_run INT; sleep 0.2; signal_run INT
  check "no end with status 1" ends_with_status 1
  check "not said once what is lost" said_once "$log" \
    '^Morvane is stopped at once(\. Not saved: its settings; |; its settings were saved already\. Not saved: )the edits of its sound that were not stored into its preset\.$'
  check "said that the settings are saved as a close saves them" not_said "$log" 'settings are saved'
  if grep -qE 'settings were saved (already|after all)' "$log"; then
    check "the settings not saved" settings_saved
  else
    check "the settings saved" eval '! settings_saved'
  fi
  case_verdict ThirdCtrlCNamesWhatIsLost "$log"
}

# ---- Morvane crashes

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
morvane_seen() { morvane=$(morvanes | head -1); [ -n "$morvane" ]; }   # Morvane's process, in $morvane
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

# A signal from outside to Morvane's Wine process while it plays: a KILL, or a SEGV, which Wine takes as
# a fault of the system call under way, which then fails: Morvane most often ends with status 0 without
# its close, or runs on (it is then closed with Ctrl+C). "Saved" is said only with this run's save mark
# in the registry file, and then with status 0; a Morvane that ended so says what ended it and that its
# settings are not saved, status 1.
not_saved_line='its settings are not saved; any edits of its bank or its sound that it had not saved are lost\.$'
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
      check "said saved, with a status other than 0" eval '[ "$status" = 0 ]'
    else
      check "ended with a status other than 1" eval '[ "$status" = 1 ]'
      check "this run's save mark in the registry file, not said saved" eval '! save_mark_on_disk "$mark"'
      [ -n "$ran_on" ] ||
        check "not said last what ended Morvane and that its settings are not saved" last_line_is "$not_saved_line"
    fi
    check "a process of the run is left" nothing_left
  else
    why="no sound in $run_dir/audio"
  fi
  case_verdict "$name" "$log"
}
case_ASegvToMorvanesWineProcessIsNotCalledSaved() { signal_case "$entry" SEGV; }
case_AKillToMorvanesWineProcessIsNotCalledSaved() { signal_case "$entry" KILL; }

# ---- The edges of a run: two starts at once, a closed terminal, a stopped Morvane, a full disk

# Two ./run.sh that build, started 0.3 s apart: one runs, the other is refused at once (before the
# 32-bit check, the configure or the build), and the build is made once.
case_TwoBuildingStartsOneIsRefusedAtOnce() {
  local log=$run_dir/run-first-of-two.log second=$run_dir/run-second-of-two.log why= status= other code
  fake_tools
  with_tools build build
  launch_run "$log"
  sleep 0.3
  env -u DISPLAY MORVANE_RUN_DIR="$run_dir" "${run_env[@]}" "${run_sh[@]}" --audio-file </dev/null >"$second" 2>&1 &
  other=$!
  check "neither start refused within 10 s" either_gone_within 10 "$other" "$run_pid"
  if ! kill -0 "$other" 2>/dev/null; then
    wait "$other"; code=$?
    check "the second start not refused (status $code)" eval '[ "$code" = 1 ] && grep -q "already running" "$second"'
  else
    log=$second; run_pid=$other
  fi
  check "the build never started" appears "$run_dir/build.pid"
  check "not one configure and one build" eval '[ "$(sort "$run_dir/cmake.calls" | uniq -c | tr -s " ")" = " 1 build
 1 configure" ]'
  kill -TERM "$run_pid" 2>/dev/null   # (the second, started in the background here, ignores INT)
  check "the running start did not stop" ends_with_status 143
  case_verdict TwoBuildingStartsOneIsRefusedAtOnce "$log"
}

# run.sh killed outright during a build that holds on after TERM (its supervisor then KILLs it 5 s
# later): a second ./run.sh 0.3 s after is refused with what holds the folder, that supervisor stopping
# the start (no Morvane was started, and no terminal holds that run.sh); the supervisor then says how the
# start ended, and nothing of it is left.
case_AStartWhileAKilledRunShsStartStopsIsToldSo() {
  local log=$run_dir/run-killed-in-build.log second=$run_dir/run-after-killed.log why= status= build sup code refusal
  fake_tools
  with_tools slow build
  launch_run "$log"
  if appears "$run_dir/build.pid"; then
    build=$(cat "$run_dir/build.pid"); sup=$(state_of supervisor)
    kill -KILL "$run_pid"; wait "$run_pid" 2>/dev/null
    sleep 0.3
    env -u DISPLAY MORVANE_RUN_DIR="$run_dir" "${run_env[@]}" "${run_sh[@]}" --audio-file </dev/null >"$second" 2>&1
    code=$?
    check "the second start not refused (status $code)" eval '[ "$code" = 1 ]'
    refusal="A ./run.sh of this folder was killed before Morvane started, and its supervisor (process $sup) is"
    refusal+=$' still stopping that start.\nTry again in a few seconds.'
    check "the refusal did not say what holds the folder: $(tail_of "$second")" eval '[ "$(cat "$second")" = "$refusal" ]'
    check "the supervisor did not end" gone_within 30 "${sup:-none}"
    check "not said how the start ended" said "$log" "$(stopped_line 'run.sh was killed' 'during the build')"
    check "a process of the run is left" nothing_left "$build"
  else
    why="the build never started"
  fi
  case_verdict AStartWhileAKilledRunShsStartStopsIsToldSo "$log"
}

# The terminal closes (HUP to run.sh, its input gone) while Morvane asks, on the virtual display: that is
# no second Ctrl+C. Nothing is thrown away; the question stays in Morvane's window, and answered there
# Morvane closes and its settings are saved.
case_ClosingTheTerminalWhileMorvaneAsksKeepsTheEdits() {
  local log=$run_dir/run-hup.log why= status=
  question_run ClosingTheTerminalWhileMorvaneAsksKeepsTheEdits "$log" || return
  signal_run INT
  check "no question" said "$log" "$store_question$typed_here"
  kill -HUP "$run_pid"; exec 7>&-
  sleep 3
  check "run.sh ended at the terminal's close" kill -0 "$run_pid"
  check "closed without saving" not_said "$log" 'Closing Morvane without saving'
  check "Morvane ended" eval '[ -n "$(morvanes)" ]'
  in_window n
  check "no end with status 0" ends_with_status 0
  check "settings not saved" settings_saved
  check "not said once, last, that the settings are saved" settings_said "$log"
  case_verdict ClosingTheTerminalWhileMorvaneAsksKeepsTheEdits "$log"
}

# run.sh killed outright while Morvane asks (Ctrl+C, the store question, told with typed answers): the
# close step that waits for its answer was begun before the KILL, and the next question it tells (the
# bank's, after Yes in Morvane's window) names the supervisor to kill, not Ctrl+C nor typing. No in the
# window then closes Morvane, its settings saved.
case_AQuestionAfterRunShWasKilledNamesTheSupervisor() {
  local log=$run_dir/run-killed-asking.log why= status= sup
  question_run "$entry" "$log" "" bank || return
  signal_run INT
  check "no store question" said "$log" "$store_question$typed_here"
  sup=$(state_of supervisor)
  kill -KILL "$run_pid"; exec 7>&-
  check "the supervisor did not take run.sh's end" waits_for 30 test -e "$run_dir/unreached"
  in_window y
  check "the bank's question did not name the supervisor to kill" waits_for 60 lines_match "$log" \
    "$save_question Its window is on the virtual display :[0-9]+, which nobody sees but a VNC viewer on :[0-9]+; no terminal reaches \./run\.sh any more: to close Morvane without saving, kill $sup\.\$" 1
  check "Ctrl+C or typing offered after run.sh was killed" not_said "$log" "$save_question.*(Ctrl\+C|type )"
  in_window n
  check "the supervisor did not end" gone_within 60 "${sup:-none}"
  check "settings not saved" settings_saved
  check "a process of the run is left" nothing_left
  case_verdict "$entry" "$log"
}

# The tests' seams are read only with the test marker (MORVANE_TEST_RUN, source/app/testSeam.h): a close
# step given MORVANE_TEST_CLOSE_CRASH crashes where it gives its answer with the marker, and answers as
# ever without it (here no Morvane runs: it has ended). (The folder's Wine server, started first, carries
# the marker: the test's records find it.)
case_TheTestSeamsNeedTheTestMarker() {
  local why= status= out closer=$build_dir/source/app/MorvaneClose.exe
  WINEPREFIX=$run_dir/wineprefix wineserver -p </dev/null >/dev/null 2>&1
  out=$(MORVANE_TEST_CLOSE_CRASH=av run_wine "$closer" --limit 5); status=$?
  check "with the marker, the step did not crash (status $status: $out)" eval '[ "$status" != 0 ] && [ -z "$out" ]'
  out=$(MORVANE_TEST_CLOSE_CRASH=av MORVANE_TEST_RUN= run_wine "$closer" --limit 5); status=$?
  check "without the marker, the step did not answer (status $status: $out)" \
    eval '[ "$status" = 0 ] && [ "$out" = "#answer ended" ]'
  end_wine_server "$run_dir/wineprefix"
  case_verdict "$entry" /dev/null
}

# Morvane stopped (kill -STOP) before Ctrl+C: its close gives up after 40 s and says so, and run.sh then
# ends it (KILL after TERM) instead of waiting for it for ever.
case_AStoppedMorvaneIsKilledOnceItsCloseGivesUp() {
  local log=$run_dir/run-stopped.log why= status=
  if start_run "$log"; then
    held_morvane=$(morvanes | head -1)
    kill -STOP "$held_morvane"
    signal_run INT
    check "not said that the close gave up" said "$log" \
      '^Morvane has neither closed nor asked anything for [0-9]+ seconds: it is stopped\. Not saved: its settings, and any edits of its bank or its sound that it had not saved\.$' \
      1 "$(close_limit_wait)"
    check "no end with status 1" ends_with_status 1
    check "a process of the run is left" nothing_left "$held_morvane"
  else
    why="no sound in $run_dir/audio"
  fi
  case_verdict AStoppedMorvaneIsKilledOnceItsCloseGivesUp "$log"
}

# The close step crashes (MORVANE_TEST_CLOSE_CRASH, closeRequest.cpp: an access violation; by hand,
# MORVANE_TEST_CLOSE_CRASH_KIND=breakpoint or stack) where it would give its answer or wait for the
# user's, on every run, as Morvane asks whether to store its sound's edits (on a display: in its window).
# A crash's status is no answer: the step runs again, three runs in all, then one line says that Morvane
# runs on with its question in its window. Morvane still runs, and answered there (Yes, and Yes to save
# the bank) it stores the edits, saves the bank and closes, its settings saved.
case_ACloseStepThatCrashesLeavesTheQuestionInItsWindow() {
  local log=$run_dir/run-close-crash.log why= status= before seen
  run_env=(MORVANE_TEST_CLOSE_CRASH="${MORVANE_TEST_CLOSE_CRASH_KIND:-av}")
  own_display
  question_run "$entry" "$log" "$seen" bank || return
  before=$(bank_sum)
  signal_run INT
  check "no store question" said "$log" "$store_question$in_its_window"
  check "not said that Morvane runs on with its question" said "$log" \
    "^The close step failed 3 times \(MorvaneClose's status [0-9]+\): Morvane runs on, and what it asks stays in its window: answer it there, or press Ctrl\+C again to close it without saving\.$" \
    1 "$(close_limit_wait)"
  check "said more than once" said_once "$log" "$store_question"
  check "Morvane was stopped" eval '[ -n "$(morvanes)" ]'
  check "run.sh ended" kill -0 "$run_pid"
  check "Yes in its window did not close it" yes_until_closed
  check "no end with status 0" ends_with_status 0
  check "the bank file unchanged" bank_is != "$before"
  check "not said once, last, that the settings are saved" settings_said "$log"
  case_verdict "$entry" "$log"
}
# yes_until_closed: Yes pressed in what Morvane asks (the store question, then the save question, as each
# comes) until run.sh has ended (60 s at most, scaled)
yes_until_closed() { waits_for 60 closed_else_yes; }
closed_else_yes() { has_ended "$run_pid" || { in_window y; false; }; }

# The third Ctrl+C comes as the second one's close ends Morvane: the close has saved the settings and
# Morvane is ending, held there by its sound (its sink stopped), and MorvaneClose --stopping (a stand-in)
# answers as it does once Morvane has gone from Windows' view: it has nothing to say. Morvane is given
# a grace to end; the sink goes on once the close has taken that answer, Morvane ends, and the line says
# that the settings are saved.
case_ThirdCtrlCAsTheCloseEndsSaysTheSettingsAreSaved() {
  local log=$run_dir/run-int-3-late.log why= status= sink stopping
  fake_tools
  cat >"$run_dir/bin/wine" <<'END'
#!/bin/sh
case " $* " in
  *" --stopping "*) echo $$ >"$MORVANE_TEST_DIR/stopping.pid"; echo '#answer ended'; exit 0 ;;
esac
PATH=${PATH#*:} exec wine "$@"
END
  chmod +x "$run_dir/bin/wine"
  with_tools none
  question_run ThirdCtrlCAsTheCloseEndsSaysTheSettingsAreSaved "$log" || return
  signal_run INT
  check "no question" said "$log" "$store_question$typed_here"
  sink=$(sink_of_run)
  check "no sound sink found" eval '[ -n "$sink" ] && kill -STOP "$sink"' && held_sink=$sink
  signal_run INT
  check "no words on what is lost" said "$log" '^Closing Morvane without saving\. Not saved: the edits'
  check "its close did not save the settings and leave" leaving
  signal_run INT
  check "MorvaneClose --stopping not started" appears "$run_dir/stopping.pid"
  stopping=$(cat "$run_dir/stopping.pid" 2>/dev/null)
  check "MorvaneClose --stopping's end not taken" gone_within 60 "${stopping:-none}"
  [ -n "$held_sink" ] && kill -CONT "$held_sink"; held_sink=
  check "no end with status 0" ends_with_status 0
  check "said that the settings are not saved" not_said "$log" 'settings are not saved'
  check "settings not saved" settings_saved
  check "not said once, last, that the settings are saved" settings_said "$log"
  case_verdict ThirdCtrlCAsTheCloseEndsSaysTheSettingsAreSaved "$log"
}
# the run's sound sink: the python that reads Morvane's sound (not a shell on its way to start one)
sink_of_run() {
  local pid
  for pid in $(pgrep -f "audio-sink\.py .*$run_dir/audio"); do
    [[ $(cat "/proc/$pid/comm" 2>/dev/null) == python* ]] && { echo "$pid"; return; }
  done
}
# waits (60 s at most) until the run's Morvane has saved its settings in its close and is leaving (as
# MorvaneClose --stopping, the real one, tells)
leaving() { waits_while "$run_pid" 60 said_leaving; }
said_leaving() { run_wine "$build_dir/source/app/MorvaneClose.exe" --stopping | grep -q 'settings were saved already'; }

# The run's folder on a small file system that fills up while Morvane plays: Ctrl+C closes it, and run.sh
# says in one line that its settings could not be saved (never that they are), with no traceback.
case_AFullDiskIsSaidAndNotCalledSaved() {
  local log=$runs/$entry-run.log why= status= big   # (outside the full disk, so that it can be written)
  if ! mount -t tmpfs -o size=96m tmpfs "$run_dir" 2>/dev/null; then
    verdict AFullDiskIsSaidAndNotCalledSaved 1 ""
    echo "(not run: this machine lets no small file system be mounted)"
    return
  fi
  # The Wine folder: Wine's own libraries and fonts (never written) stay where they are, linked.
  mkdir -p "$run_dir/wineprefix"
  (cd "$template/wineprefix" && find . -mindepth 1 \( -path '*/system32' -o -path '*/syswow64' -o -path '*/winsxs' \
    -o -path '*/Fonts' \) -prune -o \( -type d -printf '%P\n' \) ) | (cd "$run_dir/wineprefix" && xargs -r -d '\n' mkdir -p)
  (cd "$template/wineprefix" && find . -mindepth 1 \( -path '*/system32' -o -path '*/syswow64' -o -path '*/winsxs' \
    -o -path '*/Fonts' \) -printf '%P\n' -prune) | while read -r big; do ln -s "$template/wineprefix/$big" "$run_dir/wineprefix/$big"; done
  (cd "$template/wineprefix" && find . \( -path '*/system32' -o -path '*/syswow64' -o -path '*/winsxs' -o -path '*/Fonts' \) \
    -prune -o \( ! -type d -print0 \)) | (cd "$template/wineprefix" && xargs -r -0 cp -P --parents -t "$run_dir/wineprefix")
  if start_run "$log"; then
    plant enablePgm; plant oneWindow
    dd if=/dev/zero of="$run_dir/filler" bs=1M status=none 2>/dev/null
    signal_run INT
    check "no end with status 1" ends_with_status 1
    check "not said that the settings could not be saved" said_once "$log" \
      "^Morvane has closed, but its settings could not be saved: the disk that holds $run_dir/wineprefix is full\.$"
    check "said that the settings are saved" not_said "$log" 'settings are saved'
    check "a traceback" not_said "$log" 'Traceback|Error'
  else
    why="no sound in $run_dir/audio"
  fi
  case_verdict AFullDiskIsSaidAndNotCalledSaved "$log"
  rm -f "$log"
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
    open(os.path.join(test_dir, "setsid.held"), "w").close()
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

# ---- One entry

if [ "$needs" = folder ] && ! take_folder; then
  verdict "$entry" 0 "no Wine folder to start from: the entry Folder did not set one up"
else
  "case_$entry"
  end_case
fi

write_results "$results" "runStop_$entry" RunScript
