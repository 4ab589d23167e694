# run.sh's own tests (runStop_test.sh), the cases of closes: the Wine folder the others copy (Folder),
# Ctrl+C or TERM closing Morvane as its close box does, at the launch and after it, run.sh or its
# supervisor killed, Morvane's questions answered in its window or typed here, second and third
# signals, a held sound sink, a stopped Morvane, a crashing close step, a closed terminal, a full disk.
# Sourced by runStop_test.sh after its run library (runStopLib.sh).

# The Wine folder the other entries copy: a first start sets it up and plays, and Ctrl+C closes it.
# The set-up has a bound of its own before the start's: Wine's set-up of a folder alone takes 10 to
# 40 s on a quiet machine, and the start after it as long as any other.
case_Folder() {
  local log=$run_dir/run-first.log why= status=
  launch_run "$log"
  if ! waits_while "$run_pid" 120 prefix_ready; then
    why="Wine's folder not set up within 120 s (scaled)"
  elif plays; then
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
# on its audio. Once the close's count has run out (made 15 s times the factor, as in
# AStoppedMorvaneIsKilledOnceItsCloseGivesUp), run.sh stops it and says that its settings are saved,
# which they are.
case_AHangingCloseAfterTheSettingsSaysTheyAreSaved() {
  local log=$run_dir/run-slow.log why= status= sink
  run_env=(MORVANE_TEST_STEP_LIMIT_S=15)
  if start_run "$log"; then
    plant enablePgm; plant oneWindow
    sink=$(pgrep -f "audio-sink\.py .*$run_dir/audio" | head -1)
    if [ -n "$sink" ]; then
      held_sink=$(hold "$sink")
      signal_run INT
      check "no end with status 1" ends_with_status 1 "$(close_limit_wait)"
      check "not said last that the settings are saved" last_line_is \
        '^Morvane has saved its settings but has not ended for [0-9]+ seconds: it is stopped; its settings are saved\.$'
      check "settings not saved" settings_saved
      end_recorded "$held_sink" CONT; held_sink=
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
  check "said that Morvane ended before it answered" not_said "$log" 'ended before it answered'
  check "settings not saved" settings_saved
  check "not said once, last, that the settings are saved" settings_said "$log"
  case_verdict TermTwiceClosesWithoutSaving "$log"
}

# The test's bank: written by Morvane's own code into a file of the run, and named as the first
# recent file, so that the File menu opens it. How its writer ended is in bank_written (its status, time
# and Wine's errors), for the case's verdict when no bank was written.
write_bank() {
  local t=$SECONDS
  mkdir -p "$(dirname "$bank")"
  run_wine_errors=$run_dir/bank-write.err input bank "Z:${bank//\//\\}"
  bank_written="morvane_runinput bank: status $? after $((SECONDS - t)) s: $(tail_of "$run_dir/bank-write.err")"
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

# On a display: the question answered in Morvane's window, and Ctrl+C again 0.1 s after the click (the
# terminal has said the answer by then on a quiet machine), or before the supervisor has read Morvane's report
# of the answer (held: the supervisor is held as the click is given, until that report waits at its end of
# the channel, and the Ctrl+C comes meanwhile). The answer wins over the signal offered with the question: after Cancel the
# edit is kept and Morvane asks again (said; Yes twice then stores it and saves the bank); after Yes the
# edit is stored, and the signal closes the bank's question that follows without saving; after No the
# edit is discarded as answered, and nothing is asked again.
answered_then_ctrl_c() {   # answered_then_ctrl_c NAME ANSWER (c, y or n) SECONDS|held
  local log=$run_dir/run-answered-$2.log why= status= before seen
  local lost='^Closing Morvane without saving'
  own_display
  question_run "$1" "$log" "$seen" bank || return
  before=$(bank_sum)
  signal_run INT
  check "no store question" said "$log" "$store_question$in_its_window"
  if [ "$3" = held ]; then
    held_step=$(hold "$(state_of supervisor)")   # (what finish lets go, should the case fail)
    in_window "$2"
    check "Morvane's report of the click does not wait at the held supervisor's end" \
      waits_while "$run_pid" 60 channel_waits
    signal_run INT
    end_recorded "$held_step" CONT; held_step=
    check "not said that Morvane keeps running" said "$log" "^$cancel_line$"
  else
    in_window "$2"; sleep "$3"; signal_run INT
  fi
  case $2 in
    c)
      cancel_kept "$log" "$in_its_window" "$before" in_window
      return ;;
    y)
      check "no words on the bank's changes alone" \
        said "$log" "$lost\\. Not saved: the changes to its bank since it was last saved\\.$"
      check "no end with status 0" ends_with_status 0
      check "the bank file changed" bank_is = "$before" ;;
    n)
      check "no end with status 0" ends_with_status 0
      check "asked again after No" said_once "$log" "$store_question"
      check "the bank file changed" bank_is = "$before" ;;
  esac
  check "settings not saved" settings_saved
  check "not said once, last, that the settings are saved" settings_said "$log"
  case_verdict "$1" "$log"
}
# cancel_kept LOG WHERE BEFORE ANSWER: after Cancel and Ctrl+C, the Cancel is kept: said, Morvane asks
# again (WHERE: the words of where its question is answered), nothing is closed without saving; y given
# twice by ANSWER (in_window, type_line) then stores the kept edit and saves the bank (its sum was
# BEFORE), and Morvane closes, its settings saved. The case's verdict.
cancel_kept() {
  check "not said once that Morvane keeps running" said "$1" "^$cancel_line$"
  check "not asked again" said "$1" "$store_question$2" 2
  check "closed without saving after Cancel" not_said "$1" '^Closing Morvane without saving'
  "$4" y
  check "no save question" said "$1" "$save_question$2"
  "$4" y
  check "no end with status 0" ends_with_status 0
  check "the kept edit not stored and saved" bank_is != "$3"
  check "not said once that Morvane keeps running" said_once "$1" "^$cancel_line$"
  check "settings not saved" settings_saved
  check "not said once, last, that the settings are saved" settings_said "$1"
  # (runPty.py's lines: NOFLSH not set at a Ctrl+C, or still set once run.sh has ended)
  check "its terminal not as run.sh sets it, at a Ctrl+C or as it is left" not_said "$1" 'NOFLSH'
  case_verdict "$entry" "$1"
}
cancel_line='The close was answered Cancel: Morvane keeps running\. Ctrl\+C asks again to close it\.'
case_CtrlCJustAfterCancelInTheWindowAsksAgain() { answered_then_ctrl_c "$entry" c 0.1; }
case_CtrlCBeforeTheCloseSeesCancelInTheWindowAsksAgain() { answered_then_ctrl_c "$entry" c held; }
case_CtrlCJustAfterYesInTheWindowKeepsTheStore() { answered_then_ctrl_c "$entry" y 0.1; }
case_CtrlCJustAfterNoInTheWindowDiscardsAsAnswered() { answered_then_ctrl_c "$entry" n 0.1; }

# close_in_window exit|closebox: File > Exit (the program's command cmdIdExit, which ends once its question
# is answered, so it runs on behind), or a click on the close box.
close_in_window() {
  if [ "$1" = exit ]; then
    input command 30002 &
  else
    check "no click on the close box" input closebox
  fi
}

# A close begun in the window (File > Exit, or a click on its close box) asks there; the terminal says
# so, Ctrl+C tells the question, Cancel is clicked in the window, and Ctrl+C again 0.1 s later: the Cancel
# is kept however the close began, and Morvane asks again.
window_close_then_cancel() {   # window_close_then_cancel exit|closebox
  local log=$run_dir/run-window-$1.log why= status= before seen
  own_display
  question_run "$entry" "$log" "$seen" bank || return
  before=$(bank_sum)
  close_in_window "$1"
  check "the question not said as it shows" said "$log" "$store_question Answer it in Morvane.s window \(Yes, No or Cancel\)\.$"
  signal_run INT
  check "no store question told at Ctrl+C" said "$log" "$store_question$in_its_window"
  check "no click on Cancel" input press c
  sleep 0.1; signal_run INT
  cancel_kept "$log" "$in_its_window" "$before" in_window
}
case_FileExitThenCtrlCCancelAndCtrlCAsksAgain() { window_close_then_cancel exit; }
case_TheCloseBoxThenCtrlCCancelAndCtrlCAsksAgain() { window_close_then_cancel closebox; }

# On the virtual display, a close begun in the window with no signal: its question is said as it shows,
# and the answer clicked in the window is said as soon as Morvane has it. Cancel (File > Exit): Morvane
# keeps running, said; Ctrl+C then asks again, and No closes it with the edit discarded. Yes (its close
# box): what follows is said (the bank's question), and once that is answered Yes too the terminal takes
# no typed answer (a line typed as Morvane closes, held there by its sound, is answered at once that
# Morvane asks nothing); the bank is saved and Morvane closes in its window.
window_answer() {   # window_answer exit|closebox
  local log=$run_dir/run-window-$1-alone.log why= status= before sink clicked
  question_run "$entry" "$log" "" bank || return
  before=$(bank_sum)
  close_in_window "$1"
  check "the question not said as it shows" said "$log" "$store_question$watch_here"
  if [ "$1" = exit ]; then
    check "no click on Cancel" input press c
    clicked=$EPOCHREALTIME
    check "not said that Morvane keeps running" said "$log" "^$cancel_line$"
    echo "$entry: the Cancel said within $(( (${EPOCHREALTIME/./} - ${clicked/./}) / 1000 )) ms of the click's end"
    check "run.sh ended at Cancel" kill -0 "$run_pid"
    signal_run INT
    check "not asked again at Ctrl+C" said "$log" "$store_question$typed_here"
    type_line n
    check "no end with status 0" ends_with_status 0
    check "not said once that Morvane keeps running" said_once "$log" "^$cancel_line$"
    check "the bank file changed" bank_is = "$before"
  else
    check "no click on Yes" input press y
    check "the bank's question not said as it shows" said "$log" "$save_question$watch_here"
    sink=$(sink_of_run)
    check "no sound sink found" eval '[ -n "$sink" ] && held_sink=$(hold "$sink")'
    check "no click on Yes" input press y
    check "its close did not save the settings and leave" leaving
    type_line y
    check "a line typed after the last answer not answered at once" said "$log" "^$asks_nothing$"
    end_recorded "$held_sink" CONT; held_sink=
    check "no end with status 0" ends_with_status 0
    check "the bank file not saved" bank_is != "$before"
    check "not said last that it closed in its window" last_line_is \
      '^Morvane was closed in its window; its settings are saved\.$'
  fi
  check "settings not saved" settings_saved
  case_verdict "$entry" "$log"
}
watch_here=' Its window is on the virtual display :[0-9]+, which nobody sees: type y \(Yes\), n \(No\) or c \(Cancel\) and Enter to answer here\.$'
asks_nothing='Morvane asks nothing at the moment\.'
case_FileExitThenCancelInTheWindowIsSaid() { window_answer exit; }
case_TheCloseBoxThenYesInTheWindowIsSaid() { window_answer closebox; }

# The channel to Morvane broken three times before anything is asked (the supervisor drops it as it reads
# each of Morvane's first three welcomes: the seam MORVANE_TEST_CHANNEL_DROPS): it is connected again each
# time, and a message box Morvane then shows (its first recent file, removed since) is said, and typed OK
# answers it. Ctrl+C then closes Morvane.
case_AWatchKilledThreeTimesStillSaysTheNextBox() {
  local log=$run_dir/run-watch-killed.log why= status=
  run_env=(MORVANE_TEST_CHANNEL_DROPS=3)
  write_bank || { verdict "$entry" 0 "no bank file $bank ($bank_written)"; return; }
  start_run "$log" || { verdict "$entry" 0 "no sound in $run_dir/audio: $(tail_of "$log")"; return; }
  display=$(display_of "$log")
  check "the channel not broken and connected again three times" said "$log" \
    '^The channel to Morvane broke \(dropped by this side, a test.s seam\): it is connected again\.$' 3
  rm -f "$bank"
  open_bank &   # (the command ends once its box is answered)
  check "the box not said" said "$log" "^$open_box $box_here\\.$"
  type_line o
  signal_run INT
  check "no end with status 0" ends_with_status 0
  check "the box said more than once" said_once "$log" "^$open_box"
  check "not said once, last, that the settings are saved" settings_said "$log"
  case_verdict "$entry" "$log"
}
open_box='Morvane says: "Open file failed, error 77315"'

# Cancel typed into run.sh's own terminal (runPty.py: real keys) to a close begun by Ctrl+C, said; then, as
# soon as the terminal has said it, two Ctrl+C 0.05 s apart (the second before the new close's first step
# has asked anything): a Cancel the terminal has said is no later close's. Morvane closes without saving,
# said, and no Cancel is named again.
case_TwoQuickCtrlCAfterAnEarlierCancelCloseWithoutSaving() {
  local log=$run_dir/run-cancel-then-two.log why= status= before
  launcher=(/usr/bin/python3 tests/scripts/runPty.py)
  question_run "$entry" "$log" "" bank || return
  before=$(bank_sum)
  ctrl_c
  check "no store question" said "$log" "$store_question$typed_here"
  type_line c
  check "not said that Morvane keeps running" said "$log" "^$cancel_line$"
  ctrl_c; sleep 0.05; ctrl_c
  check "no words on what is lost" \
    said "$log" '^Closing Morvane without saving\. Not saved: the edits of its sound that were not stored into its preset\.$'
  check "no end with status 0" ends_with_status 0
  check "named a Cancel again" said_once "$log" "^$cancel_line$"
  check "the bank file changed" bank_is = "$before"
  check "settings not saved" settings_saved
  check "not said once, last, that the settings are saved" settings_said "$log"
  check "its terminal not as run.sh sets it, at a Ctrl+C or as it is left" not_said "$log" 'NOFLSH'
  case_verdict "$entry" "$log"
}
ctrl_c() { printf '\003' >&7; } 2>/dev/null   # a Ctrl+C typed into run.sh's own terminal (runPty.py)

# Cancel given to a close begun by Ctrl+C (typed in run.sh's own terminal, or clicked in Morvane's window on
# a display of the test's own), then, DELAY seconds later, two Ctrl+C GAP seconds apart (before the terminal
# may have said the Cancel): Morvane takes them after the Cancel, in that order. The Cancel is said, once;
# the first Ctrl+C begins a new close, the second closes it without saving (the edit named as lost), and
# the settings are saved.
cancel_then_two() {   # cancel_then_two typed|clicked DELAY GAP
  local log=$run_dir/run-cancel-two-$1.log why= status= before seen=
  if [ "$1" = typed ]; then
    launcher=(/usr/bin/python3 tests/scripts/runPty.py)
  else
    own_display
  fi
  question_run "$entry" "$log" "$seen" bank || return
  before=$(bank_sum)
  if [ "$1" = typed ]; then
    ctrl_c
    check "no store question" said "$log" "$store_question$typed_here"
    printf 'c\n' >&7
  else
    signal_run INT
    check "no store question" said "$log" "$store_question$in_its_window"
    in_window c
  fi
  sleep "$2"
  if [ "$1" = typed ]; then ctrl_c; sleep "$3"; ctrl_c; else signal_run INT; sleep "$3"; signal_run INT; fi
  check "no words on what is lost" \
    said "$log" '^Closing Morvane without saving\. Not saved: the edits of its sound that were not stored into its preset\.$'
  check "no end with status 0" ends_with_status 0
  check "not said once that Morvane keeps running" said_once "$log" "^$cancel_line$"
  check "the Cancel not said before the close without saving" eval \
    '[ "$(grep -nE "^$cancel_line$" "$log" | cut -d: -f1)" -lt "$(grep -n "^Closing Morvane without saving" "$log" | cut -d: -f1)" ]'
  check "stopped at once" not_said "$log" '^Morvane is stopped at once'
  check "the bank file changed" bank_is = "$before"
  check "settings not saved" settings_saved
  check "not said once, last, that the settings are saved" settings_said "$log"
  case_verdict "$entry" "$log"
}
case_CancelTypedThenTwoCtrlCAtOnceCloseWithoutSaving() { cancel_then_two typed 0 0.02; }
case_CancelTypedThenTwoCtrlCASecondLaterCloseWithoutSaving() { cancel_then_two typed 1 0.1; }
case_CancelClickedThenTwoCtrlCCloseWithoutSaving() { cancel_then_two clicked 0.3 0.5; }

# On a display of the test's own, in run.sh's own terminal (runPty.py, under a stand-in for the user's
# shell): a line typed while nothing is asked is read and answered at once, as on the virtual display, and
# one typed to the question a Ctrl+C then asks answers it (n: the edit discarded); nothing typed is left
# in the terminal for the user's shell once run.sh has ended.
case_LinesTypedOnADisplayOfItsOwnAreReadAndNoneIsLeftToTheShell() {
  local log=$run_dir/run-own-display-typed.log why= status= before seen
  launcher=(/usr/bin/python3 tests/scripts/runPty.py --until-closed)
  own_display
  question_run "$entry" "$log" "$seen" bank || return
  before=$(bank_sum)
  printf 'n\n' >&7
  check "a line typed while nothing is asked not answered at once" said "$log" "^$asks_nothing$"
  ctrl_c
  check "no store question" said "$log" "$store_question$in_its_window"
  printf 'n\n' >&7
  check "no end with status 0" ends_with_status 0
  check "the bank file changed" bank_is = "$before"
  check "something typed was left to the user's shell" not_said "$log" "the user's shell would read"
  check "not said once, last, that the settings are saved" eval 'grep -v "^runPty.py" "$log" | tail -1 | grep -qE "$closed_line"'
  case_verdict "$entry" "$log"
}

# A line typed into run.sh's own terminal (runPty.py: real keys) while nothing is asked there, "n" and
# Enter, is answered at once; another, "n" typed with the Ctrl+C that begins a close in one write (the
# terminal keeps the line: NOFLSH), answers nothing either. The question the Ctrl+C asks then waits for the
# user's own answer: five seconds (scaled) later it is still asked, and y typed then stores the edit and
# goes on to the bank's question, where y saves the bank.
case_ALineTypedWhileNothingIsAskedAnswersNoLaterQuestion() {
  local log=$run_dir/run-stale-line.log why= status= before
  launcher=(/usr/bin/python3 tests/scripts/runPty.py)
  question_run "$entry" "$log" "" bank || return
  before=$(bank_sum)
  type_line n
  check "a line typed while nothing is asked not answered at once" said "$log" "^$asks_nothing$"
  printf 'n\n\003' >&7
  check "no store question" said "$log" "$store_question$typed_here"
  nap $((5 * scale))   # (ten times what a typed answer takes on a quiet machine)
  check "a line typed before the question answered it" \
    eval 'said_once "$log" "$store_question" && not_said "$log" "$save_question|^Closing Morvane without|closed"'
  type_line y
  check "no save question" said "$log" "$save_question$typed_here"
  type_line y
  check "no end with status 0" ends_with_status 0
  check "the bank file unchanged" bank_is != "$before"
  check "settings not saved" settings_saved
  check "not said once, last, that the settings are saved" settings_said "$log"
  check "its terminal not as run.sh sets it, at a Ctrl+C or as it is left" not_said "$log" 'NOFLSH'
  case_verdict "$entry" "$log"
}

# A close begun in the window (File > Exit) on the virtual display, its question said as it shows; Cancel
# clicked there while the supervisor is held, so that Morvane's report of the Cancel waits unread at its end
# of the channel when a Ctrl+C comes in run.sh's own terminal (runPty.py), and the supervisor is let go. The
# Cancel is said all the same, once, and the Ctrl+C's close asks again; n typed closes Morvane, the edit
# discarded.
case_ACancelTheWatchReadIsSaidWhenASignalComesFirst() {
  local log=$run_dir/run-watch-held.log why= status= before
  launcher=(/usr/bin/python3 tests/scripts/runPty.py)
  question_run "$entry" "$log" "" bank || return
  before=$(bank_sum)
  close_in_window exit
  check "the question not said as it shows" said "$log" "$store_question$watch_here"
  held_step=$(hold "$(state_of supervisor)")
  check "no click on Cancel" input press c
  check "Morvane's report of the Cancel does not wait at the held supervisor's end" \
    waits_while "$run_pid" 60 channel_waits
  ctrl_c
  end_recorded "$held_step" CONT; held_step=
  check "not said that Morvane keeps running" said "$log" "^$cancel_line$"
  check "not asked again at Ctrl+C" said "$log" "$store_question$typed_here"
  type_line n
  check "no end with status 0" ends_with_status 0
  check "not said once that Morvane keeps running" said_once "$log" "^$cancel_line$"
  check "closed without saving" not_said "$log" '^Closing Morvane without saving'
  check "the bank file changed" bank_is = "$before"
  check "settings not saved" settings_saved
  check "not said once, last, that the settings are saved" settings_said "$log"
  case_verdict "$entry" "$log"
}

# Morvane held (STOP) as Cancel is clicked in its window after File > Exit (the click waits in its queue),
# on a display of the test's own; Ctrl+C 0.4 s after the click, and Morvane let go on (CONT) 2 s (scaled)
# later, so that on a busy machine too Morvane is held well past the Ctrl+C:
# the question the click answered is not said again, and no empty one is said; the Cancel is said, and
# then the Ctrl+C, which came after the click, begins a close of its own, which asks again (Cancel clicked
# in the window keeps Morvane running). Three rounds, since what Morvane takes first as it goes on is a race
# (the Ctrl+C taken before the click was caught in most rounds); then the next Ctrl+C asks again (answered
# No, Morvane closes).
case_NoQuestionIsSaidThatAHeldClickAnswered() {
  local log=$run_dir/run-held-click.log why= status= before seen round
  local window_question="$store_question Answer it in Morvane.s window \(Yes, No or Cancel\)\.$"
  own_display
  question_run "$entry" "$log" "$seen" bank || return
  before=$(bank_sum)
  for round in 1 2 3; do
    close_in_window exit
    check "the question not said as it shows (round $round)" said "$log" "$window_question" "$round"
    held_morvane=$(hold "$(morvanes | head -1)")
    check "no click on Cancel (round $round)" input press c
    sleep 0.4; signal_run INT
    nap "$((2 * scale))"; end_recorded "$held_morvane" CONT; held_morvane=
    check "not said that Morvane keeps running (round $round)" said "$log" "^$cancel_line$" $((2 * round - 1))
    check "the Ctrl+C after the click did not ask again (round $round)" \
      said "$log" "$store_question$in_its_window" "$round"
    check "the question the click answered said again, or an empty one (round $round)" \
      eval '[ "$(grep -cE "$window_question" "$log")" = "$round" ] && not_said "$log" "\"\"|\(\)"'
    in_window c
    check "Cancel in the window not said (round $round)" said "$log" "^$cancel_line$" $((2 * round))
  done
  signal_run INT
  check "not asked again" said "$log" "$store_question$in_its_window" 4
  in_window n
  check "no end with status 0" ends_with_status 0
  check "not said six times that Morvane keeps running" eval '[ "$(grep -cE "^$cancel_line$" "$log")" = 6 ]'
  check "the bank file changed" bank_is = "$before"
  check "settings not saved" settings_saved
  check "not said once, last, that the settings are saved" settings_said "$log"
  case_verdict "$entry" "$log"
}

# A close begun in the window (File > Exit) on the virtual display, with a bank that has no file: Yes
# typed to store the edit and Yes to save the bank open the bank's Save As window, which is said as it
# shows, and c typed answers it there (its Cancel): the close is refused, said. Then two Ctrl+C close
# Morvane without saving: the bank, never saved to a file, is what is lost.
case_TheSaveAsWindowOfACloseBegunInTheWindowIsSaid() {
  local log=$run_dir/run-save-as.log why= status=
  question_run "$entry" "$log" "" || return
  close_in_window exit
  check "the question not said as it shows" said "$log" "$store_question$watch_here"
  type_line y
  check "the bank's question not said" said "$log" "$new_bank_question$watch_here"
  type_line y
  check "the Save As window not said as it shows" said "$log" \
    '^Morvane shows its "Save As" window\. Its window is on the virtual display :[0-9]+, which nobody sees: type c \(Cancel\) and Enter to answer here\.$'
  type_line c
  check "not said that Morvane keeps running" said "$log" "^$cancel_line$"
  signal_run INT
  check "not asked at Ctrl+C" said "$log" "$new_bank_question$typed_here"
  signal_run INT
  check "no words on the bank never saved" \
    said "$log" '^Closing Morvane without saving\. Not saved: its bank, which was never saved to a file\.$'
  check "no end with status 0" ends_with_status 0
  check "settings not saved" settings_saved
  check "not said once, last, that the settings are saved" settings_said "$log"
  case_verdict "$entry" "$log"
}
new_bank_question='^Morvane asks: "Save changes to [^"]*\?"'

# run.sh killed outright (KILL) in its own terminal (runPty.py, under a stand-in for the user's shell,
# which outlives it): its supervisor closes Morvane as a closed terminal does, and the terminal is left
# as run.sh found it (run.sh set NOFLSH on it: whichever of the two ends last clears it). The terminal's
# mode is looked at once no process of the run holds it any more.
case_AKilledRunShLeavesItsTerminalAsItFoundIt() {
  local log=$run_dir/run-killed-pty.log why= status= sup script
  launcher=(/usr/bin/python3 tests/scripts/runPty.py --until-closed)
  if start_run "$log"; then
    plant enablePgm; plant oneWindow
    sup=$(state_of supervisor); script=$(cat "$run_dir/run.pid" 2>/dev/null)
    check "run.sh not found" eval '[ -n "$script" ] && [ "$script" != "$sup" ] && kill -KILL "$script"'
    check "not said that Morvane has closed" said "$log" "$closed_line"
    check "the supervisor did not end" gone_within 60 "${sup:-none}"
    check "its terminal not left as it was found (or NOFLSH never set)" eval 'end_run >/dev/null; ! grep -q NOFLSH "$log"'
    check "settings not saved" settings_saved
    check "a process of the run is left" nothing_left
  else
    why="no sound in $run_dir/audio"
  fi
  case_verdict "$entry" "$log"
}

# "c", Enter and Ctrl+C in one write to run.sh's terminal (a terminal of its own, as a user's: runPty.py):
# the terminal keeps the line at the Ctrl+C (run.sh sets it so), so that the Cancel typed is pressed
# before the Ctrl+C is taken: the Cancel is kept, and Morvane asks again. Once run.sh has ended, the
# terminal is as it was.
case_CancelAndCtrlCInOneWriteToItsTerminalAsksAgain() {
  local log=$run_dir/run-pty.log why= status= before
  launcher=(/usr/bin/python3 tests/scripts/runPty.py)
  question_run "$entry" "$log" "" bank || return
  before=$(bank_sum)
  printf '\003' >&7   # (Ctrl+C, as the terminal takes it)
  check "no store question" said "$log" "$store_question$typed_here"
  printf 'c\n\003' >&7
  cancel_kept "$log" "$typed_here" "$before" type_line
}

# Ctrl+C, then c typed to answer Cancel and Ctrl+C again 0.05 s later: the typed answer reached run.sh
# first, and is pressed first; the Cancel is kept, and Morvane asks again.
case_CtrlCJustAfterCancelIsTypedAsksAgain() {
  local log=$run_dir/run-typed-c.log why= status= before
  question_run "$entry" "$log" "" bank || return
  before=$(bank_sum)
  signal_run INT
  check "no store question" said "$log" "$store_question$typed_here"
  type_line c; sleep 0.05; signal_run INT
  cancel_kept "$log" "$typed_here" "$before" type_line
}

# Morvane held (STOP) as Cancel is clicked in its window (the click waits in its queue), Ctrl+C 0.3 s
# after the click, and Morvane let go on (CONT) as soon as the supervisor has sent it that signal (its
# channel's log says when). Its channel's message comes before the click in Morvane's queue: Morvane must not
# close without asking while the click waits. The Cancel is kept, and Morvane asks again.
case_CtrlCAfterCancelInAHeldMorvaneAsksAgain() {
  local log=$run_dir/run-held-cancel.log why= status= before seen
  own_display
  question_run "$entry" "$log" "$seen" bank || return
  before=$(bank_sum)
  signal_run INT
  check "no store question" said "$log" "$store_question$in_its_window"
  held_morvane=$(hold "$(morvanes | head -1)")
  check "no click on Cancel" input press c
  sleep 0.3; signal_run INT
  check "the second Ctrl+C not sent to Morvane" waits_while "$run_pid" 60 channel_says "sent signal I" 2
  end_recorded "$held_morvane" CONT; held_morvane=
  cancel_kept "$log" "$in_its_window" "$before" in_window
}
# Morvane held (STOP) while it asks, then Ctrl+C again: the close without asking gets no answer from it.
# - killed: Morvane is then killed before it answers: the close says what may not be saved (it cannot
#   know), and the last line what ended Morvane.
# - third: Ctrl+C a third time: its window answers nothing, and the line names all Morvane may lose.
# - late: a close without asking sent on a connection of the test's own (the run's key read from the run
#   folder), which gives up on it (ends) before Morvane, held, has taken it: Morvane refuses that
#   connection, which is not the run's (said), and takes none of its lines (its own trace of the events it
#   takes, its seam MORVANE_TEST_CLOSE_TRACE, shows the run's first Ctrl+C alone): Cancel typed afterwards
#   keeps Morvane running; Ctrl+C then asks again, and No closes it.
# - no: No was clicked in the window just as Morvane was held (the click waits in its queue), and Ctrl+C
#   came after it: Morvane takes the click first, leaves as answered, and ends; nothing is called lost or
#   unsaved, the edit having been discarded as answered.
held_unasked() {   # held_unasked killed|third|late|no
  local log=$run_dir/run-held-$1.log why= status= before
  [ "$1" != late ] || run_env+=(MORVANE_TEST_CLOSE_TRACE="Z:${run_dir//\//\\}\\close.trace")
  question_run "$entry" "$log" "" bank || return
  before=$(bank_sum)
  signal_run INT
  check "no store question" said "$log" "$store_question$typed_here"
  held_morvane=$(hold "$(morvanes | head -1)")
  case $1 in
    no) check "no click on No" input press n ;&
    killed) signal_run INT ;;
    third) signal_run INT; sleep 0.2; signal_run INT ;;
    late)   # (a close without asking on a connection of its own, which ends at once)
      check "no close without asking sent on the test's own connection" given_up_signal ;;
  esac
  case $1 in
    killed | no) check "the second Ctrl+C not sent to Morvane" waits_while "$run_pid" 60 channel_says "sent signal I" 2 ;;
    late) end_recorded "$held_morvane" CONT; held_morvane= ;;
  esac
  case $1 in
    killed)
      end_recorded "$held_morvane"; held_morvane=
      check "not said what may not be saved" said "$log" \
        '^Morvane has ended before it answered the close without asking\. May not be saved: any edits of its bank or its sound that it had not saved\.$'
      check "no end with status 1" ends_with_status 1
      check "not said last that a KILL ended it" last_line_is '^Morvane was ended by the signal KILL' ;;
    third)
      check "not said that its settings and any edits may be lost" said "$log" \
        '^Morvane is stopped at once\. Not saved: its settings, and any edits of its bank or its sound that it had not saved\.$'
      check "no end with status 1" ends_with_status 1
      check "a process of the run is left" nothing_left "${held_morvane%% *}" ;;
    late)
      check "the test's own connection not refused and said" said "$log" "^Morvane refused a line on its channel: "
      check "Morvane's trace shows a signal other than the run's first Ctrl+C taken" \
        eval '[ "$(grep -cE "^taken [0-9]+ signal I$" "$run_dir/close.trace")" = 1 ]'
      type_line c
      check "not said that Morvane keeps running" said "$log" "^$cancel_line$"
      signal_run INT
      check "not asked again" said "$log" "$store_question$typed_here" 2
      type_line n
      check "no end with status 0" ends_with_status 0
      check "the bank file changed" bank_is = "$before" ;;
    no)
      end_recorded "$held_morvane" CONT; held_morvane=
      check "no end with status 0" ends_with_status 0
      check "called something lost" not_said "$log" '^Closing Morvane without saving|May not be saved'
      check "the bank file changed" bank_is = "$before" ;;
  esac
  [ "$1" = killed ] || [ "$1" = third ] || check "settings not saved" settings_saved
  case_verdict "$entry" "$log"
}
case_AMorvaneKilledBeforeItAnswersACloseWithoutAskingMayHaveLostEdits() { held_unasked killed; }
case_AThirdCtrlCWhileMorvaneHangsNamesAllItMayLose() { held_unasked third; }
case_ARequestTakenAfterItsSenderGaveUpDoesNothing() { held_unasked late; }
case_CtrlCAsNoIsClickedInAHeldMorvaneCallsNothingLost() { held_unasked no; }
# given_up_signal: a connection of the test's own to the run's Morvane (the port and key in the run
# folder), which says hello, sends a Ctrl+C's signal and ends at once, without waiting for anything: its
# sender gives up on it. (Morvane, held, takes the connection and its lines only once it goes on.)
given_up_signal() {
  /usr/bin/python3 - "$run_dir" <<'PY'
import socket, sys
sys.path.insert(0, "scripts")
from runsup import channel
port = channel.read_port(sys.argv[1])
with socket.create_connection(("127.0.0.1", port[0]), timeout=10) as conn:
    conn.sendall(("hello %s\n1 signal I\n" % channel.read_key(sys.argv[1])).encode())
PY
}

# A message box at the start, on the virtual display: a record time the machine cannot give (10 minutes:
# its section is 211 MB, and the run's Wine server may make no file larger than 128 MB) holds the start
# with the recorder's box, before window 1. The terminal says it at once, with its words and how to
# answer it here, and never calls Morvane one that asks nothing; five seconds later (scaled: a watch that
# told a box again would have told it by then) it is still said once. o typed answers it, and the start
# goes on: it plays, and Ctrl+C closes it (box_then plays); or a Ctrl+C first tells it again, and Morvane
# closes once it is answered and its start is done (box_then ctrl_c).
box_then() {   # box_then plays|ctrl_c
  local log=$run_dir/run-box-$1.log why= status=
  mkdir -p "$run_dir/bin"
  cat >"$run_dir/bin/wineserver" <<'END'
#!/bin/bash
trap '' XFSZ   # (a write past the limit fails, and ends nothing)
ulimit -f 131072
PATH=${PATH#*:} exec wineserver "$@"
END
  chmod +x "$run_dir/bin/wineserver"
  with_tools none
  WINEPREFIX=$run_dir/wineprefix WINEDEBUG=-all wine reg add 'HKCU\Software\Veltrano\Morvane' /v "record time" \
    /t REG_DWORD /d 52920000 /f </dev/null >/dev/null 2>&1
  plant enablePgm; plant oneWindow
  launch_run "$log"
  check "the box not said within 20 s (scaled) of the launch" waits_while "$run_pid" 20 lines_match "$log" \
    "^$memory_box Its window is on the virtual display :[0-9]+, which nobody sees: type o \(OK\) and Enter to answer here\.$" 1
  nap $((5 * scale))
  check "the box said again while nobody answered it" said_once "$log" "^$memory_box"
  if [ "$1" = ctrl_c ]; then
    signal_run INT
    check "not said that Morvane is still starting" said "$log" "^$starting_line$"
    check "the box not told at Ctrl+C" said "$log" "^$memory_box Its window is on the virtual display :[0-9]+, which nobody sees: type o \(OK\) and Enter to answer here, or press Ctrl\+C again to close Morvane without saving\.$"
    type_line o
  else
    type_line o
    check "the start did not go on: no sound" plays
    signal_run INT
  fi
  check "no end with status 0" ends_with_status 0
  check "called one that asks nothing" not_said "$log" 'nor asked anything'
  check "the box said more than once as it shows" said_once "$log" "^$memory_box $box_here\\.$"
  if [ "$1" = ctrl_c ]; then
    check "the box told more than once at Ctrl+C" said_once "$log" "^$memory_box $box_here, or press Ctrl"
    check "said more than once that Morvane is still starting" said_once "$log" "^$starting_line$"
  fi
  check "settings not saved" settings_saved
  check "not said once, last, that the settings are saved" settings_said "$log"
  check "a process of the run is left" nothing_left
  case_verdict "$entry" "$log"
}
box_here='Its window is on the virtual display :[0-9]+, which nobody sees: type o \(OK\) and Enter to answer here'
memory_box="Morvane says: \"Memory error! Morvane's audio recorder could not allocate the requested buffer size\. Please try a smaller buffer size\.\""
case_AMessageBoxAtTheStartIsSaidAndAnsweredHere() { box_then plays; }
case_CtrlCWhileAMessageBoxHoldsTheStartTellsIt() { box_then ctrl_c; }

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
  check "said that Morvane ended before it answered" not_said "$log" 'ended before it answered'
  check "the bank file changed" bank_is = "$before"
  check "settings not saved" settings_saved
  check "not said once, last, that the settings are saved" settings_said "$log"
  case_verdict SecondCtrlCClosesWithoutSaving "$log"
}

# Three Ctrl+C at once (Morvane held as they come, so that all three reach it before its close can end):
# Morvane is stopped, and the line says what is lost: the sound's edits, and its settings unless its close
# had saved them already (as it has by the time Morvane takes the third, held), or saves them as it is
# stopped (a last line then says they were saved after all).
case_ThirdCtrlCNamesWhatIsLost() {
  local log=$run_dir/run-int-3.log why= status=
  question_run ThirdCtrlCNamesWhatIsLost "$log" || return
  held_morvane=$(hold "$(morvanes | head -1)")
  signal_run INT; sleep 0.2; signal_run INT; sleep 0.2; signal_run INT
  check "the three Ctrl+C not sent to Morvane" waits_while "$run_pid" 60 channel_says "sent signal I" 3
  end_recorded "$held_morvane" CONT; held_morvane=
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
# question was told before the KILL, and the next question the close tells (the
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

# The tests' seams are read only with the test marker (MORVANE_TEST_RUN, source/app/testSeam.h): Morvane
# started by itself in the folder (on a display of the test's own, with a channel of the test's) given
# MORVANE_TEST_CHANNEL_PORT, a port the test holds, says in its channel's file that it could not listen
# there with the marker, and without it listens where the system lets it. (It is ended once it has said
# so: nothing of it needs its start. The folder's Wine server, started first, carries the marker: the
# test's records find it.)
case_TheTestSeamsNeedTheTestMarker() {
  local why= status= seen exe=$build_dir/source/app/Morvane.exe held_port holder said marker
  own_display; display=$seen
  WINEPREFIX=$run_dir/wineprefix wineserver -p </dev/null >/dev/null 2>&1
  /usr/bin/python3 -c 'import socket, sys, time
s = socket.socket(); s.bind(("127.0.0.1", 0)); s.listen(1)
print(s.getsockname()[1], flush=True)
while True: time.sleep(1)' >"$run_dir/held.port" &
  holder=$!
  record_started helper "$holder"
  check "no port held" waits_for 30 test -s "$run_dir/held.port"
  read -r held_port <"$run_dir/held.port"
  for marker in set unset; do
    [ -z "$why" ] || break
    rm -f "$run_dir/channel"
    if [ "$marker" = set ]; then
      MORVANE_TEST_CHANNEL_PORT=$held_port run_wine_channel "$exe" </dev/null >/dev/null 2>&1 &
    else
      MORVANE_TEST_CHANNEL_PORT=$held_port MORVANE_TEST_RUN= run_wine_channel "$exe" </dev/null >/dev/null 2>&1 &
    fi
    record_started helper $!
    check "Morvane (the marker $marker) did not say where it listens" waits_for 60 test -s "$run_dir/channel"
    said=$(cat "$run_dir/channel" 2>/dev/null)
    if [ "$marker" = set ]; then
      check "with the marker, Morvane did not say that the held port $held_port refused it: $said" \
        eval '[[ $said == error* ]]'
    else
      check "without the marker, Morvane did not listen at a port of its own: $said" \
        eval '[[ $said =~ ^port\ [0-9]+ && $said != "port $held_port "* ]]'
    fi
    end_wine_server "$run_dir/wineprefix"
    WINEPREFIX=$run_dir/wineprefix wineserver -p </dev/null >/dev/null 2>&1
  done
  kill "$holder" 2>/dev/null
  end_wine_server "$run_dir/wineprefix"
  case_verdict "$entry" /dev/null
}
# run_wine_channel PROGRAM: Morvane in the run's Wine folder and display with a channel (the run's key, made
# now, and its port file in the run folder), for at most 120 s (scaled)
run_wine_channel() {
  local key
  key=$(/usr/bin/python3 -c 'import sys; sys.path.insert(0, "scripts"); from runsup import channel; print(channel.make_key(sys.argv[1]))' "$run_dir")
  DISPLAY=$display WINEPREFIX=$run_dir/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" \
    MORVANE_CHANNEL_KEY=$key MORVANE_CHANNEL="Z:${run_dir//\//\\}\\channel" timeout $((120 * scale)) wine "$1"
}

# A close goes on with its count from its first signal, and gives up once it has run out; it says that
# Morvane is still starting only until its window 1 was up (a Morvane up, then held, is no start:
# AStoppedMorvaneIsKilledOnceItsCloseGivesUp). Here Morvane's launch is held (a stand-in of Wine that runs
# nothing for it: to the close it is a start before Morvane listens), and the count is made 5 s times the
# factor (MORVANE_TEST_STEP_LIMIT_S): Ctrl+C says at once that Morvane is still starting, and the close gives
# up at its count, saying that its settings are not saved (nothing of the user's was loaded).
case_ACloseStepGoesOnWithTheCountBeforeIt() {
  local log=$run_dir/run-held-launch.log why= status= limit seconds
  mkdir -p "$run_dir/bin"
  printf '#!/bin/sh\ncase "$1" in *Morvane.exe) echo $$ >"$MORVANE_TEST_DIR/launch.pid"; %s; exit 1 ;; esac\nPATH=${PATH#*:} exec wine "$@"\n' \
    "$stand_in_hold" >"$run_dir/bin/wine"
  chmod +x "$run_dir/bin/wine"
  with_tools none
  run_env+=(MORVANE_TEST_STEP_LIMIT_S=5)
  launch_run "$log"
  check "Morvane's launch not held" appears "$run_dir/launch.pid"
  signal_run INT
  check "not said at once that Morvane is still starting" said "$log" "^$starting_line$"
  limit=$(cat "$run_dir/close-count" 2>/dev/null)
  check "no end with status 1" ends_with_status 1 $((limit / scale + 60))
  seconds=$(sed -nE 's/^Morvane has neither closed nor asked anything for ([0-9]+) seconds: it is stopped; its settings are not saved\.$/\1/p' "$log")
  check "no line that the close gave up at its count (${limit:-no} s), its settings not saved: $(tail_of "$log")" \
    eval '[ -n "$seconds" ] && [ -n "$limit" ] && ((seconds >= limit))'
  check "a process of the run is left" nothing_left "$(cat "$run_dir/launch.pid" 2>/dev/null)"
  case_verdict "$entry" "$log"
}
starting_line='Morvane is still starting: it closes as its close box does once its start is done.'

# Morvane stopped (kill -STOP) before Ctrl+C, and Ctrl+C again most of the count later: its close gives up
# as the first Ctrl+C's count runs out (the second changes what is done then, not when the count began),
# says so with the seconds waited since the first, and run.sh then ends it (KILL after TERM) instead of
# waiting for it for ever. The count is made 15 s times the factor as the close begins
# (MORVANE_TEST_STEP_LIMIT_S, close.py), as the supervisor writes it into the run folder; the line is waited
# for until that count and 8 s (scaled) more have passed since the first Ctrl+C, less than a count begun
# again at the second would take.
case_AStoppedMorvaneIsKilledOnceItsCloseGivesUp() {
  local log=$run_dir/run-stopped.log why= status= limit= first waited seen seconds slack=$((8 * scale))
  run_env=(MORVANE_TEST_STEP_LIMIT_S=15)
  if start_run "$log"; then
    held_morvane=$(hold "$(morvanes | head -1)")
    signal_run INT; first=$EPOCHREALTIME
    check "no count of the close found" waits_for 30 count_of_run
    check "said that Morvane is still starting, its window up" not_said "$log" "^$starting_line$"
    if [ -n "$limit" ]; then
      waited=$(( limit * 800 - (${EPOCHREALTIME/./} - ${first/./}) / 1000 ))   # (ms to 0.8 of the count)
      ((waited <= 0)) || nap "$((waited / 1000)).$(printf '%03d' $((waited % 1000)))"
      signal_run INT
      waited=$(( (${EPOCHREALTIME/./} - ${first/./}) / 1000000 ))
      check "no line that the close gave up within the first Ctrl+C's count ($limit s) and $slack s more" \
        waits_for $(( (limit + slack - waited + scale - 1) / scale )) lines_match "$log" "$gave_up_line" 1
      seen=$(( (${EPOCHREALTIME/./} - ${first/./}) / 1000000 ))
      seconds=$(sed -nE "s/$gave_up_line/\1/p" "$log" | head -1)
      echo "$entry: the count $limit s, Ctrl+C again after $waited s; the close gave up saying ${seconds:-nothing} seconds, seen $seen s after the first Ctrl+C"
      check "the line's seconds (${seconds:-none}) are not those waited since the first Ctrl+C (seen after $seen s)" \
        eval '[ -n "$seconds" ] && ((seconds >= limit && seconds <= seen + 1))'
    fi
    check "no end with status 1" ends_with_status 1
    check "a process of the run is left" nothing_left "${held_morvane%% *}"
  else
    why="no sound in $run_dir/audio"
  fi
  case_verdict AStoppedMorvaneIsKilledOnceItsCloseGivesUp "$log"
}
gave_up_line='^Morvane has neither closed nor asked anything for ([0-9]+) seconds: it is stopped\. Not saved: its settings, and any edits of its bank or its sound that it had not saved\.$'
# count_of_run: the seconds of the close's count, as the supervisor writes them into the run folder, in $limit
count_of_run() { read -r limit 2>/dev/null <"$run_dir/close-count" && [ -n "$limit" ]; }

# The channel to Morvane breaks for good as Morvane asks whether to store its sound's edits (on a display:
# in its window): the supervisor drops it and does not connect again (its seam MORVANE_TEST_CHANNEL_DROPS).
# One line says that Morvane runs on with its question in its window. Morvane still runs, and answered
# there (Yes, and Yes to save the bank) it stores the edits, saves the bank and closes, its settings saved.
case_ACloseStepThatCrashesLeavesTheQuestionInItsWindow() {
  local log=$run_dir/run-close-crash.log why= status= before seen
  run_env=(MORVANE_TEST_CHANNEL_DROPS=told)
  own_display
  question_run "$entry" "$log" "$seen" bank || return
  before=$(bank_sum)
  signal_run INT
  check "no store question" said "$log" "$store_question$in_its_window"
  check "not said that Morvane runs on with its question" said "$log" \
    "^The channel to Morvane broke \(dropped by this side, a test's seam\) and could not be connected again: Morvane runs on, and what it asks stays in its window: answer it there, or press Ctrl\+C again to stop it at once\.$" \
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
# comes) until Morvane has ended (60 s at most, scaled). Not after: each press is a Wine program of the
# run's folder, and run.sh's end waits for that folder's Wine server, which a program started every tenth
# of a second keeps up.
yes_until_closed() { waits_for 60 closed_else_yes; }
closed_else_yes() { [ -z "$(morvanes)" ] || { in_window y; false; }; }

# The third Ctrl+C comes as the second one's close ends Morvane: the close has saved the settings and
# Morvane's window has gone (its channel's report), and Morvane is ending, held there by its sound (its
# sink stopped): there is nothing to ask it. Morvane is given a grace to end; the sink goes on once the
# supervisor has taken the third Ctrl+C, Morvane ends, and the line says that the settings are saved.
case_ThirdCtrlCAsTheCloseEndsSaysTheSettingsAreSaved() {
  local log=$run_dir/run-int-3-late.log why= status= sink
  question_run ThirdCtrlCAsTheCloseEndsSaysTheSettingsAreSaved "$log" || return
  signal_run INT
  check "no question" said "$log" "$store_question$typed_here"
  sink=$(sink_of_run)
  check "no sound sink found" eval '[ -n "$sink" ] && held_sink=$(hold "$sink")'
  signal_run INT
  check "no words on what is lost" said "$log" '^Closing Morvane without saving\. Not saved: the edits'
  check "its close did not save the settings, leave and close its window" waits_while "$run_pid" 60 \
    channel_says "report closed"
  signal_run INT
  check "the third Ctrl+C not taken" waits_while "$run_pid" 60 channel_says "signal I" 3
  [ -n "$held_sink" ] && end_recorded "$held_sink" CONT; held_sink=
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
# waits (60 s at most) until the run's Morvane has saved its settings in its close and is leaving (its
# report on its channel, in the supervisor's log of it)
leaving() { waits_while "$run_pid" 60 channel_says "report leaving"; }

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
