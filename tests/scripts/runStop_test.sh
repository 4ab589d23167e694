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
#   the next Ctrl+C asks again (also when the close began in the window, the Cancel was typed, or clicked
#   while Morvane was held, or typed together with the Ctrl+C in run.sh's own terminal); an answer given
#   in the window to a close begun there is said, also when a signal comes before the watch's answer is
#   taken, and a Cancel said refuses no later close, however soon after it; a second Ctrl+C or TERM closes
#   without saving and says what was not saved (or may not be, for a Morvane that ends before it answers;
#   nothing, after the user's own No), a third stops it at once and says what is lost (all it may lose,
#   when its window hangs); a request taken after its sender gave up does nothing (Morvane's own trace
#   shows it taken). A message box is said once as it shows, also after the watch that says it was
#   killed, and answered here; so is a close's Save As window, and no question a click already answered
#   (Morvane held) nor an empty one. A line typed while nothing is asked is answered at once and answers
#   no later question. run.sh killed in its own terminal leaves the terminal as it found it.
# - early: Ctrl+C or TERM before Morvane runs (during the build, while Wine sets up its folder, before
#   Morvane is started) stops the start and says so in one line; nothing of the start is left.
# - launch: Ctrl+C or TERM while Morvane starts closes it once it has started.
# - slow: a close that saved the settings and then hangs is stopped, and said so.
# - close step: a channel that breaks for good as Morvane asks leaves Morvane running with its question, said so.
# - crash: a Morvane that crashes (its window up, or as a close begins) ends the run at once, said in one
#   line with Wine's words on the crash and what is lost.
#
#   runStop_test.sh --list                 the entries: NAME LIMIT NEEDS [x86_64] (NEEDS: folder, a copy
#                                          of the Wine folder the entry "Folder" sets up; template, that
#                                          folder to copy itself; made, the entry that sets it up; x86_64:
#                                          below)
#   runStop_test.sh RESULTS BUILD NAME     runs entry NAME; Google Test style results go to RESULTS
#   runStop_test.sh --sweep BUILD          ends and removes what any entry left (a case that ran out of
#                                          its time limit is killed without its own clean-up)
# Registered in both Windows builds (BUILD, the build folder); an entry runs in the one run.sh starts
# on this machine (scripts/machine-32bit.sh: the i686 build where 32-bit programs run, else the
# x86_64 one) and needs that build's Morvane.exe, MorvaneClose.exe and tests/morvane_runinput.exe; in
# the other it runs no case and ends as skipped ($SKIPPED, ctest's SKIP_RETURN_CODE). The entries
# marked x86_64 run in the x86_64 build on every machine: where run.sh starts the i686 build, with the
# 64-bit one chosen (MORVANE_RUNS_32BIT=0, as run.sh takes it from the environment), so that run.sh's
# 64-bit path (its line, the 64-bit Wine loader, a folder set up, a start, a clean Ctrl+C close, a
# crash, the SEGV sent into an x86_64 thread's wait) is tried there too. Waits scale with the load as an
# entry starts (MORVANE_TIMEOUT_SCALE, the factor of the entries' limits, is their floor).
# What an entry starts is recorded in its run folder (test.started; its processes carry the folder's
# name in their environment, tests/scripts/testLib.sh), so that the sweep, or the entry's next run,
# ends what a case killed at any moment left.
# This file is the entry; the run library (launch, watch, end a case, stand-ins, checks) is
# runStopLib.sh, and the cases are in files by subject: runStopStart_cases.sh (stops during the start),
# runStopClose_cases.sh (closes), runStopCrash_cases.sh (crashes), runStopBuild_cases.sh (builds).
set -uo pipefail
cd "$(dirname "$0")/../.."
SRC_DIR=$PWD

# Each entry, its time limit (seconds on a quiet machine, at least five times what it takes there) and
# what it needs. "Folder" sets up the Wine folder that the others copy (a first start costs 10 to 40 s).
list_entries() {
  cat <<'LIST'
Folder 300 made x86_64
IntClosesAsTheCloseBoxDoes 240 folder x86_64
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
ACloseStepGoesOnWithTheCountBeforeIt 180 folder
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
ThreeCtrlCWhileWineSetsUpLeaveNoWineServer 180 none
AStartEndsAWineServerOfItsFolderThatNoRecordNames 240 none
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
CtrlCJustAfterCancelInTheWindowAsksAgain 360 folder
CtrlCBeforeTheCloseSeesCancelInTheWindowAsksAgain 360 folder
CtrlCJustAfterYesInTheWindowKeepsTheStore 360 folder
CtrlCJustAfterNoInTheWindowDiscardsAsAnswered 360 folder
FileExitThenCtrlCCancelAndCtrlCAsksAgain 360 folder
TheCloseBoxThenCtrlCCancelAndCtrlCAsksAgain 360 folder
CtrlCJustAfterCancelIsTypedAsksAgain 360 folder
CtrlCAfterCancelInAHeldMorvaneAsksAgain 360 folder
FileExitThenCancelInTheWindowIsSaid 360 folder
TheCloseBoxThenYesInTheWindowIsSaid 360 folder
AWatchKilledThreeTimesStillSaysTheNextBox 360 folder
TwoQuickCtrlCAfterAnEarlierCancelCloseWithoutSaving 360 folder
ALineTypedWhileNothingIsAskedAnswersNoLaterQuestion 360 folder
ACancelTheWatchReadIsSaidWhenASignalComesFirst 360 folder
NoQuestionIsSaidThatAHeldClickAnswered 360 folder
CancelTypedThenTwoCtrlCAtOnceCloseWithoutSaving 360 folder
CancelTypedThenTwoCtrlCASecondLaterCloseWithoutSaving 360 folder
CancelClickedThenTwoCtrlCCloseWithoutSaving 360 folder
LinesTypedOnADisplayOfItsOwnAreReadAndNoneIsLeftToTheShell 360 folder
TheSaveAsWindowOfACloseBegunInTheWindowIsSaid 360 folder
AKilledRunShLeavesItsTerminalAsItFoundIt 360 folder
CancelAndCtrlCInOneWriteToItsTerminalAsksAgain 360 folder
AMorvaneKilledBeforeItAnswersACloseWithoutAskingMayHaveLostEdits 360 folder
AThirdCtrlCWhileMorvaneHangsNamesAllItMayLose 360 folder
ARequestTakenAfterItsSenderGaveUpDoesNothing 360 folder
CtrlCAsNoIsClickedInAHeldMorvaneCallsNothingLost 360 folder
AMessageBoxAtTheStartIsSaidAndAnsweredHere 240 folder
CtrlCWhileAMessageBoxHoldsTheStartTellsIt 240 folder
SecondCtrlCClosesWithoutSaving 360 folder
ThirdCtrlCNamesWhatIsLost 360 folder
ACrashOnceItsWindowIsUpEndsTheRunAtOnce 240 folder x86_64
ACrashAsACloseBeginsIsSaidAsACrash 240 folder
ASegvToMorvanesWineProcessIsNotCalledSaved 480 folder x86_64
AKillToMorvanesWineProcessIsNotCalledSaved 240 folder
LIST
}
if [ "${1:-}" = --list ]; then list_entries; exit 0; fi

source tests/scripts/testLib.sh
source tests/scripts/runStopLib.sh
for part in Start Close Crash Build; do source "tests/scripts/runStop${part}_cases.sh"; done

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
read -r _ _ needs builds < <(list_entries | grep "^$entry ") || { echo "runStop_test.sh: no entry '$entry'" >&2; exit 2; }
source scripts/machine-32bit.sh
morvane_32bit_decide
here=$(cd "$2" && pwd)
# (an entry marked x86_64, in the x86_64 build where run.sh would start the i686 one)
if [ "$builds" = x86_64 ] && [ "$here" = "$SRC_DIR/build/win64" ] && [ "$MORVANE_RUNS_32BIT" = 1 ]; then
  echo "run.sh starts build/win32 on this machine: this entry tries its 64-bit path (MORVANE_RUNS_32BIT=0)"
  MORVANE_RUNS_32BIT=0 MORVANE_32BIT_NOTE=
  morvane_32bit_decide
fi
if [ "$here" != "$SRC_DIR/build/$(morvane_run_build)" ]; then
  echo "run.sh starts build/$(morvane_run_build) on this machine, not $2: no case runs here (skipped)"
  exit "$SKIPPED"
fi
build_dir=$SRC_DIR/build/$(morvane_run_build)
runs=$build_dir/run-tests
template=$runs/Folder
run_dir=$runs/$entry
display=   # the display of the run under way (its virtual one, or the test's own)
clear_run_dir "$run_dir"   # an earlier run of this entry that was killed
kept=$build_dir/artifacts/run-tests/$entry   # a failed run's logs (finish)
rm -rf "$kept"
mkdir -p "$run_dir"
records_open "$run_dir"
bank=$run_dir/banks/test.glo   # the test's bank file
folder_ready=
trap finish EXIT
trap '' PIPE   # a run.sh that ended before its input was typed into fails its case, not the test

# ---- One entry

if [ "$needs" = folder ] && ! take_folder; then
  verdict "$entry" 0 "no Wine folder to start from: the entry Folder did not set one up"
else
  "case_$entry"
  end_case
fi

write_results "$results" "runStop_$entry" RunScript
