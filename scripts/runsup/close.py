"""The close of a running Morvane, over its channel (runsup.channel, source/app/closeChannel.h).

Morvane decides what each of the user's events means: the close's table is its own (source/app/appClose.h),
and it takes the events in the order the user gave them. This side forwards them as they come (each Ctrl+C or
TERM as "signal I|T"; a closed terminal, run.sh killed outright, or an earlier run's Morvane adopted as
"close"; a line typed while a dialog told here waits as "answer ID L"), says a line for each report as it
comes, and keeps the stop rules for a Morvane that cannot answer.

  report             what is said
  signal first       "Closing Morvane as its close box does..." (a signal's), "Morvane is still starting..."
                     while its start is not done and its window was never up; the dialog it holds told again
                     with what Ctrl+C again does
  signal second      what a close without asking loses ("Closing Morvane without saving. Not saved: ...")
  signal third       what stopping it at once loses; it is stopped (TERM, KILL after the grace or at the next
                     signal); once it was leaving (its settings saved), it is given the grace to end, and the
                     registry file says what became of them
  shown              a message box, and a window of a close (Save As), told with how it is answered
  gone               the dialog told is answered: nothing typed is for it any more
  cancelled          "The close was answered Cancel: Morvane keeps running. Ctrl+C asks again to close it."
  answer             a typed line that pressed nothing: that nothing is asked, or which letters answer
  refused            one line: what Morvane refused on its channel, and why

The stop rules (outside Morvane):
- Signals that Morvane has not reported taking count on top of its last count: once they reach three, its
  "third" report is waited for STOPPING_LIMIT_S or until the next signal; then it is stopped, said with all
  that it may lose.
- The count of the time without progress: 40 s times the machine's time factor from the first signal; each
  report is progress, and a dialog told for a close is the user's time (no count until it is answered). Run
  out: Morvane is stopped ("...has neither closed nor asked anything for N seconds..." or, once it was
  leaving, "...has saved its settings but has not ended...").
- A channel that breaks while Morvane runs is said in one line and connected again once; a channel that
  cannot be had (Morvane could not listen, or cannot be reached again) leaves the stop rules: the next
  signal stops Morvane at once.

  Morvane ends                     what is said, and the status
  Wine's line on a crash seen      one line quoting it, what is lost (its settings unless its save's mark
                                   is on disk); 1 (its other error output is shown as it comes; Wine's
                                   crash debugger is off in the run's folder: a crash ends it at once)
  once ended (any way)             the run's mark is written into the registry when its save's mark is not
                                   there, and the Wine server ends, which writes the file
  its save's mark in the file      saved (MORVANE_SAVE_MARK: only Morvane's own save of this run says so,
                                   whatever its status)
  otherwise                        what ended it (a signal, a status), its settings not saved; a full disk
                                   named when the run's mark is not in the file either
  signals meanwhile                counted on: the third ends the command under way (TERM, KILL at the
                                   next)
"""
import os
import re
import signal
import sys
import time
from contextlib import suppress
from dataclasses import dataclass
from typing import Callable, List, Optional

from runsup.channel import Channel, ChannelBroken, read_key, read_port
from runsup.events import CLOSE_SIGNALS, STEP_GRACE_S, read_text, say, test_seam
from runsup.lineReader import LineReader
from runsup.timeFactor import time_factor
from runsup.wineServer import SERVER_END_S, WineCommands, end_server, run_quietly

STOPPING_LIMIT_S = 10  # how long Morvane's answer to the third signal is waited for
CHANNEL_END_S = 5      # how long Morvane may take to end once its channel has ended
CONNECT_PAUSE_S = 0.05  # between two looks for Morvane's port file while it starts
RUN_MARK_KEY = r"HKCU\Software\MorvaneRun"  # run.sh's own mark, written after Morvane ends
UNREACHED_FILE = "unreached"  # in the run folder: the supervisor's number, once no terminal reaches run.sh
ASKING_FILE = "asking"        # in the run folder while a dialog told for a close waits for its answer
COUNT_FILE = "close-count"    # in the run folder: the seconds the close's count of time without progress has
DISK_FULL_BYTES = 1 << 20   # less free space than this: the disk is full
CANCEL_LINE = "The close was answered Cancel: Morvane keeps running. Ctrl+C asks again to close it."
ASKS_NOTHING = "Morvane asks nothing at the moment."  # (the answer to a line typed while nothing is asked here)
STARTING_LINE = "Morvane is still starting: it closes as its close box does once its start is done."


def _step_limit():
    """How long the close waits for progress on a quiet machine: 40 s. A test's seam,
    MORVANE_TEST_STEP_LIMIT_S=SECONDS (1 to 3600; anything else is not taken), makes it another, so that a
    case of the count runs in a time that fits a test."""
    seconds = test_seam("MORVANE_TEST_STEP_LIMIT_S")
    return int(seconds) if seconds.isdigit() and 1 <= int(seconds) <= 3600 else 40


def _log_path():
    """A test's seam, MORVANE_TEST_CHANNEL_LOG=FILE: each signal taken, event sent and report read is noted
    there as it is ("signal N LETTER", "sent SEQ VERB ARGS", "report N EV"), so that a case knows when the
    channel carried what."""
    return test_seam("MORVANE_TEST_CHANNEL_LOG")


def _channel_drops():
    """A test's seam, MORVANE_TEST_CHANNEL_DROPS: N (1 to 100) drops the channel on this side as each of the
    first N welcomes is read, each connected again as after any break; "told" drops it as the first dialog of
    a close is told, and it is not connected again, as when Morvane cannot be reached any more. Answers (N,
    told)."""
    value = test_seam("MORVANE_TEST_CHANNEL_DROPS")
    if value == "told":
        return 0, True
    return (int(value), False) if value.isdigit() and 1 <= int(value) <= 100 else (0, False)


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
# What a report's "lost" names, in the order a line names them.
LOSSES = {"new-bank": "its bank, which was never saved to a file",
          "bank": "the changes to its bank since it was last saved",
          "edits": "the edits of its sound that were not stored into its preset"}
# A dialog's buttons: the letter typed for each, and its name.
CHOICES = (("y", "Yes"), ("n", "No"), ("c", "Cancel"), ("o", "OK"))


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


def loss_list(lost):
    """What a report's "lost" names, as a line says it ("" for nothing)."""
    lost = lost if isinstance(lost, list) else []
    return "; ".join(words for key, words in LOSSES.items() if key in lost)


def choice_words(choices, letters):
    """A dialog's choices said: "Yes, No or Cancel", or with their letters, "y (Yes), n (No) or c (Cancel)"."""
    names = ["%s (%s)" % (letter, name) if letters else name for letter, name in CHOICES if letter in choices]
    return ", ".join(names[:-1]) + (" or " if len(names) > 1 else "") + names[-1] if names else ""


@dataclass
class CloseTimes:
    step_limit: int = STEP_LIMIT_S  # the count of the time without progress (times the factor as it begins)
    grace: float = STEP_GRACE_S
    stopping: float = STOPPING_LIMIT_S
    channel_end: float = CHANNEL_END_S
    server_end: float = SERVER_END_S


class CloseTools(WineCommands):
    """What the close reaches Morvane with: its channel (the run folder's port file and key; a test hands a
    stand-in), the machine's time factor, and the commands of the run's end (WineCommands)."""

    def __init__(self, run_dir, key=None):
        self.run_dir = run_dir
        self.key = key if key is not None else read_key(run_dir)

    def port(self):
        return read_port(self.run_dir)

    def connect(self, port):
        return Channel(port, self.key).connect()

    def factor(self):
        return time_factor()

    def mark_argv(self, mark):
        return ["wine", "reg", "add", RUN_MARK_KEY, "/v", "closed", "/d", mark, "/f"]


class Close:
    """The close of one Morvane (a Child, or a Found an earlier run left): `view` says where its dialogs are
    answered (--unseen DISPLAY: the virtual display, which nobody sees; --typed: lines typed here answer
    them there); files go to `run_dir`, the registry file is in `prefix`."""

    def __init__(self, ev, tools, morvane, view, prefix, run_dir, times=None, say_line: Callable = say,
                 save_mark="", no_ctrl_c_yet=False, show_error_output: Callable = show_errors,
                 display_lost: Callable = lambda: None, adopted=False):
        self.ev = ev
        self.tools = tools
        self.morvane = morvane
        self.view: List[str] = [word for word in view if word != "--typed"]
        self.typed = "--typed" in view  # lines typed here answer what it asks, on either display
        self.prefix = prefix
        self.run_dir = run_dir
        self.times = times or CloseTimes()
        self.say = say_line
        self.save_mark = save_mark      # what Morvane's save of its settings writes into the registry
        self.no_ctrl_c_yet = no_ctrl_c_yet  # no Ctrl+C started this close (an earlier run's Morvane)
        self.show_errors = show_error_output
        self.display_lost = display_lost  # what became of the run's display, when it was lost (None: it opens)
        self.adopted = adopted          # an earlier run's Morvane (it has been running without a supervisor)
        self.ended_reason = ""
        self.handled = len(ev.signals)
        # The channel, and what this side knows of Morvane from its reports
        self.channel: Optional[Channel] = None
        self.queue: List[tuple] = []    # events waiting for the channel (Morvane does not listen yet)
        self.lost_channel = ""          # why there is no channel any more ("": there is, or will be)
        self.worked = False             # the connection under way had Morvane's welcome
        self.reconnecting = ""          # why the channel broke, while it is connected again
        self.ended_at = None            # when the channel ended (EOF): Morvane is given a moment to end
        self.drops, self.lose_at_told = _channel_drops()
        self.log_path = _log_path()
        self.signals = 0                # the signals Morvane counted in its close under way (its last report)
        self.pending = 0                # signals and closes sent, not reported taken yet
        self.phase = "starting"
        self.up = False                 # its window 1 was up
        self.lost = []                  # what its close without asking loses (its second's report)
        self.dialogs = {}               # the dialogs it shows (by id), as reported
        self.sent = {}                  # the events sent on the channel under way, by number
        self.closed = False             # its window has gone: its close ran to its end (its settings written)
        self.told = None                # the dialog told here that a typed line answers (its id)
        self.paused = False             # a dialog told for a close waits: the count is the user's time
        self.said_starting = False
        self.presaid = set()            # the signals (1, 2) said already as Morvane will take them (it starts)
        self.unreached = False          # no terminal reaches run.sh any more
        # The stop: when Morvane's "third" is waited for until; what is due next (when, what)
        self.third_until = None
        self.due = None
        self.stopped = False      # Morvane was stopped (killed): what was lost is said already
        self.said_saved = False   # a line said that its settings are saved, before they were written
        self.stop_unsaid = False  # stopped as its close ended: the registry file says what became of it
        self.cut_short = False    # a signal ended a command of Morvane's end
        # The count of the time without progress: its seconds (40 times the factor as the close began) and
        # when it last began (None while no close is under way, or while it is the user's time)
        self.count_limit = None
        self.count_from = None
        self.end_from = 0         # where in the history the signals after Morvane's end begin
        self.save_on_disk = False
        self.written = False
        self.errors = LineReader(getattr(getattr(morvane, "process", None), "stderr", None))
        self.crash: Optional[str] = None
        self.unreached_file = os.path.join(os.path.abspath(run_dir), UNREACHED_FILE)
        with suppress(OSError):
            os.unlink(self.unreached_file)
        self.set_asking(False)

    # ---- the run of a close

    def run(self):
        """Until Morvane has ended and its settings are written: True when they reached the disk."""
        if self.typed:
            self.ev.reading = True  # (read throughout: a line typed while nothing is asked is answered at once)
        self.supervise()
        return self.end_of_morvane()

    def supervise(self):
        """Until Morvane ends: its reports, the lines typed and the signals, each as it comes."""
        while not self.morvane.done:
            self.ev.watch(self.morvane)
            channel_fds = [self.channel.fileno()] if self.channel is not None else []
            error_fds = self.errors.fds()
            ready = self.ev.poll(self.next_timeout(), channel_fds + error_fds)
            if any(fd in ready for fd in error_fds):
                self.take_errors()
            self.connect_if_due()
            self.take_reports()
            if self.morvane.done:
                break
            now = time.monotonic()
            if self.due is not None and now >= self.due[0]:
                self.act_now()
            if self.third_until is not None and now >= self.third_until:
                self.stop_unanswered()
            self.check_count(now)
            if self.ev.input_ended and self.ev.reading:
                self.ev.reading = False
                self.told = None
                self.typed = False  # no more input: nothing is typed
            while self.ev.lines:  # (a line typed first goes first)
                self.take_line(self.ev.lines.pop(0))
            while self.handled < len(self.ev.signals):
                self.handled += 1
                self.on_signal(self.ev.signals[self.handled - 1])

    def next_timeout(self):
        now = time.monotonic()
        times = [t for t in (self.due and self.due[0], self.third_until) if t is not None]
        if self.count_from is not None:
            times.append(self.count_from + self.count_limit)
        if self.channel is None and not self.lost_channel:
            times.append(now + CONNECT_PAUSE_S)  # (Morvane's port file is looked for until it is there)
        if self.ended_at is not None:
            times.append(self.ended_at + self.times.channel_end * self.tools.factor())
        if self.channel is not None and self.channel.wants_write():
            times.append(now + CONNECT_PAUSE_S)
        return max(0.0, min(times) - now) if times else None

    # ---- the channel

    def connect_if_due(self):
        """Connects to Morvane's channel once its port file says where (a Morvane that could not listen says
        why there, and is left to the stop rules); after a break, once more."""
        if self.ended_at is not None and time.monotonic() >= self.ended_at + self.times.channel_end * self.tools.factor():
            self.ended_at = None
            self.broken(self.ended_reason)
        if self.channel is not None or self.lost_channel or self.ended_at is not None:
            return
        found = self.tools.port()
        if found is None:
            return
        if found[0] == "error":
            self.lose_channel("Morvane could not open its channel (%s)" % found[1])
            return
        try:
            self.channel = self.tools.connect(found[0])
        except ChannelBroken as error:
            self.broken(str(error))

    def send(self, verb, *args):
        """An event for Morvane, sent now or, until it listens, as soon as it does."""
        if self.channel is None:
            self.queue.append((verb, args))
            return
        try:
            seq = self.channel.send(verb, *args)
        except ChannelBroken as error:
            self.broken(str(error))
            return
        self.sent[seq] = (verb,) + tuple(args)
        self.log("sent %d %s" % (seq, " ".join([verb] + [str(a) for a in args])))

    def take_reports(self):
        if self.channel is None:
            return
        try:
            reports = self.channel.take()
        except ChannelBroken as error:
            self.channel_ended(str(error))
            return
        for report in reports:
            self.on_report(report)
        if self.channel is not None and self.channel.closed:
            self.channel_ended("its channel was closed")

    def channel_ended(self, why):
        """Morvane's end of the channel has ended: once it was leaving, as it ends (nothing more is asked of
        it); otherwise it may be ending, and is given a moment before the channel counts as broken."""
        self.channel = None
        if self.phase == "leaving" or self.closed:
            self.lost_channel = "it has left"
            self.closed = True  # (its window gone with its message loop, which served the channel)
            self.log("ended")
            return
        self.ended_at = time.monotonic()
        self.ended_reason = why

    def broken(self, why):
        """The channel cannot be used. One that worked is connected again (said once its welcome is read);
        one that never did leaves the stop rules alone."""
        if self.channel is not None:
            self.channel.close()
        self.channel = None
        if self.morvane.done:
            return
        self.pending = 0  # (what Morvane took of them is not known: its welcome says where it stands)
        self.sent.clear()
        if not self.worked:
            self.lose_channel("The channel to Morvane broke (%s) and could not be connected again" %
                              (self.reconnecting or why) if self.reconnecting else
                              "Morvane's channel could not be reached (%s)" % why)
            return
        self.worked = False
        self.reconnecting = why

    def lose_channel(self, why):
        """No channel any more: what Morvane asks stays in its window; a signal stops it at once. An earlier
        run's Morvane, which nobody could reach, is stopped."""
        self.lost_channel = why
        if self.adopted:
            self.say("%s: it is stopped; its settings are not saved." % why)
            self.kill_morvane()
            return
        self.channel = None
        self.queue.clear()
        self.told = None
        self.set_asking(False)
        self.say("%s: %s" % (why, self.left_running()))

    def left_running(self):
        signal_words = ("kill %d" % os.getpid() if self.unreached else
                        "press Ctrl+C%s" % ("" if self.no_ctrl_c_yet else " again"))
        where = "in its window"
        if "--unseen" in self.view:
            where += " on the virtual display %s, which nobody sees but a VNC viewer" % self.view[1]
        return ("Morvane runs on, and what it asks stays %s: answer it there, or %s to stop it at once."
                % (where, signal_words))

    # ---- Morvane's reports

    def on_report(self, report):
        ev = report["ev"]
        self.log("report %d %s" % (report["n"], ev))
        self.count_progress()
        if ev == "welcome":
            self.worked = True
            if self.reconnecting:
                self.say("The channel to Morvane broke (%s): it is connected again." % self.reconnecting)
                self.reconnecting = ""
            self.phase = report.get("phase", self.phase)
            self.signals = int(report.get("signals", 0) or 0)
            self.up = self.up or bool(report.get("up"))
            for verb, args in self.queue:
                self.send(verb, *args)
            self.queue.clear()
            for dialog in report.get("dialogs", [])[:1]:
                self.on_shown(dialog)
            if self.drops:
                self.drops -= 1
                self.broken("dropped by this side, a test's seam")
        elif ev == "up":
            self.up = True
        elif ev == "started":
            self.phase = "idle" if self.phase == "starting" else self.phase
        elif ev == "shown":
            self.on_shown(report.get("dialog") or {})
        elif ev == "gone":
            self.dialogs.pop(report.get("id"), None)
            if self.told == report.get("id"):
                self.told = None
                self.set_asking(False)
            if self.paused and self.told is None:  # (answered: the count starts from the answer)
                self.paused = False
                self.count_progress()
        elif ev == "signal":
            self.on_taken(report)
        elif ev == "cancelled":
            self.say(CANCEL_LINE)
            self.signals = 0
            self.phase = "idle"
            self.told = None
            self.third_until = None if self.pending < 3 else self.third_until
            self.set_asking(False)
            self.count_from = None  # (no close under way: nothing counted)
        elif ev == "leaving":
            self.phase = "leaving"
            self.lost = report.get("lost") or self.lost
        elif ev == "closed":
            self.closed = True
        elif ev == "answer":
            if not report.get("pressed"):
                choices = report.get("choices") or ""
                self.say("Type %s, then Enter." % choice_words(choices, True) if choices else ASKS_NOTHING)
        elif ev == "refused":
            self.say("Morvane refused a line on its channel: %s." % report.get("why", "no reason given"))

    def on_taken(self, report):
        """A signal (or a close) taken, as Morvane's table says."""
        taken = report.get("as")
        self.pending = max(0, self.pending - 1)
        if report.get("up"):
            self.up = True
        starting = bool(report.get("starting"))
        if taken == "first":
            self.signals = 1
            self.phase = "asking" if self.phase in ("idle", "starting") and not starting else self.phase
            if self.sent.get(report.get("took"), ("",))[0] == "signal" and 1 not in self.presaid:
                self.say_taken("first", starting)
            self.presaid.discard(1)
            self.ev.drop_partial_input()
            if report.get("dialog"):
                self.on_shown(report["dialog"], again=True)
        elif taken == "second":
            self.signals = 2
            self.lost = report.get("lost") or []
            self.told = None
            self.set_asking(False)
            if 2 not in self.presaid:
                self.say_taken("second", starting)
            self.presaid.discard(2)
        elif taken == "third":
            self.signals = 3
            self.third_until = None
            lost = loss_list(report.get("lost"))
            if report.get("saved"):
                self.said_saved = True
                self.say("Morvane is stopped at once; its settings were saved already.%s"
                         % (" Not saved: %s." % lost if lost else ""))
            elif starting and not self.up:
                self.say("Morvane is stopped at once: its settings are not saved.")
            else:
                self.say("Morvane is stopped at once. Not saved: its settings%s." % ("; " + lost if lost else ""))
            self.stop_morvane()
        if self.pending + self.signals < 3:
            self.third_until = None

    def say_taken(self, taken, starting):
        """The line of a first or second signal Morvane takes (or, before it listens, will take)."""
        if taken == "first":
            self.say("Closing Morvane as its close box does...")
            if starting and not self.up and not self.said_starting:
                self.said_starting = True
                self.say(STARTING_LINE)
            return
        lost = loss_list(self.lost)
        if starting and not self.up:
            self.say("Closing Morvane without asking once its start is done.")
        elif not lost:
            self.say("Closing Morvane without asking: it has nothing unsaved.")
        else:
            self.say("Closing Morvane without saving. Not saved: %s." % lost)

    def on_shown(self, dialog, again=False):
        """A dialog Morvane shows: told when it is a message box, or a window of a close (Save As)."""
        if not isinstance(dialog.get("id"), int):
            return
        self.dialogs[dialog["id"]] = dialog
        if not (dialog.get("box") or dialog.get("close")):
            return
        if self.told == dialog["id"] and not again:
            return
        line = self.dialog_line(dialog)
        if not line:
            return
        self.say(line)
        self.told = dialog["id"] if self.typed and self.ev.reading else None
        self.ev.lines.clear()  # (typed before it showed)
        self.ev.drop_partial_input()
        if self.signals:  # (a close under way waits for the user's answer: the count is the user's)
            self.set_asking(True)
            self.count_from = None
            self.paused = True
        if self.lose_at_told and self.signals and self.channel is not None:
            self.lose_at_told = False
            self.worked = False
            self.reconnecting = "dropped by this side, a test's seam"
            self.broken("dropped by this side, a test's seam")

    def dialog_line(self, dialog):
        """One line: what Morvane asks or says and how it is answered: in its window, or, on the virtual
        display, typed here or through a VNC viewer; while a close is under way, what closes Morvane without
        saving: Ctrl+C (again) in run.sh's terminal, or, once no terminal reaches it, a kill of the
        supervisor. Empty when its words or choices are empty."""
        box = bool(dialog.get("box"))
        words = str(dialog.get("words") or "")
        choices = str(dialog.get("choices") or "")
        if not box:
            choices = "c" if "c" in choices else ""
        if not words or not choices:
            return ""
        if box:
            line = '%s "%s"' % ("Morvane asks:" if dialog.get("question") else "Morvane says:", words)
        else:
            line = 'Morvane shows its "%s" window.' % words
        watching = not self.signals  # (no close under way: what Ctrl+C does is not the dialog's)
        again = "" if self.no_ctrl_c_yet else " again"
        no_save = "." if watching else "; Ctrl+C%s closes Morvane without saving." % again
        if self.unreached:  # (nothing typed nor pressed in run.sh's terminal reaches it: only a TERM)
            no_save = "; no terminal reaches ./run.sh any more: to close Morvane without saving, kill %d." % os.getpid()
        if "--unseen" not in self.view:
            return line + (" Answer it in Morvane's window (%s)" % choice_words(choices, False) if box else
                           " Finish it in Morvane's window") + no_save
        display = self.view[1]
        if self.typed and self.ev.reading and not self.unreached:
            return line + (" Its window is on the virtual display %s, which nobody sees: type %s and Enter to answer "
                           "here" % (display, choice_words(choices, True))) + (
                "." if watching else ", or press Ctrl+C%s to close Morvane without saving." % again)
        return line + " Its window is on the virtual display %s, which nobody sees but a VNC viewer on %s%s" % (
            display, display, no_save)

    # ---- the user's events

    def take_line(self, line):
        """A line typed here: an answer to the dialog told here, or, while none waits for it, answered at once."""
        if self.told is None or self.channel is None and self.lost_channel:
            self.say(ASKS_NOTHING)
            return
        letter = line.strip()[:1].lower()
        self.send("answer", self.told, letter if letter.isascii() and letter.isalpha() else "?")

    def on_signal(self, letter):
        self.log("signal %d %s" % (self.handled, letter))
        if letter not in CLOSE_SIGNALS:
            # The terminal has gone, or run.sh (killed outright): nothing more is typed or shown there.
            # Morvane closes as its close box does (what it asks stays in its window), and no later signal
            # counts one more for it.
            self.typed = False
            if not self.unreached:
                self.write_unreached()
            self.unreached = True
            self.ev.reading = False
            self.told = None
            if self.lost_channel or self.stopped:
                return
            self.begin_count()
            self.pending += 1
            self.send("close")
            return
        self.say()
        self.no_ctrl_c_yet = False
        if self.stopped or self.stop_unsaid:
            if self.due is not None:
                self.act_now()  # stopped already: a further signal ends it at once
            return
        if self.third_until is not None:
            self.stop_unanswered()  # (the third's answer waited for: the next signal cuts it short)
            return
        if self.closed:
            # Its close has run to its end (its window gone, the settings written) and it is ending: the
            # moments that takes are given; the registry file then says what became of its settings.
            if self.signals + self.pending + 1 >= 3 or self.signals >= 2:
                self.due = (time.monotonic() + self.times.grace, self.stop_ending)
            self.pending += 1
            return
        if self.lost_channel:
            self.say("Morvane is stopped at once. Not saved: its settings, and %s." % UNKNOWN_EDITS)
            self.stop_morvane()
            return
        self.begin_count()
        self.pending += 1
        self.send("signal", letter)
        if self.channel is None and not self.up and self.signals + self.pending <= 2:
            # (Morvane does not listen yet: it is starting, and takes this signal so once it does; said now)
            self.say_taken("first" if self.signals + self.pending == 1 else "second", starting=True)
            self.presaid.add(self.signals + self.pending)
        if self.signals + self.pending >= 3 and self.third_until is None:
            self.third_until = time.monotonic() + self.times.stopping

    def begin(self):
        """A close begun for the user without a signal (an earlier run's Morvane adopted): as the close box."""
        self.begin_count()
        self.pending += 1
        self.send("close")

    # ---- the count of the time without progress

    def begin_count(self):
        if self.count_limit is None:
            self.count_limit = self.times.step_limit * self.tools.factor()
            # (what it counts, in the run folder: a case of the count reads it)
            with suppress(OSError), open(os.path.join(self.run_dir, COUNT_FILE), "w") as f:
                f.write("%d\n" % self.count_limit)
        if self.count_from is None and not self.paused:
            self.count_from = time.monotonic()

    def count_progress(self):
        """A report of Morvane's: progress. The count starts again (once a close is under way), unless a dialog
        told waits for the user (the user's time until it is answered)."""
        if self.paused and self.told is None:
            self.paused = False
        if self.count_limit is not None and not self.paused and (self.signals or self.pending):
            self.count_from = time.monotonic()

    def waited(self):
        """The seconds the count has run, as a line says them: "N second(s)"."""
        seconds = int(self.count_limit) if self.count_from is None else int(time.monotonic() - self.count_from)
        return "%d second%s" % (seconds, "" if seconds == 1 else "s")

    def check_count(self, now):
        if self.count_from is None or now < self.count_from + self.count_limit or self.stopped:
            return
        if self.phase == "leaving":
            self.say("Morvane has saved its settings but has not ended for %s: it is stopped; its settings are "
                     "saved." % self.waited())
            self.said_saved = True
        else:
            lost = (". Not saved: its settings, and " + UNKNOWN_EDITS) if self.up else "; its settings are not saved"
            self.say("Morvane has neither closed nor asked anything for %s: it is stopped%s." % (self.waited(), lost))
        self.stop_morvane()

    # ---- stopping Morvane

    def stop_unanswered(self):
        """The third signal's answer did not come (Morvane hangs, or is held): stopped, with all it may lose."""
        self.third_until = None
        if not self.up and self.channel is None:
            self.say("Morvane is stopped at once: its settings are not saved.")
        else:
            self.say("Morvane is stopped at once. Not saved: its settings, and %s." % UNKNOWN_EDITS)
        self.stop_morvane()

    def stop_morvane(self):
        self.count_from = None
        self.told = None
        self.set_asking(False)
        self.ev.lines.clear()
        self.kill_morvane()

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

    def log(self, line):
        if self.log_path:
            with suppress(OSError), open(self.log_path, "a") as f:
                f.write(line + "\n")

    # ---- the run folder's notes for a second start

    def write_unreached(self):
        """The supervisor's number, for a second start's refusal to name (whole or not at all)."""
        part = self.unreached_file + ".part"
        with suppress(OSError):
            with open(part, "w") as f:
                f.write("%d\n" % os.getpid())
            os.replace(part, self.unreached_file)

    def set_asking(self, asking):
        """Whether a dialog told for a close waits for its answer, as the run folder shows it to a second start
        (which says so as it is refused)."""
        path = os.path.join(self.run_dir, ASKING_FILE)
        with suppress(OSError):
            if asking:
                open(path, "w").close()
            else:
                os.unlink(path)

    # ---- Morvane's error output

    def take_errors(self, final=False):
        """Shows what Morvane wrote on its error output, a line at a time, but for Wine's line on a crash,
        which is kept for the run's last line. `final`: Morvane has ended, all of it is taken."""
        for line in self.errors.take(final):
            crash = wine_crash(line.decode("utf-8", "replace").rstrip("\r"))
            if crash is None:
                self.show_errors(line + b"\n")
            elif self.crash is None:
                self.crash = crash

    # ---- Morvane has ended

    def end_cut(self, index):
        """Whether the signal at `index` of the history, come once Morvane has ended, ends the command
        under way: the third close signal does, counting those of the close, and every one after it."""
        if self.ev.signals[index] not in CLOSE_SIGNALS:
            return False
        before = sum(1 for letter in self.ev.signals[self.end_from:index] if letter in CLOSE_SIGNALS)
        if min(self.signals + self.pending, 3) + before >= 2:
            self.cut_short = True
            return True
        return False

    def end_of_morvane(self):
        """Morvane has ended: its last reports, then the Wine server ends, which writes the settings to disk.
        True when they reached it (its save's mark is in the file the server wrote)."""
        self.end_from = self.handled
        self.handled = len(self.ev.signals)
        self.take_errors(final=True)
        self.take_reports()
        if self.channel is not None:
            self.channel.close()
            self.channel = None
        self.set_asking(False)
        self.due = None
        self.ev.reading = False
        self.told = None
        end_server(self.ev, self.tools, self.times.server_end, self.end_cut, self.times.grace)
        registry = read_text(os.path.join(self.prefix, "user.reg"))
        self.save_on_disk = bool(self.save_mark) and ('"saved"="%s"' % self.save_mark) in registry
        if self.save_on_disk:
            self.written = True
        else:
            # Without its save's mark the file may not have been written at all (a full disk): a mark of the
            # run's own, written now that Morvane has ended, tells; it stands for the save of a Morvane
            # started without a save mark (an earlier version's run, found running). (A crashed Morvane
            # saved nothing at its end: only the mark of its own save can say that its settings are on disk.)
            mark = "%d.%s" % (os.getpid(), os.urandom(8).hex())
            marked = self.crash is None and run_quietly(self.ev, self.tools, self.tools.mark_argv(mark),
                                                        self.times.server_end, self.end_cut, self.times.grace) == 0
            if marked:
                end_server(self.ev, self.tools, self.times.server_end, self.end_cut, self.times.grace)
            self.written = marked and ('"closed"="%s"' % mark) in read_text(os.path.join(self.prefix, "user.reg"))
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
        if self.pending and self.signals + self.pending == 2 and self.phase != "leaving" and not self.closed:
            # (its second signal sent, not answered: what a close without asking would have lost is not known)
            self.say("Morvane has ended before it answered the close without asking. May not be saved: any edits "
                     "of its bank or its sound that it had not saved.")
        if status == 0 and on_disk:
            if self.signals or self.pending or self.unreached:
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
        """Nothing of the close is left behind; a Morvane still running is stopped (TERM, then KILL)."""
        self.errors.close()
        if self.channel is not None:
            self.channel.close()
            self.channel = None
        if not self.morvane.done:
            self.ev.stop_process(self.morvane, self.times.grace)
