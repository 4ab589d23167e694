"""The steps of a close, one at a time: each a run of MorvaneClose (source/app/closeRequest.cpp) whose lines are
said as it writes them, but for those starting with #: the last "#told WINDOW" names the window it told the user
of, "#lost LIST" what stopping Morvane loses, and "#answer NAME" which answer its status is; "#progress N",
"#mark N" and "#shown" are its notes on the count of the time without progress, "#answered" that the window it
told was answered there, and "#cancel COUNT" a Cancel of Morvane's the user was not told of (COUNT: Morvane's
count of them), which the close says at once; "#told" and these notes go to the close as they come. A status
counts only with its answer's line (0 ended, 2 asks, 3 cancelled, 4 no-progress, 5 leaving-slow): any other
end (Wine could not run the step, it crashed or was killed) is a failed step, which says nothing of Morvane. It
runs again after a pause (STEP_PAUSE_S times the machine's time factor), STEP_RUNS runs in all, counted afresh
after each answer and after the last run; one that told a question waits for its answer when it runs again
(--answered WINDOW). The watch never gives up: after STEP_RUNS failed runs it goes on at STEP_RUNS times the
pause. What each answer does is the close's (runsup.close)."""
import enum
import select
import signal
import subprocess
import time
from typing import Callable, List, Optional

from runsup.events import Child
from runsup.lineReader import LineReader

STEP_RUNS = 3     # how many times a step that fails (no answer of its own) is run in a row
STEP_PAUSE_S = 2  # the pause before a failed step runs again, on a quiet machine


class StepExit(enum.IntEnum):
    """MorvaneClose's exit statuses."""
    ENDED = 0
    ASKS = 2
    CANCELLED = 3
    NO_PROGRESS = 4
    LEAVING_SLOW = 5


# MorvaneClose's statuses and the answer line each comes with
ANSWERS = {StepExit.ENDED: "ended", StepExit.ASKS: "asks", StepExit.CANCELLED: "cancelled",
           StepExit.NO_PROGRESS: "no-progress", StepExit.LEAVING_SLOW: "leaving-slow"}


class StepRunner:
    """Runs the close's steps: `tools.step(ARGS, stdout, **COUNT)` starts one and `tools.factor()` is the
    machine's time factor (a CloseTools), `args_of(kind, told)` its arguments as the close stands now (a kind
    "watch", "ask" or "unasked", told WINDOW once a step told a window) and `count_of(kind, told)` what it is
    told of the count of the time without progress and of the Cancels said (COUNT), `heard(NOTE, VALUE)` takes
    its notes as they come ("#progress N", "#mark N", "#shown", "#answered", "#cancel COUNT", and "#told
    WINDOW"), `say` says a line, `pause` is the pause before a failed step runs again on a quiet machine."""

    def __init__(self, tools, args_of: Callable, say: Callable, pause=STEP_PAUSE_S,
                 count_of: Callable = lambda kind, told: {}, heard: Callable = lambda note, value: None):
        self.tools = tools
        self.args_of = args_of
        self.say = say
        self.pause = pause
        self.count_of = count_of
        self.heard = heard
        self.closer: Optional[Child] = None  # the step under way
        self.output = LineReader(None)       # what it writes
        self.told = ""                       # its "#told", "#answer" and "#lost" lines
        self.answered = ""
        self.lost = ""
        self.cancel_noted = False            # it said a Cancel ("#cancel COUNT")
        self.kind = ("ask", "")   # the step under way (or the last one): its kind, and the window a step told
        self.runs = 1             # how many times in a row it has run
        self.rerun_at = None      # when the failed step runs again
        self.ended: List[Child] = []  # steps that were told to end

    def start(self, kind, told=""):
        """A step of the close; what it says is shown as it says it."""
        self.kind = (kind, told)
        self.closer = self.tools.step(list(self.args_of(kind, told)), subprocess.PIPE, **self.count_of(kind, told))
        self.output = LineReader(self.closer.process.stdout)
        self.told = ""
        self.answered = ""
        self.lost = ""
        self.cancel_noted = False

    def fds(self):
        return self.output.fds()

    def take(self, ready, final=False):
        """Shows the lines the step wrote for the user (not those starting with #), when `ready` names
        what can be read; `final`: the step has ended, all of what it wrote is taken."""
        if not (ready or final):
            return
        for line in self.output.take(final):
            text = line.decode("utf-8", "replace").rstrip("\r")
            if text.startswith("#told "):
                self.told = text[len("#told "):]
                self.heard("told", self.told)
            elif text.startswith("#answer "):
                self.answered = text[len("#answer "):]
            elif text.startswith("#lost"):
                self.lost = text[len("#lost "):]
            elif text.split(" ")[0] in ("#progress", "#mark", "#shown", "#answered", "#cancel"):
                note, _, value = text[1:].partition(" ")
                self.cancel_noted = self.cancel_noted or note == "cancel"
                self.heard(note, value)
            elif text and not text.startswith("#"):
                self.say(text)

    def drain(self):
        """What the step under way has written by now is taken, without waiting: a signal that comes is acted
        on after it."""
        fds = self.fds()
        while fds and select.select(fds, [], [], 0)[0]:
            self.take(fds)
            fds = self.fds()

    def finished(self):
        """The status of a step that has ended, all it wrote taken; None while it runs, or with none."""
        if self.closer is None or not self.closer.done:
            return None
        code = self.closer.status
        self.take([], final=True)
        self.closer = None
        return code

    def answer(self, code):
        """The answer (a StepExit) that the status `code` of the step that ended is; None without its
        answer's line: the step failed. An answer counts the runs afresh."""
        if code not in ANSWERS or self.answered != ANSWERS[code]:
            return None
        self.runs = 1
        return StepExit(code)

    def failed(self):
        """The step ended without its answer: True when it runs again after the pause (one that told a
        question waits for its answer then, the watch after its last run at a slower pace); False after the
        last run of another, the runs then counted afresh."""
        if self.told:
            self.kind = (self.kind[0], self.told)
        if self.runs < STEP_RUNS or self.kind[0] == "watch":
            self.runs += 1
            slower = STEP_RUNS if self.runs > STEP_RUNS else 1
            self.rerun_at = time.monotonic() + self.pause * self.tools.factor() * slower
            return True
        self.runs = 1
        return False

    def rerun_if_due(self, now):
        """A failed step runs again once its pause is over."""
        if self.rerun_at is not None and now >= self.rerun_at:
            self.rerun_at = None
            self.start(*self.kind)

    def let_go(self):
        """The step under way has given its answer, read before its end: it ends by itself, and is not waited
        for (KILL at the run's end should it not have)."""
        if self.closer is not None:
            self.output.close()
            self.ended.append(self.closer)
            self.closer = None

    def end(self):
        """The step under way is told to end (TERM; KILL at the run's end should it not have), and no
        failed one runs again."""
        self.rerun_at = None
        if self.closer is not None:
            self.closer.signal_group(signal.SIGTERM)
            self.output.close()
            self.ended.append(self.closer)
            self.closer = None

    def last_words(self, ev, limit, cut, grace):
        """The step under way, once Morvane has ended, ends with it: what it says is shown (`limit` seconds
        at most, `cut` and `grace` as Events.wait_child says)."""
        if self.closer is not None:
            ev.wait_child(self.closer, limit, cut=cut, grace=grace, fds=self.fds, take=self.take)
            self.take([], final=True)
            self.closer = None
