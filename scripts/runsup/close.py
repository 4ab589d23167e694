"""The close of a running Morvane: what each signal and each close step's answer does, in each state.

Each step of the close is a run of MorvaneClose.exe (source/app/closeRequest.cpp), started through a
CloseTools (`wine MorvaneClose.exe --supervised ARGS`; a test hands a stand-in) and run by
runsup.closeSteps, which shows what it writes but for its lines starting with # ("#told WINDOW", "#lost
LIST", "#answer NAME" and the count's notes).

  state     Ctrl+C or TERM (I, T)                        terminal closed, run.sh killed (H, K)
  NONE      the watch ends; "Closing Morvane as its      no more typing; the watch ends; the first
            close box does..."; the first step           step, unsaid
            (MorvaneClose VIEW): ASKING
  ASKING    the step ends; MorvaneClose --unasked        no more typing; the question stays in its
            (Morvane alone refuses it once its question  window, and the steps that tell one name the
            was answered Cancel): UNASKED                supervisor to kill (--unreached PID, or the
                                                         run folder's file "unreached")
  UNASKED   MorvaneClose --stopping says what is lost    nothing
            (10 s at most, cut by a further signal;
            without its "#answer ended", all it may
            lose); Morvane is stopped: STOPPED
  STOPPED   what was due is done at once (the KILL, or   nothing
            the stop of a Morvane that ends by itself)

While no close is under way (NONE), MorvaneClose --watch VIEW tells each message box Morvane shows, from its
launch on, each window of a close begun in Morvane's window (Save As) and a Cancel given there: its answer 2 is
waited for as a question's (--watch --answered WINDOW VIEW), its 3 said as a step's.

Each Cancel the user was not told of is said as soon as a step finds it ("#cancel COUNT", COUNT Morvane's count
of Cancels; with the answer 3, or alone from the first step of a close that forgot it): from then on every step
is told it (--cancels-said COUNT), and Morvane refuses no close without asking for it. A step's answer 3 is
taken as soon as its line is read, before the signals that came meanwhile, and so is one read as a signal comes
(what a step wrote is taken before the signal is acted on): those signals count towards a new close.

Typed lines (--typed) are read throughout: one typed while a question told here waits for its answer is pressed
in it (MorvaneClose --answer); any other is answered at once ("Morvane asks nothing at the moment."), and those
read before a question is told are dropped as it is (they were typed before it showed), as are those left when
a close begins.

  step's answer   what follows
  0 ended         Morvane has ended (below)
  2 asks          its line said; the answer waited for (MorvaneClose --answered WINDOW VIEW; a line typed
                  meanwhile is pressed, MorvaneClose --answer, before any signal that came after it)
  3 cancelled     said; NONE, watched. From UNASKED (Morvane refused to close without asking for a Cancel the
                  user was not told of): the signal counts as a first one, said, and Morvane asks again
  4 no-progress   nothing for the count's seconds: stopped (STOPPED), its settings not saved; the line
                  names what else is lost (#lost) and the seconds waited
  5 leaving-slow  its settings saved, but no end: stopped, said so
  none            (no "#answer" line: Wine could not run it, it crashed, it was killed) it runs again after
                  a pause, three runs in all; then Morvane is left as it is, a line says how to close it

The count of the time without progress: 40 s times the machine's time factor as the close begins
(MorvaneClose --limit), from the first signal or the last progress a step said ("#progress N"), not while
a question told waits for its answer; a later step goes on with it (--counted SECONDS --mark N, --shown,
--launched), so a later signal changes what is done when it runs out, never when. A stopped Morvane gets
TERM, then KILL after the grace (5 s) or at the next signal. Nothing but Morvane's own answer 4 stops it.

  Morvane ends                     what is said, and the status
  Wine's line on a crash seen      one line quoting it, what is lost (its settings unless its save's mark
                                   is on disk); 1 (its other error output is shown as it comes; Wine's
                                   crash debugger is off in the run's folder: a crash ends it at once)
  once ended (any way)             the step under way says its last; the run's mark is written into the
                                   registry and the Wine server ends, which writes the file
  its save's mark in the file      saved (MORVANE_SAVE_MARK: only Morvane's own save of this run says so,
                                   whatever its status); the run's mark there says Wine wrote the file
                                   (without it, a full disk is named)
  otherwise                        what ended it (a signal, a status), its settings not saved
  signals meanwhile                counted on: the third ends the command under way (TERM, KILL at the
                                   next); a Morvane stopped after --stopping said nothing is said closed
                                   or stopped by whether its save's mark is in the file alone
"""
import enum
import os
import re
import signal
import subprocess
import sys
import time
from contextlib import suppress
from dataclasses import dataclass
from typing import Callable, List, Optional

from runsup.closeSteps import ANSWERS, STEP_PAUSE_S, STEP_RUNS, StepExit, StepRunner
from runsup.events import CLOSE_SIGNALS, STEP_GRACE_S, Child, read_text, say, test_seam
from runsup.lineReader import LineReader
from runsup.timeFactor import time_factor
from runsup.wineServer import SERVER_END_S, WineCommands, end_server, run_quietly

STOPPING_LIMIT_S = 10  # how long MorvaneClose --stopping (or --answer) may take
CLOSER_END_S = 15      # how long the close step under way may take to end once Morvane has ended
RUN_MARK_KEY = r"HKCU\Software\MorvaneRun"  # run.sh's own mark, written after Morvane ends
UNREACHED_FILE = "unreached"  # in the run folder: the supervisor's number, once no terminal reaches run.sh
ASKING_FILE = "asking"        # in the run folder while a question a step told waits for its answer
DISK_FULL_BYTES = 1 << 20   # less free space than this: the disk is full
CANCEL_LINE = "The close was answered Cancel: Morvane keeps running. Ctrl+C asks again to close it."
ASKS_NOTHING = "Morvane asks nothing at the moment."  # (the answer to a line typed while nothing is asked here)


def _step_limit():
    """How long the close waits for progress on a quiet machine: 40 s. A test's seam,
    MORVANE_TEST_STEP_LIMIT_S=SECONDS (1 to 3600; anything else is not taken), makes it another, so that a
    case of the count runs in a time that fits a test."""
    seconds = test_seam("MORVANE_TEST_STEP_LIMIT_S")
    return int(seconds) if seconds.isdigit() and 1 <= int(seconds) <= 3600 else 40


STEP_LIMIT_S = _step_limit()
# Said last of a Morvane stopped as its close was saving, once its save's mark is found in the registry file.
SAVED_AFTER_ALL = "Its settings were saved after all: Morvane's close wrote them as it was stopped."
# Wine's line as a program crashes ("wine: Unhandled exception 0x... in thread ..." and the other faults
# alike), its gist apart from the thread and the debugger it would start.
WINE_CRASH = re.compile(r"wine: (?P<gist>.*?)(?: \(thread [0-9a-fA-F]+\))?"
                        r"(?P<debugger>, starting debugger\.\.\.)?\s*$")
CRASHED = ("Morvane crashed (Wine: %s): %s; any edits of its bank or its sound that it had not saved are "
           "lost.")
UNKNOWN_EDITS = "any edits of its bank or its sound that it had not saved"  # (all that Morvane may lose)
NOT_SAVED_LOST = "its settings are not saved; %s are lost" % UNKNOWN_EDITS
# The signals' names by number, for a Morvane a signal ended ("KILL").
SIGNALS_BY_NUMBER = {int(number): number.name[3:] for number in signal.Signals if not number.name.startswith("SIG_")}


def wine_crash(line):
    """The gist of Wine's line on a crash ("Unhandled page fault on execute access to 00000000 at address
    00000000"), None for any other line."""
    found = WINE_CRASH.match(line)
    if not found or not (found.group("gist").startswith("Unhandled ") or found.group("debugger")):
        return None
    return found.group("gist")


def show_errors(data):
    """Morvane's error output, passed on to the run's own (the terminal) as it comes."""
    with suppress(OSError, ValueError):  # (the terminal has gone)
        sys.stderr.flush()
        sys.stderr.buffer.write(data)
        sys.stderr.buffer.flush()


class CloseState(enum.Enum):
    NONE = "none"        # no close under way (or it was answered Cancel)
    ASKING = "asking"    # the first signal: Morvane closes as its close box does
    UNASKED = "unasked"  # the second: it closes without asking
    STOPPED = "stopped"  # the third, or a close that gave up: Morvane is stopped


# How far each state counts towards the third signal, which stops at once.
SIGNALS_SO_FAR = {CloseState.NONE: 0, CloseState.ASKING: 1, CloseState.UNASKED: 2, CloseState.STOPPED: 3}


@dataclass
class CloseTimes:
    step_limit: int = STEP_LIMIT_S  # the count of the time without progress (times the factor as it begins)
    grace: float = STEP_GRACE_S
    step_pause: float = STEP_PAUSE_S  # (times the machine's time factor as the step fails)
    stopping: float = STOPPING_LIMIT_S
    answer: float = STOPPING_LIMIT_S
    closer_end: float = CLOSER_END_S
    server_end: float = SERVER_END_S


class CloseTools(WineCommands):
    """What the close starts: each step (wine MorvaneClose.exe ARGS, on the display `env` names), the run's
    mark, the Wine server's end (WineCommands). A test hands a stand-in."""

    def __init__(self, closer_exe, env=None, launched=True):
        self.closer_exe = closer_exe
        self.env = env
        self.launched = launched  # Morvane was launched by this run (not an earlier run's, found running)
        self.step_limit = STEP_LIMIT_S  # what the last step was given
        self.unreached_file = None  # where the supervisor's number is written once run.sh is gone (Close)

    def step(self, args, stdout, limit=None, count=(), said=None) -> Child:
        """A step of the close: MorvaneClose ARGS, given `limit` seconds without progress (by default 40
        times the machine's time factor now), `count`, what the close's earlier steps counted of them
        (--counted SECONDS --mark N --shown), and `said`, the count of Morvane's Cancels the user was told of
        (--cancels-said N; None: not known, a Morvane an earlier run left)."""
        self.step_limit = STEP_LIMIT_S * self.factor() if limit is None else limit
        env = self.env
        if self.unreached_file:  # (as Wine names it: its drive Z: is the root)
            env = dict(env or os.environ, MORVANE_UNREACHED_FILE="Z:" + self.unreached_file.replace("/", "\\"))
        told = [] if said is None else ["--cancels-said", str(said)]
        return Child(["wine", self.closer_exe, "--limit", str(self.step_limit), *count, *told, "--supervised",
                      *(["--launched"] if self.launched else []), *args],
                     stdin=subprocess.DEVNULL, stdout=stdout, stderr=subprocess.DEVNULL, env=env)

    def factor(self):
        return time_factor()

    def mark_argv(self, mark):
        return ["wine", "reg", "add", RUN_MARK_KEY, "/v", "closed", "/d", mark, "/f"]


@dataclass
class Timed:
    """A short step (MorvaneClose --answer or --stopping) writing into `out`, ended at `until`."""
    child: Child
    until: float
    out: str


class Close:
    """The close of one Morvane (a Child, or a Found an earlier run left): `view` is what the first step is
    told of where its questions are answered (--unseen DISPLAY [--typed]); files go to `run_dir`, the
    registry file is in `prefix`."""

    def __init__(self, ev, tools, morvane, view, prefix, run_dir, times=None, say_line: Callable = say,
                 save_mark="", no_ctrl_c_yet=False, show_error_output: Callable = show_errors,
                 display_lost: Callable = lambda: None):
        self.ev = ev
        self.tools = tools
        self.morvane = morvane
        self.view: List[str] = list(view)
        self.prefix = prefix
        self.run_dir = run_dir
        self.times = times or CloseTimes()
        self.say = say_line
        self.state = CloseState.NONE
        self.stopped = False      # Morvane was stopped (killed): what was lost is said already
        self.said_saved = False   # a line said that its settings are saved, before they were written
        self.cut_short = False    # a signal ended a command of Morvane's end
        self.steps = StepRunner(tools, self.step_args, say_line, self.times.step_pause, self.step_count, self.heard)
        self.unreached = False    # no terminal reaches run.sh any more
        self.answer: Optional[Timed] = None
        self.stopping: Optional[Timed] = None
        self.due = None  # (when, what): what the close does next unless Morvane ends first
        # The count of the time without progress: its seconds (40 times the factor as the close began), when
        # it last began (None while a question told waits for its answer: the user's time) and the start's
        # mark a step last counted (None before a step said one); and whether a step saw window 1 up.
        self.count_limit = None
        self.count_from = None
        self.count_mark = None
        self.window_up = False
        # The count of Morvane's Cancels the user was told of (each step is told it): none of a Morvane this run
        # launched; not known of one an earlier run left, until a step says one.
        self.cancels_said: Optional[int] = 0 if getattr(tools, "launched", True) else None
        self.told_here = False    # a question told here waits for an answer typed here
        self.handled = len(ev.signals)
        self.end_from = 0         # where in the history the signals after Morvane's end begin
        self.ended: List[Child] = []  # answers that were told to end
        self.save_mark = save_mark    # what Morvane's save of its settings writes into the registry
        self.no_ctrl_c_yet = no_ctrl_c_yet  # no Ctrl+C started this close (a killed run's Morvane)
        self.stop_unsaid = False      # stopped as its close ended: the registry file says what became of it
        self.save_on_disk = False     # Morvane's save mark is in the registry file Wine wrote
        self.written = False          # the run's own mark is in it: Wine wrote the file once Morvane ended
        # Morvane's error output (a pipe, when this run started it so), and the gist of Wine's line on its
        # crash
        self.errors = LineReader(getattr(getattr(morvane, "process", None), "stderr", None))
        self.show_errors = show_error_output
        self.crash: Optional[str] = None
        self.display_lost = display_lost  # what became of the run's display, when it was lost (None: it opens)
        # A step begun while run.sh ran reads there, as it tells a question, the supervisor to kill once no
        # terminal reaches run.sh (MorvaneClose's MORVANE_UNREACHED_FILE); none of an earlier close is kept.
        self.unreached_file = os.path.join(os.path.abspath(run_dir), UNREACHED_FILE)
        with suppress(OSError):
            os.unlink(self.unreached_file)
        tools.unreached_file = self.unreached_file
        self.set_asking(False)

    # ---- the run of a close

    def run(self):
        """Until Morvane has ended and its settings are written: True when they reached the disk. Until a
        close begins, Morvane is watched for its message boxes."""
        if "--typed" in self.view:
            self.ev.reading = True  # (read throughout: a line typed while nothing is asked is answered at once)
        if self.state is CloseState.NONE and not self.stopped:
            self.steps.start("watch")
        self.supervise()
        return self.end_of_morvane()

    def supervise(self):
        """Until Morvane ends: the close's steps, the answers typed and the signals, each as it comes."""
        while not self.morvane.done:
            self.ev.watch(self.morvane, self.steps.closer, *(t.child for t in (self.answer, self.stopping) if t))
            closer_fds, error_fds = self.steps.fds(), self.errors.fds()
            ready = self.ev.poll(self.next_timeout(), closer_fds + error_fds)
            if any(fd in ready for fd in error_fds):
                self.take_errors()
            self.steps.take([fd for fd in ready if fd in closer_fds])
            self.take_cancel()
            if self.morvane.done:
                break
            now = time.monotonic()
            if self.due is not None and now >= self.due[0]:
                self.act_now()
            self.steps.rerun_if_due(now)
            if self.stopping is not None and (self.stopping.child.done or now >= self.stopping.until):
                self.stopping_ended()
            if self.answer is not None and (self.answer.child.done or now >= self.answer.until):
                self.answer_ended()
            code = self.steps.finished()
            if code is not None:
                self.on_step(code)
            while self.answer is None and self.ev.lines:
                self.take_line(self.ev.lines.pop(0))
            if self.ev.input_ended and self.ev.reading:
                self.ev.reading = False
                self.told_here = False
                self.view = self.view[:2]  # no more input: nothing is typed
            if self.answer is None and self.handled < len(self.ev.signals):
                # What the step wrote before the signal is taken first (its Cancel, said, is its answer).
                self.steps.drain()
                self.take_cancel()
            while self.answer is None and self.handled < len(self.ev.signals):  # (a line typed first goes first)
                self.handled += 1
                self.on_signal(self.ev.signals[self.handled - 1])

    def next_timeout(self):
        times = [t for t in (self.due and self.due[0], self.answer and self.answer.until,
                             self.stopping and self.stopping.until, self.steps.rerun_at) if t is not None]
        return max(0.0, min(times) - time.monotonic()) if times else None

    def begin(self, signalled=False):
        """The first step: Morvane closes as its close box does (said for a signal's close); the count of
        the time without progress begins."""
        if signalled:
            self.no_ctrl_c_yet = False
            self.say("Closing Morvane as its close box does...")
        self.end_steps()  # (the watch)
        self.state = CloseState.ASKING
        self.count_from = time.monotonic()
        self.steps.start("ask")

    def step_count(self, kind, told):
        """What a step is told of the count as it starts (StepRunner): its seconds, and what the earlier
        steps counted of them. A step that waits for the answer to a question told counts from the answer;
        any other goes on with the count (from now, when it was the user's time until now). Its seconds are
        taken as the first step starts: 40 times the machine's time factor then."""
        said = dict(said=self.cancels_said)
        if kind == "watch":
            return said  # (no close under way: nothing is counted)
        now = time.monotonic()
        if self.count_limit is None:
            self.count_limit = self.times.step_limit * self.tools.factor()
        if kind == "ask" and told:
            self.count_from = None
        elif self.count_from is None:
            self.count_from = now
        counted = 0 if self.count_from is None else int(now - self.count_from)
        count = ["--counted", str(min(counted, 86400))]
        if self.count_mark is not None:
            count += ["--mark", str(self.count_mark)]
        if self.window_up:
            count.append("--shown")
        return dict(limit=self.count_limit, count=count, **said)

    def heard(self, note, value):
        """A step's note as it comes (StepRunner): on the count, "progress" (it starts again), "mark" (the
        start's mark where it is), "shown" (window 1 is up); "told" (a window told: typed lines now answer it,
        those read before are dropped), "answered" (it was answered in Morvane's window), "cancel" (a Cancel
        the user was not told of: said now)."""
        if note == "progress":
            self.count_from = time.monotonic()
        if note in ("progress", "mark") and value.isdigit():
            self.count_mark = int(value)
        if note == "shown":
            self.window_up = True
        if note == "told":
            self.told_here = self.ev.reading
            self.ev.lines.clear()
            self.ev.drop_partial_input()
        if note == "answered":  # (the window told was answered there: nothing typed is taken for it)
            self.told_here = False
        if note == "cancel" and value.isdigit():
            self.cancel_told(int(value))

    def cancel_told(self, count):
        """A Cancel the user was not told of (Morvane's count of them `count`): said, and every later step is
        told it (Morvane then refuses no close without asking for it). The question it answered is gone."""
        if count != self.cancels_said:
            self.say(CANCEL_LINE)
        self.cancels_said = count
        self.told_here = False

    def take_cancel(self):
        """A step whose answer's line says Cancel (read with its "#cancel" note, which said it): its answer is
        taken now, before the signals that came meanwhile (they count towards a new close), and it ends."""
        if self.steps.closer is None or self.steps.answered != ANSWERS[StepExit.CANCELLED]:
            return
        self.steps.let_go()  # (it ends with that answer)
        self.after_cancel()

    def waited(self):
        """The seconds the count has run, as a line says them: "N second(s)"."""
        seconds = self.count_limit if self.count_from is None else int(time.monotonic() - self.count_from)
        return "%d second%s" % (seconds, "" if seconds == 1 else "s")

    def on_signal(self, letter):
        if letter not in CLOSE_SIGNALS:
            # The terminal has gone, or run.sh (killed outright): nothing more is typed or shown there.
            # Morvane closes as its close box does (what it asks stays in its window), and no later signal
            # counts one more for it.
            self.view = self.view[:2]
            if not self.unreached:
                self.write_unreached()
            self.unreached = True
            self.ev.reading = False
            self.told_here = False
            if self.state is CloseState.NONE:
                self.begin()
        elif self.state is CloseState.NONE:
            self.say()
            self.begin(signalled=True)
        elif self.state is CloseState.ASKING:
            self.state = CloseState.UNASKED
            self.say()
            self.end_steps()
            self.steps.start("unasked")
        elif self.state is CloseState.UNASKED:
            self.say()
            self.stop_at_once()
        elif self.stopping is not None:
            self.stopping_ended()  # (cut short: what it said so far)
            if self.due is not None:
                self.act_now()
        elif self.due is not None:
            self.act_now()  # stopped already: a further signal ends it at once

    def write_unreached(self):
        """The supervisor's number, for the steps under way to name (whole or not at all)."""
        part = self.unreached_file + ".part"
        with suppress(OSError):  # (else the steps under way keep their words; the next ones are told)
            with open(part, "w") as f:
                f.write("%d\n" % os.getpid())
            os.replace(part, self.unreached_file)

    def set_asking(self, asking):
        """Whether a question told waits for its answer in Morvane's window, as the run folder shows it to a
        second start (which says so as it is refused)."""
        path = os.path.join(self.run_dir, ASKING_FILE)
        with suppress(OSError):
            if asking:
                open(path, "w").close()
            else:
                os.unlink(path)

    def on_step(self, code):
        """A step of the close has ended with status `code`: what it said, then what comes next. A status
        counts only with its answer's line; without it the step failed, and says nothing of Morvane."""
        answer = self.steps.answer(code)
        if answer is None:
            self.step_failed(code)
            return
        self.set_asking(answer == StepExit.ASKS)
        if answer == StepExit.ENDED:
            pass  # Morvane has ended
        elif answer == StepExit.ASKS:
            self.steps.start(self.steps.kind[0], self.steps.told)
        elif answer == StepExit.CANCELLED:
            if not self.steps.cancel_noted:  # (a step without its note: said here)
                self.say(CANCEL_LINE)
            self.after_cancel()
        elif answer == StepExit.LEAVING_SLOW:
            self.say("Morvane has saved its settings but has not ended for %s: it is stopped; its settings are "
                     "saved." % self.waited())
            self.said_saved = True
            self.stop_morvane()
        else:
            named = self.steps.lost
            lost = ("; its settings are not saved" if named == "" else
                    ". Not saved: its settings, and " + UNKNOWN_EDITS
                    if named == "unknown" else ". Not saved: its settings; " + named)
            self.say("Morvane has neither closed nor asked anything for %s: it is stopped%s."
                     % (self.waited(), lost))
            self.stop_morvane()

    def after_cancel(self):
        """The close was answered Cancel (said): none under way, Morvane watched. A close without asking that
        came after the user's Cancel, before the user was told of it, was refused: its signal is a first one,
        said, and Morvane asks again."""
        unasked, self.state = self.state is CloseState.UNASKED, CloseState.NONE
        self.told_here = False
        if unasked:
            self.begin(signalled=True)
        else:
            self.steps.start("watch")

    def step_failed(self, code):
        """A step that gave no answer (Wine could not run it, it crashed or was killed) runs again after a
        pause (one that told a question waits for its answer then); after its last run Morvane is left as it
        is, and a line says how to close it."""
        if not self.steps.failed():  # (the watch, no close under way, never gives up)
            self.say("The close step failed %d times (MorvaneClose's status %s): %s"
                     % (STEP_RUNS, code, self.left_running()))

    def left_running(self):
        """What a close that cannot go on leaves, and how Morvane is closed now."""
        signal_words = ("kill %d" % os.getpid() if self.unreached else
                        "press Ctrl+C%s" % ("" if self.no_ctrl_c_yet else " again"))
        if self.state is CloseState.UNASKED:
            return "Morvane runs on, not closed: %s to stop it at once." % signal_words
        where = "in its window"
        if "--unseen" in self.view:
            where += " on the virtual display %s, which nobody sees but a VNC viewer" % self.view[1]
        typed = " (or type y, n or c and Enter here)" if self.told_here else ""
        return ("Morvane runs on, and what it asks stays %s: answer it there%s, or %s to close it without "
                "saving." % (where, typed, signal_words))

    # ---- the steps (runsup.closeSteps runs them)

    def step_args(self, kind, told):
        """A step's arguments: "ask" or "watch" (--answered WINDOW once a window was told), or "unasked"."""
        if kind == "unasked":
            return ["--unasked"]
        return [*(["--watch"] if kind == "watch" else []), *(["--answered", told] if told else []), *self.view,
                *self.ctrl_c_words()]

    def ctrl_c_words(self):
        """What the steps that tell a question are told of the Ctrl+C that closes without saving: that none
        came yet, until one has; that none reaches the close any more, once run.sh's terminal has gone."""
        if self.unreached:
            return ["--unreached", str(os.getpid())]
        return ["--no-ctrl-c-yet"] if self.no_ctrl_c_yet else []

    def take_errors(self, final=False):
        """Shows what Morvane wrote on its error output, a line at a time, but for Wine's line on a crash,
        which is kept for the run's last line. `final`: Morvane has ended, all of it is taken."""
        for line in self.errors.take(final):
            crash = wine_crash(line.decode("utf-8", "replace").rstrip("\r"))
            if crash is None:
                self.show_errors(line + b"\n")
            elif self.crash is None:
                self.crash = crash

    def timed(self, args, name, limit):
        out = os.path.join(self.run_dir, name)
        with open(out, "w") as f:
            child = self.tools.step(list(args), f)
        return Timed(child, time.monotonic() + limit, out)

    def say_from(self, path):
        """The lines a step wrote for the user (not those starting with #)."""
        for line in read_text(path).splitlines():
            if not line.startswith("#"):
                self.say(line)

    # ---- typed answers

    def take_line(self, line):
        """A line typed here: pressed in the question told here, or, while none waits for it, answered at once."""
        if self.told_here:
            self.press(line)
        else:
            self.say(ASKS_NOTHING)

    def press(self, line):
        """A line typed in answer to Morvane's question: pressed in it (MorvaneClose --answer)."""
        self.answer = self.timed(["--answer", line.strip()], "answer.out", self.times.answer)

    def answer_ended(self):
        answer, self.answer = self.answer, None
        if not answer.child.done:
            answer.child.signal_group(signal.SIGKILL)
            answer.child.reap()
        self.say_from(answer.out)
        if answer.child.status == 0 and not [line for line in read_text(answer.out).splitlines() if line]:
            self.told_here = False  # (a button pressed: the question is answered, nothing more typed is for it)

    def end_answer(self):
        """An answer under way is dropped (the question it answered is closed without asking)."""
        if self.answer is not None:
            self.answer.child.signal_group(signal.SIGTERM)
            self.ended.append(self.answer.child)
            self.answer = None

    # ---- stopping Morvane

    def kill_morvane(self):
        """Morvane is stopped: TERM, then KILL once it has had the grace or at the next signal (a process
        that is stopped or hangs ends only so)."""
        self.stopped = True
        self.morvane.signal_group(signal.SIGTERM)
        self.due = (time.monotonic() + self.times.grace, self.kill_morvane_now)

    def kill_morvane_now(self):
        self.morvane.signal_group(signal.SIGKILL)
        self.due = None

    def act_now(self):
        """What the close was to do next unless Morvane ended first (a further signal does it at once)."""
        _, what = self.due
        self.due = None
        what()

    def end_steps(self):
        """The close step, the answer and the typed answers under way all end (the state has moved on): the
        lines typed and not taken yet are dropped."""
        self.steps.end()
        self.end_answer()
        self.told_here = False
        self.ev.lines.clear()

    def stop_morvane(self):
        """The step under way and the reader end; Morvane is stopped."""
        self.state = CloseState.STOPPED
        self.end_steps()
        self.kill_morvane()

    def stop_at_once(self):
        """The third signal: Morvane is stopped at once, and a line says what is lost with it
        (MorvaneClose --stopping asks Morvane, 10 s at most, less when a signal comes again)."""
        self.state = CloseState.STOPPED
        self.end_steps()
        self.stopping = self.timed(["--stopping"], "stop.out", self.times.stopping)

    def stopping_ended(self):
        """What MorvaneClose --stopping said (cut short when it has not ended): said, and Morvane stopped. A
        step that gave no answer of its own (it crashed, was killed, or was cut short) is a failed step: the
        line names all that Morvane may have held unsaved, as its answer "unknown" does."""
        stopping, self.stopping = self.stopping, None
        if not stopping.child.done:
            stopping.child.signal_group(signal.SIGKILL)
            stopping.child.reap()
        said = read_text(stopping.out).splitlines()
        lines = [line for line in said if not line.startswith("#")]
        if stopping.child.status != StepExit.ENDED or "#answer " + ANSWERS[StepExit.ENDED] not in said:
            self.say("Morvane is stopped at once. Not saved: its settings, and " + UNKNOWN_EDITS + ".")
            self.kill_morvane()
        elif lines and lines[0]:
            self.say(lines[0])
            self.said_saved = "saved already" in lines[0]
            self.kill_morvane()
        elif not self.morvane.done:
            # Nothing to say: Morvane has no window any more, its close has run to its end (the settings
            # written, as at every close) and it is ending. It is given the moments that takes; the line
            # then says what became of it.
            self.due = (time.monotonic() + self.times.grace, self.stop_ending)

    def stop_ending(self):
        """A Morvane whose close ran to its end, still ending after the grace: stopped. Whether its settings
        were saved is said once the Wine server has written the registry file (stop_said)."""
        self.stop_unsaid = True
        self.kill_morvane()

    def stop_said(self, closed_line):
        """The line on a Morvane stopped as its close ended: `closed_line` when the mark of its settings' save
        is in the registry file on disk, else that they are not saved. True when they are."""
        self.say(closed_line if self.save_on_disk else "Morvane is stopped at once: its settings are not saved.")
        return self.save_on_disk

    # ---- Morvane has ended

    def end_cut(self, index):
        """Whether the signal at `index` of the history, come once Morvane has ended, ends the command
        under way: the third close signal does, counting those of the close, and every one after it."""
        if self.ev.signals[index] not in CLOSE_SIGNALS:
            return False
        before = sum(1 for letter in self.ev.signals[self.end_from:index] if letter in CLOSE_SIGNALS)
        if SIGNALS_SO_FAR[self.state] + before >= 2:
            self.cut_short = True
            return True
        return False

    def end_of_morvane(self):
        """Morvane has ended: what the steps under way said last, then the Wine server ends, which writes
        the settings to disk. True when they reached it: a mark written into the registry after Morvane
        had ended is in the file the server wrote."""
        self.end_from = self.handled  # (signals not acted on as Morvane ended count as those after it)
        self.handled = len(self.ev.signals)
        self.take_errors(final=True)
        if self.stopping is not None:  # what it says may be that the settings were saved already
            self.ev.wait_child(self.stopping.child, max(0.0, self.stopping.until - time.monotonic()),
                               cut=self.end_cut, grace=0)
            self.stopping_ended()
        self.end_answer()
        self.set_asking(False)
        if self.state is CloseState.NONE:
            self.steps.end()  # (the watch has nothing to say of a Morvane that has ended)
        self.steps.last_words(self.ev, self.times.closer_end, self.end_cut, self.times.grace)
        self.due = None
        self.ev.reading = False
        self.told_here = False
        mark = "%d.%s" % (os.getpid(), os.urandom(8).hex())
        # (A crashed Morvane saved nothing at its end: only the mark of its own save can say that its
        # settings are on disk, and the run ends without the run's mark.)
        marked = self.crash is None and run_quietly(self.ev, self.tools, self.tools.mark_argv(mark),
                                                    self.times.server_end, self.end_cut, self.times.grace) == 0
        end_server(self.ev, self.tools, self.times.server_end, self.end_cut, self.times.grace)
        registry = read_text(os.path.join(self.prefix, "user.reg"))
        self.save_on_disk = bool(self.save_mark) and ('"saved"="%s"' % self.save_mark) in registry
        self.written = marked and ('"closed"="%s"' % mark) in registry
        # Only Morvane's own save of this run says that its settings are on disk: a Morvane that ended with
        # status 0 need not have saved them (a signal to its Wine process can end it so). The run's mark
        # says only that Wine wrote the file; it stands for the save of a Morvane started without a save
        # mark (an earlier version's run, found running).
        return self.save_on_disk if self.save_mark else self.written

    def write_failure(self):
        """Why the settings did not reach the disk, as far as can be told."""
        registry = os.path.join(self.prefix, "user.reg")
        if self.cut_short:
            return "its end was stopped before Wine had written %s" % registry
        with suppress(OSError):
            info = os.statvfs(self.prefix)
            if info.f_bavail * info.f_frsize < DISK_FULL_BYTES:
                return "the disk that holds %s is full" % self.prefix
        return "Wine could not write %s" % registry

    def outcome(self, on_disk):
        """The run's last line and status, once its Morvane has ended (`on_disk`: its settings are)."""
        status = self.morvane.status
        if self.stop_unsaid:
            return 0 if self.stop_said("Morvane has closed; its settings are saved.") else 1
        if self.stopped:
            self.say_after_all(on_disk)
            return 1
        if self.crash is not None:
            self.say(CRASHED % (self.crash, "its settings were saved before it crashed" if self.save_on_disk
                                else "its settings are not saved"), err=True)
            return 1
        if status == 0 and on_disk:
            if self.state is not CloseState.NONE:
                self.say("Morvane has closed; its settings are saved.")
            else:
                self.say("Morvane was closed in its window; its settings are saved.")
            return 0
        if status == 0 and not self.written:
            self.say("Morvane has closed, but its settings could not be saved: %s." % self.write_failure(),
                     err=True)
            return 1
        # Ended without its save on disk, or by itself, not as a close ends (Wine could not start it, it
        # failed, a signal ended it): never silently, and never called saved unless its save is on disk.
        self.say("%s; %s." % (self.what_ended(status), "its settings were saved before it ended"
                              if self.save_on_disk else NOT_SAVED_LOST), err=True)
        return status if 0 < status < 126 else 1

    def what_ended(self, status):
        """What ended a Morvane that did not end as its close does, as far as its status tells, and the run's
        display when it was lost meanwhile (Wine ends its programs then)."""
        if self.morvane.signal in SIGNALS_BY_NUMBER:  # (a status above 128 may be Wine's own, not a signal)
            return "Morvane was ended by the signal %s (status %d)" % (SIGNALS_BY_NUMBER[self.morvane.signal], status)
        lost = self.display_lost()
        if lost:
            return "Morvane has ended with status %d: %s" % (status, lost)
        if status == 0:
            # (Morvane ends so only at its close's quit, or as a failure of Wine's would end it: a SEGV from
            # outside that fails its wait for a message ends it with 2, said in its own line.)
            return ("Morvane has ended without its close's save (status 0: a signal to its Wine process, or a "
                    "failure of Wine, can end it so)")
        return "Morvane has ended with status %d (a failure of Wine or of Morvane)" % status

    def say_after_all(self, on_disk):
        """A stopped Morvane, once it has ended: what was said of its settings as it was stopped is set right
        when the registry file says otherwise (a stop that came as its close was saving them)."""
        if self.said_saved and not on_disk:
            self.say("Its settings could not be saved after all: %s." % self.write_failure(), err=True)
        elif not self.said_saved and self.save_on_disk:
            self.say(SAVED_AFTER_ALL)

    def leftover_outcome(self, on_disk):
        """The line on an earlier run's Morvane, once it has ended."""
        if self.stop_unsaid:
            self.stop_said("The earlier run's Morvane has closed; its settings are saved.")
        elif on_disk and not self.stopped:
            self.say("The earlier run's Morvane has closed; its settings are saved.")
        elif self.stopped and not self.said_saved and self.save_on_disk:
            self.say(SAVED_AFTER_ALL)
        elif not on_disk and (self.said_saved or not self.stopped):
            self.say("The earlier run's Morvane has ended, but its settings could not be saved: %s."
                     % self.write_failure(), err=True)

    def finish(self):
        """No close step is left behind; a Morvane still running is stopped (TERM, then KILL)."""
        self.steps.end()
        self.end_answer()
        self.errors.close()
        if self.stopping is not None:
            self.stopping.child.signal_group(signal.SIGKILL)
            self.stopping = None
        if not self.morvane.done:
            self.ev.stop_process(self.morvane, self.times.grace)
        for step in self.ended + self.steps.ended:
            step.signal_group(signal.SIGKILL)  # (a step told to end that has not)
