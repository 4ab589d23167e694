#!/usr/bin/env python3
"""run.sh's close protocol (scripts/runsup/close.py) without Wine, a table of cases: a stand-in Morvane
(a shell that ends at TERM, with status 3 at USR1, or is held with STOP), stand-in close steps (shell
scripts chosen by the step's kind: what each prints and its exit status), the run's mark and the Wine
server's end as stand-in commands, and a driver that sends signals on run.sh's channel, types into the
input, ends Morvane, ends run.sh (its channel) and holds the close at a line it says, when the case
says. A stand-in step gives its answer as MorvaneClose does: its status with an "#answer" line. Each
case checks the lines said, the steps started with their arguments, the signals sent (to Morvane, to
steps, to the end's commands) and the status; the KILL of a process that TERM does not end
comes after the grace, or at once at the next signal. A case may run in the folder of an earlier one (a
later run of the same folder). Beside the table, the command a close step is started with: its limit
times the machine's time factor, and --launched for a Morvane this run launched. Its waits and bounds are
multiplied by the machine's time factor as the suite starts (F); each case is bounded by twice the driver's wait
(a hung case is failed as such, and the suite goes on). Beside them, the line reader the close reads its steps'
output and Morvane's errors with (runsup.lineReader): the last part at a pipe's end, the final read of all of it.

  closeProtocol_test.py [RESULTS]   Google Test style results go to RESULTS when named
"""
import dataclasses
import os
import re
import signal
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import unittest.mock

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts"))
from runsup.close import Close, CloseState, CloseTimes, CloseTools  # noqa: E402
from runsup.events import Child, Events, proc_stat  # noqa: E402
from runsup.lineReader import LineReader  # noqa: E402
from unittestResults import run_suite, time_factor  # noqa: E402

F = time_factor()
GRACE = 1.0 * F
PAUSE = 0.3 * F  # before a failed step runs again, times the time factor the stand-ins give (1 unless the row says)
TIMES = CloseTimes(step_limit=3 * F, grace=GRACE, step_pause=PAUSE, stopping=5 * F, answer=8 * F, closer_end=3 * F,
                   server_end=30 * F)
LIMIT = 20 * F  # how long a case's driver waits for anything (a hang guard)
SETTLE = 0.05 * F  # for what the driver waited for to take its effect
# The letter run.sh's end (its channel closed: run.sh was killed outright) counts as: a closed terminal's.
RUN_SH_GONE = "K"

# The stand-in Morvane: ends with 0 at TERM (its group's, as a close ends it), with 3 at USR1. (It naps
# in short sleeps: a signal that lands in a sleep's start is lost to it, never to the shell.)
MORVANE_SH = 'trap "exit 0" TERM; trap "exit 3" USR1; echo >"$READY"; while :; do sleep 0.05; done'

# The stand-in close steps ($MORVANE: the stand-in Morvane's process).
Q = 'Morvane asks: "Save changes to test?"'
Q2 = 'Morvane asks: "Store the edits?"'
ASKS = "echo '%s'; echo '#note for run.sh alone'; echo '#told 0x42'; echo '#answer asks'; exit 2" % Q
ASKS_LATER = "sleep %g; echo '%s'; echo '#told 0x43'; echo '#answer asks'; exit 2" % (0.5 * F, Q2)
ENDED = "echo '#answer ended'; exit 0"
CLOSES = "kill -TERM -$MORVANE; " + ENDED
WAITS = "exec sleep 600"
WAITS_FOR_END = "while kill -0 $MORVANE 2>/dev/null; do sleep 0.02; done; echo 'Its last words.'; " + ENDED
UNASKED_LINE = "Closing Morvane without saving. Not saved: the changes to its bank since it was last saved."
UNASKED = "echo '%s'; kill -TERM -$MORVANE; %s" % (UNASKED_LINE, ENDED)
UNASKED_WAITS = "echo '%s'; while kill -0 $MORVANE 2>/dev/null; do sleep 0.02; done; %s" % (UNASKED_LINE, ENDED)
# (its note on the Cancel the user was not told of, Morvane's first, and its answer's line: in one write, as
# MorvaneClose writes them)
CANCELLED = "printf '#cancel 1\\n#answer cancelled\\n'; exit 3"
EDITS = "the edits of its sound that were not stored into its preset"
NO_PROGRESS = "echo '#lost %s'; echo '#answer no-progress'; exit 4"  # (what it loses beside its settings)
LEAVING_SLOW = "echo '#answer leaving-slow'; exit 5"
# ...as MorvaneClose gives it once the count (LIMIT seconds, COUNTED of them counted before it) runs out
NO_PROGRESS_AT_THE_COUNTS_END = 'sleep $((LIMIT - COUNTED)); ' + NO_PROGRESS % "unknown"
# A step that fails: a status that is an answer's, without its line (a crash under Wine: 5 for an access
# violation, 3 for a breakpoint, 0 seen after a fault too), any other status, or a KILL.
FAILS = {5: "exit 5", 3: "exit 3", 0: "echo '#answer asks'; exit 0", 1: "exit 1", 137: "kill -KILL $$"}
LOST = "Morvane is stopped at once. Not saved: its settings."
SAVED_ALREADY = "Morvane is stopped at once; its settings were saved already."
# MorvaneClose --stopping: what it says, and its answer's line.
STOPPING_LOST = "echo '%s'; %s" % (LOST, ENDED)
STOPPING_SAVED = "echo '%s'; %s" % (SAVED_ALREADY, ENDED)
STOPPING_NOTHING = ENDED
STOPPING_AFTER_END = "while kill -0 $MORVANE 2>/dev/null; do sleep 0.02; done; " + ENDED
ALL_LOST = ("Morvane is stopped at once. Not saved: its settings, and any edits of its bank or its sound that it "
            "had not saved.")
TYPE_AGAIN = "Type y (Yes), n (No) or c (Cancel), then Enter."
BOX = ('Morvane says: "Memory error!" Its window is on the virtual display :9, which nobody sees: type o (OK) and '
       'Enter to answer here.')
ANSWER_WRONG = "echo '%s'; exit 2" % TYPE_AGAIN
TELLS_BOX = "echo '%s'; echo '#told 0x44'; echo '#answer asks'; exit 2" % BOX
ANSWER_PRESSES = "(sleep %g; kill -TERM -$MORVANE) & exit 0" % (0.2 * F)  # (Morvane closes once the press is done)
ANSWER_PRESSES_AND_HANGS = "kill -TERM -$MORVANE; exec sleep 600"
# The run's mark ($1, into the registry file $2) and the Wine server's end.
WRITES = 'printf \'"closed"="%s"\\n\' "$1" >>"$2"'
WRITES_SLOWLY = "sleep %g; " % F + WRITES
WRITES_NOT = "exit 0"
HANGS = "exec sleep 600"
HANGS_PAST_TERM = "trap '' TERM; exec sleep 600"
# A step that says a line, then (once the driver opens $GATE/more) another, and runs on.
TWO_LINES = ("echo 'First words.'; while [ ! -e \"$GATE/more\" ]; do sleep 0.02; done; echo 'More words.'; "
             "touch \"$GATE/said\"; exec sleep 600")
QUICK = "exit 0"

CLOSING = ["", "Closing Morvane as its close box does..."]
CLOSED = "Morvane has closed; its settings are saved."
IN_WINDOW = "Morvane was closed in its window; its settings are saved."
FAILED = ("The close step failed 3 times (MorvaneClose's status %d): Morvane runs on, and what it asks stays in its "
          "window")
STEP_FAILED = FAILED + ": answer it there, or press Ctrl+C again to close it without saving."
UNASKED_FAILED = ("The close step failed 3 times (MorvaneClose's status %d): Morvane runs on, not closed: press "
                  "Ctrl+C again to stop it at once.")
# ({seconds}: the seconds the count ran since the close began, as many as were waited; checked so)
NOT_SAVED_40 = ("Morvane has neither closed nor asked anything for {seconds}: it is stopped; its settings are "
                "not saved.")
EDITS_LOST_40 = ("Morvane has neither closed nor asked anything for {seconds}: it is stopped. Not saved: its "
                 "settings; %s.")
UNKNOWN_LOST_40 = ("Morvane has neither closed nor asked anything for {seconds}: it is stopped. Not saved: its "
                   "settings, and any edits of its bank or its sound that it had not saved.")
SAVED_40 = "Morvane has saved its settings but has not ended for {seconds}: it is stopped; its settings are saved."
CANCEL = "The close was answered Cancel: Morvane keeps running. Ctrl+C asks again to close it."
ASKS_NOTHING = "Morvane asks nothing at the moment."
STOPPED_NOT_SAVED = "Morvane is stopped at once: its settings are not saved."
SAVED_AFTER_ALL = "Its settings were saved after all: Morvane's close wrote them as it was stopped."
NOT_WRITTEN = "Wine could not write {prefix}/user.reg"
NOT_SAVED_LOST = "its settings are not saved; any edits of its bank or its sound that it had not saved are lost"
VIEW = ("--unseen", ":9", "--typed")
UNREACHED = ("--unreached", "{pid}")  # (a step told once no terminal reaches run.sh)


def case(name, acts, lines, steps, kills=(), status=0, view=(), mark=WRITES, server=(QUICK, QUICK), most=None,
         earlier=None, signals=None, factor=1, times=TIMES, counts=None, counted=None, watches=None, saids=None,
         **scripts):
    """A row: what the driver does (acts), and what is wanted: the lines said, the steps started (their
    arguments), the signals sent ((who, signal[, when]) with when "late": the grace after the TERM its
    process was sent (the case's start for a TERM), "soon": well before it), the status. `most`: the case
    takes less than these seconds (times F). `earlier`: the row run first in the same folder. `signals`: the
    history of signals taken, when it is checked. The steps' scripts by kind (ask, answered, unasked,
    stopping, answer), each a list taken in turn. `factor`: the machine's time factor the close is told;
    when it is not 1, each step starts at least the pause times it after the one before. `times`: the
    close's bounds. A "{pid}" in a line or a step's argument stands for the supervisor's process (this one);
    a "{seconds}" in a line, for the seconds the close's count has run since it began ("N seconds"), which must
    be as many as were waited. `counts`: what each step is told of the count beside the seconds counted
    (--mark N, --shown), when it is checked; `counted(world, seconds)` checks those seconds (a list, one for
    each step). `watches`: the watch's runs (MorvaneClose --watch, beside the steps: their arguments), when
    they are checked, and the signals sent to them with the others'. `saids`: the count of Cancels the user
    was told of that each step and each watch was given ((kind, N): --cancels-said N; None: not given), in
    the order they started, when it is checked."""
    return dict(name=name, acts=acts, lines=lines, steps=steps, kills=list(kills), status=status, view=view,
                mark=mark, server=server, most=most and most * F, earlier=earlier, signals=signals,
                factor=factor, times=times, counts=counts, counted=counted, watches=watches, saids=saids,
                scripts=scripts)


# What the close does at its first signal, by the signal's letter.
FIRST_SIGNAL_LINES = {"I": CLOSING + [CLOSED], "T": CLOSING + [CLOSED], "H": [CLOSED], "K": [CLOSED]}


CASES = [
    # ---- each answer of a close step
    case("Step0MorvaneHasEnded", ["I"], CLOSING + [CLOSED], [()], ask=[CLOSES]),
    case("Step2AsksAndTheAnswerInItsWindowCloses", ["I"], CLOSING + [Q, CLOSED], [(), ("--answered", "0x42")],
         ask=[ASKS], answered=[CLOSES]),
    case("Step3CancelKeepsItRunningAndTheNextSignalAsksAgain", ["I", "said " + CANCEL, "step watch 2", "I"],
         CLOSING + [Q, CANCEL] + CLOSING + [CLOSED], [(), ("--answered", "0x42"), ()],
         [("watch", "TERM"), ("watch", "TERM")], watches=[("--watch",), ("--watch",)],
         ask=[ASKS, CLOSES], answered=[CANCELLED]),
    # A second signal after the question told, once the user answered it Cancel in the window: Morvane
    # refuses the close without asking, and the signal counts as a first one (said, and asked again).
    case("Step3OfTheCloseWithoutAskingIsTheUsersCancelAndAsksAgain", ["I", "step answered", "I"],
         CLOSING + [Q, "", CANCEL, CLOSING[1], CLOSED], [(), ("--answered", "0x42"), ("--unasked",), ()],
         [("answered", "TERM")], ask=[ASKS, CLOSES], answered=[WAITS], unasked=[CANCELLED]),
    case("Step4NoProgressStopsAHeldMorvaneWithKillAfterTheGrace", ["stop", "I"], CLOSING + [NOT_SAVED_40], [()],
         [("morvane", "TERM"), ("morvane", "KILL", "late")], status=1, ask=[NO_PROGRESS % ""]),
    case("Step4NamesTheEditsItLoses", ["I"], CLOSING + [EDITS_LOST_40 % EDITS], [()], [("morvane", "TERM")],
         status=1, ask=[NO_PROGRESS % EDITS]),
    case("Step4OfAMorvaneThatAnswersNothingNamesWhatItMayLose", ["I"], CLOSING + [UNKNOWN_LOST_40], [()],
         [("morvane", "TERM")], status=1, ask=[NO_PROGRESS % "unknown"]),
    case("AStepThatFailsRunsAgain", ["I"], CLOSING + [Q, CLOSED],
         [(), ("--answered", "0x42"), ("--answered", "0x42")], ask=[ASKS], answered=["exit 1", CLOSES]),
    # A step that keeps failing, whatever its status, leaves Morvane running with its question in its
    # window, where the answer closes it (a status of an answer's without its line is a failure too).
    *[case("AStepThatKeepsFailingWith%dLeavesMorvaneRunning" % code, ["I", "said " + STEP_FAILED % code, "end 0"],
           CLOSING + [STEP_FAILED % code, CLOSED], [(), (), ()], ask=[script])
      for code, script in FAILS.items()],
    case("AStepThatKeepsFailingAfterRunShIsGoneSaysToKillTheSupervisor",
         ["gone", "said " + FAILED % 5 + ": answer it there, or kill {pid} to close it without saving.", "end 0"],
         [FAILED % 5 + ": answer it there, or kill {pid} to close it without saving.", CLOSED], [UNREACHED] * 3,
         signals=RUN_SH_GONE, ask=["exit 5"]),
    case("AnUnaskedStepThatKeepsFailingLeavesMorvaneRunning",
         ["I", "step ask", "I", "said " + UNASKED_FAILED % 5, "end 0"],
         CLOSING + ["", UNASKED_FAILED % 5, CLOSED],
         [(), ("--unasked",), ("--unasked",), ("--unasked",)], [("ask", "TERM")], ask=[WAITS], unasked=["exit 5"]),
    # A step that told a question and failed waits for its answer when it runs again: it is said once.
    case("AFailedStepThatToldAQuestionWaitsForItsAnswerWhenRunAgain", ["I"], CLOSING + [Q, CLOSED],
         [(), ("--answered", "0x42"), ("--answered", "0x42")], ask=["echo '%s'; echo '#told 0x42'; exit 5" % Q],
         answered=["exit 3", CLOSES]),
    # The count starts afresh after each answer: two failures of each step are run again.
    case("TheRunsAreCountedAfreshAfterAnAnswer", ["I"], CLOSING + [Q, CLOSED],
         [(), (), (), ("--answered", "0x42"), ("--answered", "0x42"), ("--answered", "0x42")],
         ask=["exit 5", "exit 1", ASKS], answered=["kill -KILL $$", "exit 3", CLOSES]),
    # ...and after the runs that left Morvane running: the next step's failures are run again as many times.
    case("TheRunsAreCountedAfreshAfterTheLastRunFailed",
         ["I", "said " + STEP_FAILED % 5, "I", "said " + UNASKED_FAILED % 5, "end 0"],
         CLOSING + [STEP_FAILED % 5, "", UNASKED_FAILED % 5, CLOSED], [(), (), ()] + [("--unasked",)] * 3,
         ask=["exit 5"], unasked=["exit 5"]),
    case("AFailedStepRunsAgainAfterAPauseTimesTheTimeFactor", ["I"], CLOSING + [CLOSED], [(), (), ()], factor=3,
         ask=["exit 5", "exit 5", CLOSES]),
    case("Step5LeavingSlowIsStoppedAndSaidSaved", ["I"], CLOSING + [SAVED_40], [()], [("morvane", "TERM")],
         status=1, ask=[LEAVING_SLOW]),
    case("Step5LeavingSlowNotOnDiskSaysSoAfterAll", ["I"],
         CLOSING + [SAVED_40, "Its settings could not be saved after all: " + NOT_WRITTEN + "."], [()],
         [("morvane", "TERM")], status=1, mark=WRITES_NOT, ask=[LEAVING_SLOW]),

    # ---- the count of the time without progress: it runs from the close's first signal, or from the last
    # progress a step said (the user's answer, a moment of the start); a later step goes on with it (so a
    # second signal stops a held Morvane as the first one's count runs out), the notes of a step on it reach
    # the next, and the line says the seconds waited.
    case("ASecondSignalGoesOnWithTheCountOfTheFirst", ["stop", "I", "step ask", "wait 1.5", "I"],
         CLOSING + ["", UNKNOWN_LOST_40], [(), ("--unasked",)],
         [("ask", "TERM"), ("morvane", "TERM"), ("morvane", "KILL", "late")], status=1, counts=[(), ()],
         counted=lambda test, world, seconds: test.assertTrue(
             0 <= world.step_times[1] - world.step_times[0] - seconds[1] < 1.05,
             "the second step was told %d seconds counted, %.2f after the first" %
             (seconds[1], world.step_times[1] - world.step_times[0])),
         ask=[WAITS], unasked=[NO_PROGRESS_AT_THE_COUNTS_END]),
    case("AStepsNotesOnTheCountReachTheNextStep", ["I", "step ask", "file noted", "I", "step unasked", "end 0"],
         CLOSING + ["", UNASKED_LINE, CLOSED], [(), ("--unasked",)], [("ask", "TERM")],
         counts=[(), ("--mark", "5", "--shown")],
         ask=["echo '#mark 5'; echo '#shown'; touch \"$GATE/noted\"; exec sleep 600"], unasked=[UNASKED_WAITS]),
    case("AnAnswerStartsTheCountAgain",
         ["I", "step answered", "file answered", "wait 1.5", "I", "step unasked", "end 0"],
         CLOSING + [Q, "", UNASKED_LINE, CLOSED], [(), ("--answered", "0x42"), ("--unasked",)], [("answered", "TERM")],
         counts=[(), (), ("--mark", "3")],
         counted=lambda test, world, seconds: test.assertTrue(
             1 <= seconds[2] <= world.step_times[2] - world.step_times[1] + 0.05,
             "the step after the answer was told %d seconds counted, %.2f after the answer's step began" %
             (seconds[2], world.step_times[2] - world.step_times[1])),
         ask=["sleep %g; %s" % (2 * F, ASKS)],
         answered=["echo '#progress 3'; touch \"$GATE/answered\"; exec sleep 600"],
         unasked=[UNASKED_WAITS]),
    # (while a question told waits for its answer, the time is the user's: a signal then counts from itself)
    case("TheTimeAQuestionWaitsIsNotCounted", ["I", "step answered", "wait 1.5", "I", "step unasked", "end 0"],
         CLOSING + [Q, "", UNASKED_LINE, CLOSED], [(), ("--answered", "0x42"), ("--unasked",)], [("answered", "TERM")],
         counted=lambda test, world, seconds: test.assertEqual(seconds, [0, 0, 0], "the seconds counted"),
         ask=["sleep %g; %s" % (2 * F, ASKS)], answered=[WAITS], unasked=[UNASKED_WAITS]),

    # ---- every signal in every state
    case("TermWithNoCloseClosesAsTheCloseBoxDoes", ["T"], CLOSING + [CLOSED], [()], ask=[CLOSES]),
    case("HupWithNoCloseClosesSilently", ["H"], [CLOSED], [UNREACHED], ask=[CLOSES]),
    case("RunShsEndIsASignal", ["gone"], FIRST_SIGNAL_LINES[RUN_SH_GONE], [UNREACHED], signals=RUN_SH_GONE,
         ask=[CLOSES]),
    case("IntWhileAskingClosesUnasked", ["I", "step ask", "I"], CLOSING + ["", UNASKED_LINE, CLOSED],
         [(), ("--unasked",)], [("ask", "TERM")], ask=[WAITS], unasked=[UNASKED]),
    case("TermWhileAskingClosesUnasked", ["T", "step ask", "T"], CLOSING + ["", UNASKED_LINE, CLOSED],
         [(), ("--unasked",)], [("ask", "TERM")], ask=[WAITS], unasked=[UNASKED]),
    case("HupWhileAskingLeavesTheQuestionInItsWindowAndCountsNothing",
         ["I", "step answered", "H", "step answered 2", "I"],
         CLOSING + [Q, Q2, "", UNASKED_LINE, CLOSED],
         [VIEW, ("--answered", "0x42") + VIEW, ("--answered", "0x43", "--unseen", ":9", "--unreached", "{pid}"),
          ("--unasked",)],
         [("answered", "TERM")], view=VIEW, ask=[ASKS], answered=[ASKS_LATER, WAITS], unasked=[UNASKED]),
    case("IntWhenUnaskedStopsAtOnceAndSaysWhatIsLost", ["I", "step ask", "I", "step unasked", "I"],
         CLOSING + ["", "", LOST], [(), ("--unasked",), ("--stopping",)],
         [("ask", "TERM"), ("unasked", "TERM"), ("morvane", "TERM")], status=1,
         ask=[WAITS], unasked=[WAITS], stopping=[STOPPING_LOST]),
    case("TermWhenUnaskedStopsAtOnce", ["I", "step ask", "T", "step unasked", "T"],
         CLOSING + ["", "", LOST], [(), ("--unasked",), ("--stopping",)],
         [("ask", "TERM"), ("unasked", "TERM"), ("morvane", "TERM")], status=1,
         ask=[WAITS], unasked=[WAITS], stopping=[STOPPING_LOST]),
    case("HupWhenUnaskedChangesNothing", ["I", "step ask", "I", "step unasked", "H", "end 0"],
         CLOSING + ["", UNASKED_LINE, CLOSED], [(), ("--unasked",)], [("ask", "TERM")],
         ask=[WAITS], unasked=[UNASKED_WAITS]),
    case("IntWhenStoppedKillsAtOnce", ["stop", "I", "step ask", "I", "step unasked", "I", "said " + LOST, "I"],
         CLOSING + ["", "", LOST], [(), ("--unasked",), ("--stopping",)],
         [("ask", "TERM"), ("unasked", "TERM"), ("morvane", "TERM"), ("morvane", "KILL", "soon")], status=1,
         ask=[WAITS], unasked=[WAITS], stopping=[STOPPING_LOST]),
    case("TermWhenStoppedKillsAtOnce", ["stop", "T", "step ask", "T", "step unasked", "T", "said " + LOST, "T"],
         CLOSING + ["", "", LOST], [(), ("--unasked",), ("--stopping",)],
         [("ask", "TERM"), ("unasked", "TERM"), ("morvane", "TERM"), ("morvane", "KILL", "soon")], status=1,
         ask=[WAITS], unasked=[WAITS], stopping=[STOPPING_LOST]),
    case("HupWhenStoppedLeavesTheKillToTheGrace", ["stop", "I", "step ask", "I", "step unasked", "I",
                                                   "said " + LOST, "H"],
         CLOSING + ["", "", LOST], [(), ("--unasked",), ("--stopping",)],
         [("ask", "TERM"), ("unasked", "TERM"), ("morvane", "TERM"), ("morvane", "KILL", "late")], status=1,
         ask=[WAITS], unasked=[WAITS], stopping=[STOPPING_LOST]),

    # ---- the third signal, with and without a line from --stopping
    case("ThirdSignalWithNothingToSayStopsAfterTheGrace", ["I", "step ask", "I", "step unasked", "I"],
         CLOSING + ["", "", STOPPED_NOT_SAVED], [(), ("--unasked",), ("--stopping",)],
         [("ask", "TERM"), ("unasked", "TERM"), ("morvane", "TERM", "late")], status=1,
         ask=[WAITS], unasked=[WAITS], stopping=[STOPPING_NOTHING]),
    case("ThirdSignalAsTheCloseEndsIsAClose", ["I", "step ask", "I", "step unasked", "I", "step stopping", "end 0"],
         CLOSING + ["", "", CLOSED], [(), ("--unasked",), ("--stopping",)],
         [("ask", "TERM"), ("unasked", "TERM")], ask=[WAITS], unasked=[WAITS], stopping=[STOPPING_AFTER_END]),
    case("ThirdSignalSavedAlreadyIsSaidAndChecked", ["I", "step ask", "I", "step unasked", "I"],
         CLOSING + ["", "", SAVED_ALREADY], [(), ("--unasked",), ("--stopping",)],
         [("ask", "TERM"), ("unasked", "TERM"), ("morvane", "TERM")], status=1,
         ask=[WAITS], unasked=[WAITS], stopping=[STOPPING_SAVED]),
    case("ThirdSignalSavedAlreadyButNotOnDisk", ["I", "step ask", "I", "step unasked", "I"],
         CLOSING + ["", "", SAVED_ALREADY, "Its settings could not be saved after all: " + NOT_WRITTEN + "."],
         [(), ("--unasked",), ("--stopping",)], [("ask", "TERM"), ("unasked", "TERM"), ("morvane", "TERM")],
         status=1, mark=WRITES_NOT, ask=[WAITS], unasked=[WAITS], stopping=[STOPPING_SAVED]),
    # A --stopping step that gives no answer (cut short, crashed, killed, or a status without its line) is a
    # failed step: the line names all that Morvane may lose.
    # (Morvane held: it ends at the KILL alone, not at a TERM that a busy machine lets it take first.)
    case("FourthSignalCutsStoppingShort", ["stop", "I", "step ask", "I", "step unasked", "I", "step stopping", "I"],
         CLOSING + ["", "", ALL_LOST], [(), ("--unasked",), ("--stopping",)],
         [("ask", "TERM"), ("unasked", "TERM"), ("stopping", "KILL"), ("morvane", "TERM"), ("morvane", "KILL", "soon")],
         status=1, most=4, times=dataclasses.replace(TIMES, stopping=60 * F),  # (cut short by the signal alone)
         ask=[WAITS], unasked=[WAITS], stopping=[WAITS]),

    *[case("AStoppingStepThatFailsWith%dNamesAllItMayLose" % code, ["I", "step ask", "I", "step unasked", "I"],
           CLOSING + ["", "", ALL_LOST], [(), ("--unasked",), ("--stopping",)],
           [("ask", "TERM"), ("unasked", "TERM"), ("morvane", "TERM")], status=1, ask=[WAITS], unasked=[WAITS],
           stopping=[script]) for code, script in {5: "exit 5", 0: "echo 'Morvane is stopped at once.'; exit 0",
                                                   137: "kill -KILL $$"}.items()],

    # ---- typed answers, and the input's end
    case("TypedYesIsPressed", ["I", "step answered", "type y"], CLOSING + [Q, "Its last words.", CLOSED],
         [VIEW, ("--answered", "0x42") + VIEW, ("--answer", "y")], view=VIEW,
         ask=[ASKS], answered=[WAITS_FOR_END], answer=[ANSWER_PRESSES]),
    case("ATypedLetterWithoutAButtonIsSaidAndTheNextPressed",
         ["I", "step answered", "type x", "said " + TYPE_AGAIN, "type  Y "],
         CLOSING + [Q, TYPE_AGAIN, "Its last words.", CLOSED],
         [VIEW, ("--answered", "0x42") + VIEW, ("--answer", "x"), ("--answer", "Y")], view=VIEW,
         ask=[ASKS], answered=[WAITS_FOR_END], answer=[ANSWER_WRONG, ANSWER_PRESSES]),
    # A line typed while nothing is asked here is answered at once, and answers no later question.
    case("ALineTypedWhileNothingIsAskedIsAnsweredAtOnceAndAnswersNoLaterQuestion",
         ["type n", "said " + ASKS_NOTHING, "I", "step answered", "wait 0.5", "end 0"],
         [ASKS_NOTHING] + CLOSING + [Q, "Its last words.", CLOSED], [VIEW, ("--answered", "0x42") + VIEW], view=VIEW,
         ask=[ASKS], answered=[WAITS_FOR_END]),
    # One typed while the question told waits for a press under way is for that question: once the press has
    # answered it, the line is answered as one typed while nothing is asked, never pressed in the next question.
    case("ALineTypedBeforeTheNextQuestionIsToldIsNotPressedInIt",
         ["I", "step answered", "type y", "type y", "said " + ASKS_NOTHING, "said " + Q2, "wait 0.5", "end 0"],
         CLOSING + [Q, ASKS_NOTHING, Q2, "Its last words.", CLOSED],
         [VIEW, ("--answered", "0x42") + VIEW, ("--answer", "y"), ("--answered", "0x43") + VIEW], view=VIEW,
         ask=[ASKS], answered=["sleep %g; echo '%s'; echo '#told 0x43'; echo '#answer asks'; exit 2" % (1.5 * F, Q2),
                               WAITS_FOR_END], answer=["sleep %g; exit 0" % (0.5 * F)]),
    case("TheInputsEndLeavesTheAnswerToItsWindow", ["I", "step answered", "eof", "step answered 2", "end 0"],
         CLOSING + [Q, Q2, "Its last words.", CLOSED],
         [VIEW, ("--answered", "0x42") + VIEW, ("--answered", "0x43", "--unseen", ":9")], view=VIEW,
         ask=[ASKS], answered=[ASKS_LATER, WAITS_FOR_END]),
    # A line typed before a signal is pressed first (both come through the same terminal, in order): the
    # signal waits for the press, then Morvane decides (here it refuses the close without asking, as the
    # Cancel typed was taken first, and asks again); one that does not end is cut at its bound.
    case("ASignalAfterATypedAnswerWaitsForItsPress",
         ["I", "step answered", "type c", "step answer", "I", "step unasked"],
         CLOSING + [Q, "", CANCEL, CLOSING[1], CLOSED],
         [VIEW, ("--answered", "0x42") + VIEW, ("--answer", "c"), ("--unasked",), VIEW],
         [("answered", "TERM")], view=VIEW, ask=[ASKS, CLOSES], answered=[WAITS],
         answer=["sleep %g; exit 0" % (0.5 * F)], unasked=[CANCELLED]),
    case("ASignalAfterATypedAnswerThatHangsIsActedOnAtItsBound",
         ["I", "step answered", "type y", "step answer", "I", "step unasked"],
         CLOSING + [Q, "", UNASKED_LINE, CLOSED],
         [VIEW, ("--answered", "0x42") + VIEW, ("--answer", "y"), ("--unasked",)],
         [("answer", "KILL"), ("answered", "TERM")], view=VIEW, most=5, times=dataclasses.replace(TIMES, answer=2 * F),
         ask=[ASKS], answered=[WAITS_FOR_END], answer=[WAITS], unasked=[UNASKED]),

    # ---- the watch: while no close is under way, each message box Morvane shows is told as it comes, and
    # answered as a question is (typed here on the virtual display), until it is answered in its window; a
    # Cancel given in the window is said; a watch that fails runs again, and after three runs goes on at a
    # slower pace: it never gives up.
    case("TheWatchTellsAMessageBoxAndItsTypedAnswerIsPressed", ["said " + BOX, "type o", "step answer", "end 0"],
         [BOX, IN_WINDOW], [("--answer", "o")], [("watch", "TERM")], view=VIEW,
         watches=[("--watch",) + VIEW, ("--watch", "--answered", "0x44") + VIEW],
         watch=[TELLS_BOX, WAITS], answer=[QUICK]),
    case("ALineTypedOnceTheBoxWasAnsweredInItsWindowIsNotPressed",
         ["said " + BOX, "file answered", "type o", "said " + ASKS_NOTHING, "end 0"], [BOX, ASKS_NOTHING, IN_WINDOW],
         [], [("watch", "TERM")], view=VIEW,
         watches=[("--watch",) + VIEW, ("--watch", "--answered", "0x44") + VIEW],
         watch=[TELLS_BOX, "echo '#answered'; touch \"$GATE/answered\"; " + WAITS]),
    case("TheWatchSaysACancelGivenInTheWindow", ["said " + CANCEL, "step watch 2", "end 0"], [CANCEL, IN_WINDOW], [],
         [("watch", "TERM")], watches=[("--watch",)] * 2, saids=[("watch", 0), ("watch", 1)], watch=[CANCELLED, WAITS]),
    # A Cancel said is told to every later step (--cancels-said COUNT: Morvane then refuses no close without
    # asking for it), from the moment it is said: the close's own steps, and the watch.
    case("ACancelSaidIsToldToEveryStepFromThenOn", ["I", "said " + CANCEL, "step watch 2", "I", "step ask 2", "I"],
         CLOSING + [Q, CANCEL] + CLOSING + ["", UNASKED_LINE, CLOSED], [(), ("--answered", "0x42"), (), ("--unasked",)],
         [("ask", "TERM")],
         saids=[("watch", 0), ("ask", 0), ("answered", 0), ("watch", 1), ("ask", 1), ("unasked", 1)],
         ask=[ASKS, WAITS], answered=[CANCELLED], unasked=[UNASKED]),
    # A Cancel a step wrote as a signal comes, not read yet, is taken first (said, its answer taken): the signal
    # then begins a close of its own, told of it. (The close is held as it says the step's first line, the
    # signal sent meanwhile, and let go once the step has written its Cancel.)
    case("ACancelWrittenAsASignalComesIsSaidFirst",
         ["hold First words.", "held", "I", "file cancelled", "release", "step ask", "end 0"],
         ["First words.", CANCEL] + CLOSING + ["Its last words.", CLOSED], [()], [],
         saids=[("watch", 0), ("watch", 1), ("ask", 1)],
         watch=["echo 'First words.'; sleep %g; printf '#cancel 1\\n#answer cancelled\\n'; touch \"$GATE/cancelled\"; "
                "exec sleep 600" % (0.2 * F), WAITS], ask=[WAITS_FOR_END]),
    # The close's first step says a Cancel the user was not told of (one the watch had not said: its request
    # forgot it) as it asks: said before its question, and told to the steps after it.
    case("AFirstStepsCancelNoteIsSaidAndTold", ["I", "step answered", "I"],
         CLOSING + [CANCEL, Q, "", UNASKED_LINE, CLOSED], [(), ("--answered", "0x42"), ("--unasked",)],
         [("answered", "TERM")], saids=[("watch", 0), ("ask", 0), ("answered", 2), ("unasked", 2)],
         ask=["echo '#cancel 2'; " + ASKS], answered=[WAITS], unasked=[UNASKED]),
    case("AWatchThatKeepsFailingGoesOnAtASlowerPace", ["step watch 5", "end 0"], [IN_WINDOW], [],
         watches=[("--watch",)] * 5, watch=["exit 5"],
         counted=lambda test, world, seconds: test.assertEqual(
             [round(gap / PAUSE) for gap in world.gaps("watch")], [1, 1, 3, 3], "the pauses between the runs")),

    # ---- Morvane ending at each point
    case("EndedInItsWindow", ["end 0"], [IN_WINDOW], []),
    case("EndedWithAFailure", ["end 3"],
         ["Morvane has ended with status 3 (a failure of Wine or of Morvane); " + NOT_SAVED_LOST + "."],
         [], status=3),
    case("EndedWhileAskingItsStepsLastWordsAreSaid", ["I", "step ask", "end 0"],
         CLOSING + ["Its last words.", CLOSED], [()], ask=[WAITS_FOR_END]),
    case("EndedAtTheTermOfItsStopNeedsNoKill", ["I", "step ask", "I", "step unasked", "I"],
         CLOSING + ["", "", LOST], [(), ("--unasked",), ("--stopping",)],
         [("ask", "TERM"), ("unasked", "TERM"), ("morvane", "TERM")], status=1,
         ask=[WAITS], unasked=[WAITS], stopping=[STOPPING_LOST]),
    case("EndedByAnAnswerThatHangsEndsTheAnswer", ["I", "step answered", "type y"],
         CLOSING + [Q, "Its last words.", CLOSED], [VIEW, ("--answered", "0x42") + VIEW, ("--answer", "y")],
         [("answer", "TERM")], view=VIEW, most=6,
         ask=[ASKS], answered=[WAITS_FOR_END], answer=[ANSWER_PRESSES_AND_HANGS]),

    # ---- the settings on disk, and signals once Morvane has ended
    case("TheMarkNotWrittenIsSaidNotSaved", ["I"],
         CLOSING + ["Morvane has closed, but its settings could not be saved: " + NOT_WRITTEN + "."], [()],
         status=1, mark=WRITES_NOT, ask=[CLOSES]),
    case("ASignalDuringTheMarkIsCountedOnly", ["end 0", "command mark", "I"], [IN_WINDOW], [],
         mark=WRITES_SLOWLY),
    case("TheThirdSignalDuringTheMarkEndsIt", ["I", "step ask", "I", "step unasked", "command mark", "I"],
         CLOSING + ["", UNASKED_LINE, "Morvane has closed, but its settings could not be saved: its end was "
                    "stopped before Wine had written {prefix}/user.reg."],
         [(), ("--unasked",)], [("ask", "TERM"), ("mark", "TERM")], status=1, most=6, mark=HANGS,
         ask=[WAITS], unasked=[UNASKED]),
    case("TheThirdSignalDuringTheServersEndEndsIt", ["end 0", "command server 2", "I", "I", "I"], [IN_WINDOW], [],
         [("server", "TERM")], most=6, server=(QUICK, HANGS)),
    case("AFourthSignalKillsACommandOfTheEndAtOnce", ["end 0", "command mark", "I", "I", "I", "I"],
         ["Morvane has closed, but its settings could not be saved: its end was stopped before Wine had written "
          "{prefix}/user.reg."], [], [("mark", "TERM"), ("mark", "KILL", "soon")], status=1, mark=HANGS_PAST_TERM),
    case("AnEarlierRunsMarkDoesNotCount", ["end 0"],
         ["Morvane has closed, but its settings could not be saved: " + NOT_WRITTEN + "."], [], status=1,
         mark=WRITES_NOT, earlier="EndedInItsWindow"),
    # The second signal comes as Morvane ends, read but not acted on: it counts, and the next is the third.
    case("ASignalNotActedOnAsMorvaneEndsCounts",
         ["hold First words.", "hold More words.", "I", "held", "I", "open more", "file said", "release", "held",
          "end 0", "ended", "release", "I"],
         CLOSING + ["First words.", "More words.", CLOSED], [()], [("ask", "TERM")], signals="III",
         ask=[TWO_LINES]),
]


class Recorded(Child):
    """A child whose signals are noted: (who, signal, when)."""

    def __init__(self, who, notes, argv, **popen):
        super().__init__(argv, **popen)
        self.who = who
        self.notes = notes

    def signal_group(self, sig):
        if not self.done:
            self.notes.append((self.who, signal.Signals(sig).name[3:], time.monotonic()))
        super().signal_group(sig)


STEP_KINDS = ("--answered", "--unasked", "--stopping", "--answer", "--watch")


class StandIns(CloseTools):
    """The close's commands as the case says: steps by kind, the mark, the server's end."""

    def __init__(self, row, world):
        super().__init__("MorvaneClose.exe")
        self.row = row
        self.world = world

    def factor(self):
        return self.row["factor"]

    def step(self, args, stdout, limit=None, count=(), said=None):
        kind = args[0][2:] if args and args[0] in STEP_KINDS else "ask"
        self.world.saids.append((kind, said))
        scripts = self.row["scripts"].get(kind, [WAITS])
        taken = self.world.started.count(kind)
        if kind == "watch":  # (beside the close's steps, from Morvane's launch on)
            self.world.watches.append(tuple(args))
        else:
            self.world.steps.append(tuple(args))
            self.world.counts.append(tuple(count))
            self.world.step_times.append(time.monotonic())
        self.world.started.append(kind)
        self.world.started_at.append(time.monotonic())
        # (what the step is told of the count: its seconds in LIMIT, what was counted of them in COUNTED)
        counted = dict(zip(count[::2], count[1::2])).get("--counted", "")
        env = dict(os.environ, MORVANE=str(self.world.morvane.pid), GATE=self.world.folder,
                   MORVANE_UNREACHED_FILE=self.unreached_file or "", LIMIT=str(limit or ""), COUNTED=counted)
        return Recorded(kind, self.world.notes, ["sh", "-c", scripts[min(taken, len(scripts) - 1)], "step", *args],
                        stdin=subprocess.DEVNULL, stdout=stdout, stderr=subprocess.DEVNULL, env=env)

    def command(self, argv):
        who = argv[1]
        self.world.started.append(who)
        return Recorded(who, self.world.notes, argv[2:], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                        stderr=subprocess.DEVNULL)

    def mark_argv(self, mark):
        return ["-", "mark", "sh", "-c", self.row["mark"], "mark", mark, os.path.join(self.world.prefix, "user.reg")]

    def server_end_argvs(self):
        return [["-", "server", "sh", "-c", script] for script in self.row["server"]]


class World:
    """One case's run: its folders, its stand-in Morvane, its channel and input, what was said and done."""

    def __init__(self, folder, morvane_sh=MORVANE_SH, errors_piped=False):
        self.prefix = os.path.join(folder, "prefix")
        os.makedirs(self.prefix, exist_ok=True)
        open(os.path.join(self.prefix, "user.reg"), "a").close()  # (what an earlier run wrote is kept)
        self.folder = folder
        self.lines = []
        self.said_at = []  # when each line was said
        self.steps = []
        self.watches = []  # the watch's runs (MorvaneClose --watch), beside the steps
        self.saids = []  # (kind, N) of each step and watch: the count of Cancels it was told were said
        self.counts = []  # what each step was told of the count (--counted SECONDS --mark N --shown)
        self.step_times = []
        self.started = []
        self.started_at = []  # (when each was started)
        self.notes = []
        self.history = ""
        self.fault = None
        self.closed = False    # the close has run to its end
        self.holds = set()     # lines at which the close is held when it says them
        self.holding = None    # the line it is held at
        self.go = threading.Event()
        self.channel_r, self.channel_w = os.pipe()
        self.input_r, self.input_w = os.pipe()
        ready = os.path.join(folder, "ready")
        if os.path.exists(ready):
            os.unlink(ready)
        self.registry = os.path.join(self.prefix, "user.reg")
        self.errors = []  # what the close showed of Morvane's error output (when it comes through a pipe)
        self.morvane = Recorded("morvane", self.notes, ["sh", "-c", morvane_sh], stdin=subprocess.DEVNULL,
                                stderr=subprocess.PIPE if errors_piped else None,
                                env=dict(os.environ, READY=ready, REGISTRY=self.registry, MORVANE_SAVE_MARK=SAVE_MARK))
        end = time.monotonic() + LIMIT
        while not os.path.exists(ready) and time.monotonic() < end:
            time.sleep(0.01)

    def gaps(self, kind):
        """The seconds between the starts of the steps of one kind."""
        times = [at for started, at in zip(self.started, self.started_at) if started == kind]
        return [b - a for a, b in zip(times, times[1:])]

    def say(self, line="", err=False):
        self.lines.append(line)
        self.said_at.append(time.monotonic())
        if line in self.holds:  # (the close waits here until the driver releases it)
            self.holds.discard(line)
            self.go.clear()
            self.holding = line
            self.go.wait(LIMIT)

    def show_errors(self, data):
        self.errors.append(data.decode())

    def release(self):
        self.holding = None
        self.go.set()

    def until(self, what, test):
        end = time.monotonic() + LIMIT
        while not test():
            if time.monotonic() > end:
                raise AssertionError("the driver waited in vain for " + what)
            time.sleep(0.01)
        time.sleep(SETTLE)  # (what it waited for takes its effect)

    def drive(self, acts):
        """The case's acts, in turn (in a thread of its own: the close runs in the main one)."""
        try:
            for act in acts:
                verb, _, rest = act.partition(" ")
                if verb in ("I", "T", "H"):
                    self.history += verb
                    os.write(self.channel_w, (self.history + "\n").encode())
                elif verb in ("step", "command"):
                    kind, _, count = rest.partition(" ")
                    self.until(act, lambda: self.started.count(kind) >= int(count or 1))
                elif verb == "said":
                    rest = rest.replace("{pid}", str(os.getpid()))
                    self.until(act, lambda: rest in self.lines)
                elif verb == "wait":  # SECONDS (times F)
                    time.sleep(float(rest) * F)
                elif verb == "type":
                    os.write(self.input_w, (rest + "\n").encode())
                    time.sleep(2 * SETTLE)
                elif verb == "eof":
                    os.close(self.input_w)
                    self.input_w = None
                elif verb == "gone":  # run.sh is killed outright: its end of the channel closes
                    os.close(self.channel_w)
                    self.channel_w = None
                elif verb == "saved":  # Morvane's save has written its mark
                    self.until(act, lambda: SAVE_MARK in open(self.registry).read())
                elif verb == "end":
                    os.killpg(self.morvane.pid, signal.SIGTERM if rest == "0" else signal.SIGUSR1)
                elif verb == "signal":  # a signal from outside to the stand-in Morvane's process
                    os.kill(self.morvane.pid, signal.Signals["SIG" + rest])
                elif verb == "crash":  # (a stand-in Morvane that crashes at USR2; its sleep is left alone)
                    os.kill(self.morvane.pid, signal.SIGUSR2)
                elif verb == "ended":  # Morvane has ended (the close, held, has not taken its end in yet)
                    self.until(act, lambda: proc_stat(self.morvane.pid)[:1] == ["Z"])
                elif verb == "stop":
                    os.kill(self.morvane.pid, signal.SIGSTOP)
                elif verb == "hold":
                    self.holds.add(rest)
                elif verb == "held":
                    self.until(act, lambda: self.holding is not None)
                elif verb == "release":
                    self.release()
                elif verb == "open":  # a step waiting for $GATE/NAME goes on
                    open(os.path.join(self.folder, rest), "w").close()
                elif verb == "file":  # a step has made $GATE/NAME
                    self.until(act, lambda: os.path.exists(os.path.join(self.folder, rest)))
                else:
                    raise AssertionError("no such act: " + act)
            self.until("the close to end", lambda: self.closed)
        except Exception as error:  # noted for the case's verdict; Morvane ends so that the close does
            self.fault = error
            self.release()
            self.morvane.signal_group(signal.SIGKILL)

    def close_all(self):
        for fd in (self.channel_w, self.input_r, self.input_w):
            if fd is not None:
                os.close(fd)


class CloseProtocol(unittest.TestCase):
    def check_case(self, row):
        with tempfile.TemporaryDirectory(prefix="close-protocol-%s-" % row["name"]) as folder:
            if row["earlier"]:
                self.run_case(ROWS[row["earlier"]], folder)
            self.run_case(row, folder)

    def run_case(self, row, folder):
        world = World(folder, row.get("morvane", MORVANE_SH), "errors" in row)
        events = Events(world.channel_r, input_fd=world.input_r)
        close = Close(events, StandIns(row, world), world.morvane, row["view"], world.prefix, folder, row.get("times", TIMES),
                      world.say, show_error_output=world.show_errors, **row.get("close", {}))
        if row.get("begun"):  # (a later start's close of a killed run's Morvane begins unasked)
            close.begin()
        driver = threading.Thread(target=world.drive, args=(row["acts"],))
        began = time.monotonic()
        driver.start()
        try:
            on_disk = close.run()
            status = close.leftover_outcome(on_disk) if row.get("leftover") else close.outcome(on_disk)
            took = time.monotonic() - began
            kills = [k for k in world.notes if k[0] != "watch" or row["watches"] is not None]
        finally:
            world.closed = True
            close.finish()
            driver.join(LIMIT)
            world.close_all()
        if world.fault:
            raise world.fault
        pid = str(os.getpid())
        lines = [line.format(prefix=world.prefix, pid=pid, seconds="{seconds}") for line in row["lines"]]
        for i, line in enumerate(lines):
            # The seconds a line says: as many as the count ran, from the close's first step to the line.
            found = "{seconds}" in line and i < len(world.lines) and re.fullmatch(
                re.escape(line).replace(re.escape("{seconds}"), r"(\d+) seconds?"), world.lines[i])
            if found:
                waited = world.said_at[i] - world.step_times[0]
                self.assertTrue(waited - 1.1 <= int(found.group(1)) <= waited + 0.1,
                                "the line says %s seconds; %.2f were waited: %s" % (found.group(1), waited, line))
                lines[i] = world.lines[i]
        self.assertEqual(world.lines, lines, "the lines said")
        seconds = [int(dict(zip(c[::2], c[1::2])).get("--counted", -1)) for c in world.counts]
        if row["counts"] is not None:
            self.assertEqual([tuple(a for j, a in enumerate(c) if "--counted" not in c[max(j - 1, 0):j + 1])
                              for c in world.counts], row["counts"], "what the steps were told of the count")
        if row["counted"] is not None:
            row["counted"](self, world, seconds)
        self.assertEqual(world.steps, [tuple(a.replace("{pid}", pid) for a in s) for s in row["steps"]],
                         "the steps started")
        if row["watches"] is not None:
            self.assertEqual(world.watches, row["watches"], "the watch's runs")
        if row["saids"] is not None:
            self.assertEqual(world.saids, row["saids"], "the Cancels each step and watch was told were said")
        if row["factor"] != 1:
            gaps = [b - a for a, b in zip(world.step_times, world.step_times[1:])]
            self.assertGreaterEqual(min(gaps), PAUSE * row["factor"] * 0.9, "a failed step ran again too soon")
        self.assertEqual([k[:2] for k in kills], [k[:2] for k in row["kills"]], "the signals sent")
        terms = {}
        for who, sig, when in kills:
            if sig == "TERM":
                terms.setdefault(who, when)
        for wanted, sent in zip(row["kills"], kills):
            if len(wanted) > 2 and wanted[2] == "late":
                start = terms.get(wanted[0]) if wanted[1] == "KILL" else began
                self.assertGreaterEqual(sent[2] - start, GRACE * 0.9, "%s %s before the grace" % wanted[:2])
            elif len(wanted) > 2 and wanted[2] == "soon":
                self.assertLess(sent[2] - terms.get(wanted[0]), GRACE / 2, "%s %s not at the next signal" % wanted[:2])
        if row["signals"] is not None:
            self.assertEqual(events.signals, row["signals"], "the signals taken")
        self.assertEqual(status, row["status"], "the status")
        if "errors" in row:
            self.assertEqual(world.errors, row["errors"], "what was shown of Morvane's error output")
        if row["most"]:
            self.assertLess(took, row["most"], "the close waited for something it was to cut")


# ---- The channel's end, Morvane's save mark and the close a later start begins

SAVE_MARK = "save-mark-of-this-run"  # what the stand-in Morvane's save writes into the registry file
# The stand-in Morvane's close saves its settings (its mark into the registry file, as the Wine server
# writes it) at TERM, and then only ends at KILL: it ends slower than the grace, however long that is.
MORVANE_SAVES_AND_LINGERS = ('trap \'printf "\\"saved\\"=\\"%s\\"\\n" "$MORVANE_SAVE_MARK" >>"$REGISTRY"; '
                             'trap "" TERM\' TERM; echo >"$READY"; while :; do sleep 0.05; done')
# ...or it ends as slowly without having saved anything.
MORVANE_LINGERS = 'trap "" TERM; echo >"$READY"; while :; do sleep 0.05; done'
# ...or it saves at TERM (its mark into the registry file) and ends, as a close ends it.
MORVANE_SAVES_AND_ENDS = ('trap \'printf "\\"saved\\"=\\"%s\\"\\n" "$MORVANE_SAVE_MARK" >>"$REGISTRY"; exit 0\' TERM; '
                          'echo >"$READY"; while :; do sleep 0.05; done')
MARKED = dict(save_mark=SAVE_MARK)
# A step that tells its question once the driver opens $GATE/more, with the words MorvaneClose then
# finds: the supervisor to kill when its file names one, else Ctrl+C.
Q2_WORDS = Q2 + " To close it without saving: %s."
ASKS_AT_GATE = ('while [ ! -e "$GATE/more" ]; do sleep 0.02; done; '
                'if [ -s "$MORVANE_UNREACHED_FILE" ]; then how="kill $(cat "$MORVANE_UNREACHED_FILE")"; '
                'else how="Ctrl+C again"; fi; echo "%s"; echo "#told 0x43"; echo "#answer asks"; exit 2'
                % (Q2_WORDS.replace('"', '\\"') % "$how"))
ENDED_UNSAVED = ("Morvane has ended without its close's save (status 0: a signal to its Wine process, or a failure "
                 "of Wine, can end it so); " + NOT_SAVED_LOST + ".")


# ...or it crashes at USR2 as Morvane does under Wine with its crash debugger off: words of its own and
# Wine's line on its error output, then status 5 (saving its settings first, with $SAVES).
WINE_LINE = ("wine: Unhandled page fault on execute access to 00000000 at address 00000000 (thread 0024), "
             "starting debugger...")
OWN_WORDS = "ALSA lib: words of its own"
MORVANE_CRASHES = ('trap \'[ -z "$SAVES" ] || printf "\\"saved\\"=\\"%%s\\"\\n" "$MORVANE_SAVE_MARK" >>"$REGISTRY"; '
                   'echo "%s" >&2; echo "%s" >&2; exit 5\' USR2; trap "exit 0" TERM; echo >"$READY"; '
                   'while :; do sleep 0.05; done') % (OWN_WORDS, WINE_LINE)
# ...or it crashes so at TERM, as a close stops it (the shell's own words on its sleep's TERM are not
# Morvane's).
MORVANE_CRASHES_AT_TERM = ('exec 3>&2 2>/dev/null; trap \'echo "%s" >&3; echo "%s" >&3; exit 5\' TERM; '
                           'echo >"$READY"; while :; do sleep 0.05; done') % (OWN_WORDS, WINE_LINE)
CRASHED = ("Morvane crashed (Wine: Unhandled page fault on execute access to 00000000 at address 00000000): its "
           "settings %s; any edits of its bank or its sound that it had not saved are lost.")


def mended(name, acts, lines, steps, *kills, morvane=MORVANE_SH, close=None, begun=False, leftover=False, **rest):
    """A row of this block: as case() makes it, with the stand-in Morvane's script, what the Close is
    given beyond the table's (its save mark, no_ctrl_c_yet), whether the close begins unasked and whether
    it is an earlier run's Morvane (its last line is a later start's, which has no status: None)."""
    row = case(name, acts, lines, steps, *kills, **{k: v for k, v in rest.items() if k != "errors"})
    row.update(morvane=morvane, close=close or {}, begun=begun, leftover=leftover)
    if "errors" in rest:  # (Morvane's error output comes through a pipe, and what is shown of it is checked)
        row["errors"] = rest["errors"]
    return row


MENDED_CASES = [
    # run.sh killed outright is a closed terminal: the question stays in Morvane's window, nothing is
    # thrown away, and nothing more is typed.
    mended("RunShKilledWhileAskingLeavesTheQuestionInItsWindow",
           ["I", "step answered", "gone", "step answered 2", "end 0"],
           CLOSING + [Q, Q2, "Its last words.", CLOSED],
           [VIEW, ("--answered", "0x42") + VIEW, ("--answered", "0x43", "--unseen", ":9", "--unreached", "{pid}")],
           view=VIEW, ask=[ASKS], answered=[ASKS_LATER, WAITS_FOR_END]),
    # The third signal finds the close run to its end (--stopping says nothing) and Morvane ends slower
    # than the grace: its save's mark in the registry file says what became of its settings.
    mended("ThirdSignalAsTheCloseEndsSlowlyIsACloseWhenItsSaveIsOnDisk",
           ["I", "step ask", "I", "step unasked", "saved", "I"],
           CLOSING + ["", UNASKED_LINE, "", CLOSED], [(), ("--unasked",), ("--stopping",)],
           [("ask", "TERM"), ("morvane", "TERM", "late"), ("morvane", "KILL", "late")],
           morvane=MORVANE_SAVES_AND_LINGERS, close=MARKED,
           ask=[WAITS], unasked=[UNASKED], stopping=[STOPPING_NOTHING]),
    mended("ThirdSignalAsTheCloseEndsSlowlyWithoutItsSaveIsNotSaved",
           ["I", "step ask", "I", "step unasked", "I"],
           CLOSING + ["", UNASKED_LINE, "", STOPPED_NOT_SAVED], [(), ("--unasked",), ("--stopping",)],
           [("ask", "TERM"), ("morvane", "TERM", "late"), ("morvane", "KILL", "late")], status=1,
           morvane=MORVANE_LINGERS, close=MARKED, ask=[WAITS], unasked=[UNASKED], stopping=[STOPPING_NOTHING]),
    # The third signal comes once Morvane has closed and saved, during the run's own mark: the mark is
    # cut short, but Morvane's save is in the registry file the Wine server then writes: saved.
    mended("TheThirdSignalDuringTheMarkAfterASaveIsAClose",
           ["I", "step ask", "I", "step unasked", "command mark", "I"],
           CLOSING + ["", UNASKED_LINE, CLOSED], [(), ("--unasked",)], [("ask", "TERM"), ("mark", "TERM")],
           most=6, mark=HANGS, morvane=MORVANE_SAVES_AND_ENDS, close=MARKED, ask=[WAITS], unasked=[UNASKED]),
    # The third signal comes as Morvane's close saves: --stopping, unanswered, says that the settings are
    # not saved, and Morvane, stopped, ends with its save in the registry file: the last line says so.
    mended("ThirdSignalAsTheCloseSavesIsSaidSavedAfterAll", ["I", "step ask", "I", "step unasked", "I"],
           CLOSING + ["", "", STOPPED_NOT_SAVED, SAVED_AFTER_ALL], [(), ("--unasked",), ("--stopping",)],
           [("ask", "TERM"), ("unasked", "TERM"), ("morvane", "TERM")], status=1,
           morvane=MORVANE_SAVES_AND_ENDS, close=MARKED, ask=[WAITS], unasked=[WAITS],
           stopping=["echo '%s'; %s" % (STOPPED_NOT_SAVED, ENDED)]),
    # A killed run's Morvane, closed by a later start: no Ctrl+C has come, and its question says so,
    # until one comes.
    # A Morvane that crashes ends the run at once with one line that quotes Wine's gist and says what is
    # lost; what else it wrote on its error output is shown, Wine's line is not. So during a close: the
    # step under way says its last, and the line says that the settings are saved when the mark of its
    # save is on disk.
    mended("ACrashIsSaidInOneLine", ["crash"], [CRASHED % "are not saved"], [], status=1,
           morvane=MORVANE_CRASHES, errors=[OWN_WORDS + "\n"]),
    mended("ACrashDuringACloseIsSaidTheSame", ["I", "step ask", "crash"],
           CLOSING + ["Its last words.", CRASHED % "are not saved"], [()], status=1, morvane=MORVANE_CRASHES,
           errors=[OWN_WORDS + "\n"], ask=[WAITS_FOR_END]),
    mended("ACrashAfterItsSaveSaysTheSettingsAreSaved", ["I", "step ask", "crash"],
           CLOSING + ["Its last words.", CRASHED % "were saved before it crashed"], [()], status=1,
           morvane="SAVES=1; " + MORVANE_CRASHES, close=MARKED, errors=[OWN_WORDS + "\n"], ask=[WAITS_FOR_END]),
    # Only this run's save mark counts: an earlier run's, in the same registry file, says nothing of it.
    mended("AnEarlierRunsSaveMarkDoesNotCount", ["crash"], [CRASHED % "are not saved"], [], status=1,
           morvane=MORVANE_CRASHES, close=dict(save_mark="save-mark-of-a-later-run"), errors=[OWN_WORDS + "\n"],
           earlier="ACrashAfterItsSaveSaysTheSettingsAreSaved"),
    # Without a save mark (an earlier version's run) only the run's mark could say that the settings are on
    # disk, and the run of a Morvane that crashed is not marked, though the mark would be written: never
    # called saved, neither as it is stopped after saying it saved them nor as an earlier run's.
    mended("ACrashAsAStopSaidSavedEndsIsNotSaved", ["I"],
           CLOSING + [SAVED_40, "Its settings could not be saved after all: " + NOT_WRITTEN + "."], [()],
           [("morvane", "TERM")], status=1, morvane=MORVANE_CRASHES_AT_TERM, errors=[OWN_WORDS + "\n"],
           ask=[LEAVING_SLOW]),
    mended("AnEarlierRunsMorvaneThatCrashesIsNotSaidSaved", ["step ask", "crash"],
           ["Its last words.", "The earlier run's Morvane has ended, but its settings could not be saved: "
            + NOT_WRITTEN + "."], [("--no-ctrl-c-yet",)], status=None, morvane=MORVANE_CRASHES,
           close=dict(no_ctrl_c_yet=True), begun=True, leftover=True, errors=[OWN_WORDS + "\n"], ask=[WAITS_FOR_END]),
    # A stop that was said saved, its save's mark on disk: said once, never "saved after all" after it; an
    # earlier run's Morvane the same.
    mended("Step5LeavingSlowWithItsSaveOnDiskIsSaidSavedOnce", ["I"], CLOSING + [SAVED_40], [()],
           [("morvane", "TERM"), ("morvane", "KILL", "late")], status=1, morvane=MORVANE_SAVES_AND_LINGERS,
           close=MARKED, ask=[LEAVING_SLOW]),
    mended("AnEarlierRunsMorvaneLeavingSlowWithItsSaveOnDiskIsSaidSavedOnce", [], [SAVED_40], [("--no-ctrl-c-yet",)],
           [("morvane", "TERM"), ("morvane", "KILL", "late")], status=None, morvane=MORVANE_SAVES_AND_LINGERS,
           close=dict(MARKED, no_ctrl_c_yet=True), begun=True, leftover=True, ask=[LEAVING_SLOW]),
    # Only Morvane's own save of this run on disk is "saved": an end with status 0 without it (a SEGV from
    # outside ends Morvane's Wine process so), in its window or during a close, is said not saved, and
    # so is an end by a signal.
    mended("ClosedInItsWindowWithItsSaveOnDiskIsSaved", ["end 0"], [IN_WINDOW], [],
           morvane=MORVANE_SAVES_AND_ENDS, close=MARKED),
    mended("EndedWithStatus0WithoutItsSaveIsNotSaved", ["end 0"], [ENDED_UNSAVED], [], status=1, close=MARKED),
    mended("EndedWithStatus0DuringACloseWithoutItsSaveIsNotSaved", ["I"], CLOSING + [ENDED_UNSAVED], [()],
           status=1, close=MARKED, ask=[CLOSES]),
    mended("EndedByASignalIsSaidSoAndNotSaved", ["signal KILL"],
           ["Morvane was ended by the signal KILL (status 137); " + NOT_SAVED_LOST + "."], [], status=1,
           close=MARKED),
    # Ended by itself once the run's display was lost (Wine ends its programs so): the display is named.
    mended("EndedOnALostDisplayNamesIt", ["end 3"],
           ["Morvane has ended with status 3: the virtual display (Xvfb) :9 was lost: it ended with status 137; "
            + NOT_SAVED_LOST + "."], [], status=3,
           close=dict(display_lost=lambda: "the virtual display (Xvfb) :9 was lost: it ended with status 137")),
    # (A status above 128 that no signal gave, as Wine gives a garbled exception code, names no signal.)
    mended("EndedWithAStatusAbove128IsNoSignal", ["end 139"],
           ["Morvane has ended with status 139 (a failure of Wine or of Morvane); " + NOT_SAVED_LOST + "."], [],
           status=1, close=MARKED, morvane=MORVANE_SH.replace("exit 3", "exit 139")),
    # The question's words follow run.sh's life: a step begun before run.sh was killed, telling a question
    # after it, names the supervisor to kill (the file MORVANE_UNREACHED_FILE names holds its number); a
    # later close of the same folder finds no such file.
    mended("AQuestionToldAfterRunShsEndByAStepBegunBeforeNamesTheSupervisor",
           ["I", "step answered", "gone", "file unreached", "open more", "step answered 2", "end 0"],
           CLOSING + [Q, Q2_WORDS % "kill {pid}", "Its last words.", CLOSED],
           [(), ("--answered", "0x42"), ("--answered", "0x43", "--unreached", "{pid}")], signals="I" + RUN_SH_GONE,
           ask=[ASKS], answered=[ASKS_AT_GATE, WAITS_FOR_END]),
    mended("AnEarlierClosesEndOfRunShIsNotKept", ["I", "step answered 2", "end 0"],
           CLOSING + [Q, Q2_WORDS % "Ctrl+C again", "Its last words.", CLOSED],
           [(), ("--answered", "0x42"), ("--answered", "0x43")],
           earlier="AQuestionToldAfterRunShsEndByAStepBegunBeforeNamesTheSupervisor",
           ask=[ASKS], answered=[ASKS_AT_GATE, WAITS_FOR_END]),
    mended("ACloseNoCtrlCStartedSaysCtrlCNotCtrlCAgain", ["said " + CANCEL, "I"],
           [Q, CANCEL] + CLOSING + [CLOSED],
           [("--no-ctrl-c-yet",), ("--answered", "0x42", "--no-ctrl-c-yet"), ()],
           close=dict(no_ctrl_c_yet=True), begun=True, ask=[ASKS, CLOSES], answered=[CANCELLED]),
    # (the close without asking refused after Cancel: that Ctrl+C was one, and the next question says so)
    mended("ACloseNoCtrlCStartedAskedAgainAfterARefusedCloseSaysCtrlCAgain", ["step answered", "I"],
           [Q, "", CANCEL, CLOSING[1], CLOSED],
           [("--no-ctrl-c-yet",), ("--answered", "0x42", "--no-ctrl-c-yet"), ("--unasked",), ()],
           [("answered", "TERM")], close=dict(no_ctrl_c_yet=True), begun=True, ask=[ASKS, CLOSES],
           answered=[WAITS], unasked=[CANCELLED]),
]


ROWS = {row["name"]: row for row in CASES + MENDED_CASES}


class StepCommand(unittest.TestCase):
    def test_TheStepIsGivenItsLimitTimesTheFactorAndWhetherMorvaneWasLaunched(self):
        """A close step as run.sh starts it (a stand-in `wine` notes its arguments and display): given 40 s
        times the machine's time factor (here 99, its largest: MORVANE_TIMEOUT_SCALE=99), which its lines
        say too, and --launched when this run launched Morvane, not for an earlier run's (whose display it
        is given)."""
        for launched, env, wanted in (
                (True, None, ["--limit", "3960", "--supervised", "--launched", "--unasked", ":1"]),
                (False, {"DISPLAY": ":7"}, ["--limit", "3960", "--supervised", "--unasked", ":7"])):
            with self.subTest(launched=launched), tempfile.TemporaryDirectory(prefix="close-protocol-") as folder:
                with open(os.path.join(folder, "wine"), "w") as f:
                    f.write('#!/bin/sh\nshift\nfor a in "$@" "$DISPLAY"; do echo "$a"; done\n')
                os.chmod(os.path.join(folder, "wine"), 0o755)
                environ = {"PATH": folder + os.pathsep + os.environ["PATH"], "MORVANE_TIMEOUT_SCALE": "99",
                           "DISPLAY": ":1"}
                with unittest.mock.patch.dict(os.environ, environ):
                    tools = CloseTools("MorvaneClose.exe", env and dict(os.environ, **env), launched=launched)
                    step = tools.step(["--unasked"], subprocess.PIPE)
                    said = step.process.communicate(timeout=LIMIT)[0].decode()
                self.assertEqual(said.splitlines(), wanted, "the step's arguments and display")
                self.assertEqual(tools.step_limit, 3960, "the limit the lines say")


class LineReading(unittest.TestCase):
    """runsup.lineReader.LineReader, as the close reads its steps' output and Morvane's errors: a last part
    without a line end is a line once the pipe ends, and the final read takes all the pipe holds, however
    many reads that is."""

    def pipe_holding(self, data, room=1 << 20):
        """A pipe whose writer wrote `data` and closed (its buffer made `room` bytes large, so that the
        writer never waits for a reader), and a reader of it."""
        import fcntl
        r, w = os.pipe()
        fcntl.fcntl(w, 1031, room)  # F_SETPIPE_SZ
        os.write(w, data)
        os.close(w)
        reader = LineReader(os.fdopen(r, "rb", buffering=0))
        self.addCleanup(reader.close)
        return reader

    def test_ALastPartWithoutItsLineEndIsALineAtThePipesEnd(self):
        reader = self.pipe_holding(b"first\nlast words")
        lines = []
        for _ in range(10):  # (read as the close does, one read a time, until the pipe has ended)
            lines += reader.take()
        self.assertEqual(lines, [b"first", b"last words"])
        self.assertIsNone(reader.pipe, "the pipe was left open")

    def test_TheFinalReadTakesAllThePipeHolds(self):
        # More than one read's worth (64 KiB), the last part without its line end.
        wanted = [b"line %06d" % n for n in range(20000)]
        reader = self.pipe_holding(b"\n".join(wanted))
        lines = reader.take(final=True)
        self.assertTrue(lines == wanted, "%d lines of %d taken, the last %r" % (len(lines), len(wanted), lines[-1:]))
        self.assertIsNone(reader.pipe, "the pipe was left open")


def add_case(row):
    setattr(CloseProtocol, "test_" + row["name"], lambda self: self.check_case(row))


for row_ in CASES + MENDED_CASES:
    add_case(row_)


if __name__ == "__main__":
    # (a case that hangs is failed at twice the driver's bound, and the suite goes on)
    run_suite(unittest.defaultTestLoader.loadTestsFromModule(sys.modules[__name__]), "CloseProtocol",
              case_limit=2 * LIMIT / F)
