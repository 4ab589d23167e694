#!/usr/bin/env python3
"""run.sh's close over Morvane's channel (scripts/runsup/close.py) without Wine, a table of cases.

A stand-in Morvane: its process (a shell that ends with 0 at TERM, as a close ends it, and with 3 at USR1),
and its channel, a thread of the test's own that listens as Morvane does (its port file, the run's key, a
welcome), and answers each event by a small model of Morvane's close table: a close begins and asks its
questions (the case's), a close without asking reports what it loses, a third signal what stopping loses; a
Cancel typed or clicked ends the close; the close leaves by saving (its mark into the registry file) and
ending. The driver sends signals on run.sh's channel, types into the input, and acts as Morvane's user and
its world: a click in the window, a box shown, Morvane held (it takes no event until let go), its channel
dropped. Each case checks the lines said, the events the stand-in took, the signals its process got and the
status. Its waits are multiplied by the machine's time factor as the suite starts (F); each case is bounded
by twice the driver's wait. Beside the table: the channel's client itself (runsup.channel): the hello with
the key, reports in order, refusals; and the line reader the close reads Morvane's errors with.

  closeProtocol_test.py [RESULTS]   Google Test style results go to RESULTS when named
"""
import json
import os
import re
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts"))
from runsup import channel  # noqa: E402
from runsup.close import Close, CloseTimes, CloseTools  # noqa: E402
from runsup.events import Child, Events  # noqa: E402
from runsup.lineReader import LineReader  # noqa: E402
from unittestResults import run_suite, time_factor  # noqa: E402

F = time_factor()
GRACE = 1.0 * F
TIMES = CloseTimes(step_limit=3 * F, grace=GRACE, stopping=2 * F, channel_end=1 * F, server_end=30 * F)
LIMIT = 20 * F   # how long a case's driver waits for anything (a hang guard)
SETTLE = 0.05 * F  # for what the driver waited for to take its effect
SAVE_MARK = "save-mark-of-this-run"
MORVANE_SH = 'trap "exit 0" TERM; trap "exit 3" USR1; echo >"$READY"; while :; do sleep 0.05; done'
# ...or one that lingers after TERM (its close hangs at its end)
MORVANE_LINGERS = 'trap "" TERM; trap "exit 3" USR1; echo >"$READY"; while :; do sleep 0.05; done'
WRITES = 'printf \'"closed"="%s"\\n\' "$1" >>"$2"'
QUICK = "exit 0"

STORE = {"box": True, "question": True, "words": "Store the edits?", "choices": "ync", "close": True}
SAVE = {"box": True, "question": True, "words": "Save changes to test?", "choices": "ync", "close": True}
SAVE_AS = {"box": False, "question": False, "words": "Save As", "choices": "c", "close": True}
MEMORY = {"box": True, "question": False, "words": "Memory error!", "choices": "o", "close": False}

CLOSING = ["", "Closing Morvane as its close box does..."]
CLOSED = "Morvane has closed; its settings are saved."
IN_WINDOW = "Morvane was closed in its window; its settings are saved."
CANCEL = "The close was answered Cancel: Morvane keeps running. Ctrl+C asks again to close it."
ASKS_NOTHING = "Morvane asks nothing at the moment."
EDITS = "the edits of its sound that were not stored into its preset"
UNASKED_EDITS = "Closing Morvane without saving. Not saved: %s." % EDITS
NOTHING_UNSAVED = "Closing Morvane without asking: it has nothing unsaved."
ALL_LOST = ("Morvane is stopped at once. Not saved: its settings, and any edits of its bank or its sound that it "
            "had not saved.")
SEEN = " Its window is on the virtual display :9, which nobody sees: type y (Yes), n (No) or c (Cancel) and Enter "
TYPED_Q = 'Morvane asks: "Store the edits?"' + SEEN + "to answer here, or press Ctrl+C again to close Morvane without saving."
TYPED_Q_NO_CTRL_C_YET = TYPED_Q.replace("Ctrl+C again", "Ctrl+C")
WATCHED_Q = 'Morvane asks: "Store the edits?"' + SEEN + "to answer here."
SAVE_Q = 'Morvane asks: "Save changes to test?"' + SEEN + "to answer here, or press Ctrl+C again to close Morvane without saving."
WINDOW_Q = ('Morvane asks: "Store the edits?" Answer it in Morvane\'s window (Yes, No or Cancel); Ctrl+C again closes '
            'Morvane without saving.')
BOX_LINE = ('Morvane says: "Memory error!" Its window is on the virtual display :9, which nobody sees: type o (OK) and '
            'Enter to answer here.')
BOX_AT_CTRL_C = BOX_LINE[:-1] + ", or press Ctrl+C again to close Morvane without saving."
RECONNECTED = "The channel to Morvane broke (its channel was closed): it is connected again."
NOT_AGAIN = ("The channel to Morvane broke (its channel was closed) and could not be connected again: Morvane runs on, "
             "and what it asks stays in its window on the virtual display :9, which nobody sees but a VNC viewer: "
             "answer it there, or press Ctrl+C again to stop it at once.")
REFUSED = "Morvane refused a line on its channel: a connection from 127.0.0.1:4711 said a wrong key."
STARTING = "Morvane is still starting: it closes as its close box does once its start is done."
SAVE_AS_LINE = ('Morvane shows its "Save As" window. Its window is on the virtual display :9, which nobody sees: '
                'type c (Cancel) and Enter to answer here, or press Ctrl+C again to close Morvane without saving.')
VIEW = ("--unseen", ":9", "--typed")


class StandInMorvane:
    """The stand-in's channel: listens as Morvane does and answers by the close's table (a model of it)."""

    def __init__(self, world, row):
        self.world = world
        self.asks = [dict(d) for d in row.get("asks", [])]  # the questions its close asks, in turn
        self.lost = list(row.get("lost", []))       # what a close without asking loses
        self.phase = "starting" if row.get("starting") else "idle"
        self.up = not row.get("starting")
        self.signals = 0
        self.leaving_lost = []
        self.begun_at_start = 0
        self.shown = []     # the dialogs shown (ids), the one taking input last
        self.dialogs = {}
        self.next_id = 1
        self.taken = []     # the events taken: (verb, args...)
        self.held = False
        self.conn = None
        self.seq = 0
        self.reports = 0
        self.lock = threading.RLock()
        self.listener = socket.socket()
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(4)
        self.port_line = "port %d pid 42" % self.listener.getsockname()[1]
        if not row.get("listens_late"):
            world.port_file_holds(self.port_line)
        self.thread = threading.Thread(target=self.serve, daemon=True)
        self.thread.start()

    def report(self, ev, **fields):
        with self.lock:
            if self.conn is None:
                return
            self.reports += 1
            line = json.dumps(dict(n=self.reports, took=self.seq, ev=ev, **fields)) + "\n"
            try:
                self.conn.sendall(line.encode())
            except OSError:
                self.conn = None

    def serve(self):
        while True:
            try:
                conn, _ = self.listener.accept()
            except OSError:
                return
            reader = conn.makefile("rb")
            hello = reader.readline().decode().split()
            if hello != ["hello", self.world.key]:
                conn.sendall(b'{"n":1,"took":0,"ev":"refused","why":"a wrong key"}\n')
                conn.close()
                continue
            with self.lock:
                self.conn, self.seq, self.reports = conn, 0, 0
                self.report("welcome", pid=42, phase=self.phase, signals=self.signals, up=self.up,
                            dialogs=[self.dialogs[i] for i in reversed(self.shown)])
            for line in reader:
                while self.held:
                    time.sleep(0.01)
                words = line.decode().split()
                with self.lock:
                    if conn is not self.conn or not words:
                        break
                    self.seq = int(words[0])
                    self.taken.append(tuple(words[1:]))
                    self.take(words[1], words[2:])
            with self.lock:
                if self.conn is conn:
                    self.conn = None

    # ---- the model of the close's table

    def take(self, verb, args):
        if verb in ("signal", "close"):
            self.on_signal(verb, args[0] if args else "")
        elif verb == "answer":
            self.press(int(args[0]), args[1], typed=True)

    def on_signal(self, verb, letter):
        quiet = verb == "close"
        if self.phase in ("starting", "idle") or (self.phase == "asking" and self.signals == 0):
            if quiet and self.signals:
                self.report("signal", **{"as": "none"})
                return
            self.signals += 1
            if self.phase == "starting" and self.signals > 1:
                self.on_count(starting=True)
                return
            top = self.dialogs[self.shown[-1]] if self.shown else None
            self.report("signal", signals=self.signals, starting=self.phase == "starting", up=self.up, dialog=top,
                        **{"as": "first"})
            if self.phase == "idle":
                self.begin()
            return
        if quiet:
            self.report("signal", **{"as": "none"})
            return
        self.signals += 1
        self.on_count()

    def on_count(self, starting=False):
        if self.signals == 2 and self.phase != "leaving":
            self.report("signal", signals=2, starting=starting, up=self.up, lost=[] if starting else self.lost,
                        **{"as": "second"})
            if not starting:
                for dialog in list(self.shown):
                    self.gone(dialog)
                self.leave(self.lost)
        elif self.signals == 2:
            self.report("signal", signals=2, up=self.up, lost=self.leaving_lost, **{"as": "second"})
        else:
            self.report("signal", signals=self.signals, starting=starting, up=self.up, lost=self.leaving_lost or (
                [] if starting else self.lost), saved=self.phase == "leaving", **{"as": "third"})

    def begin(self):
        self.phase = "asking"
        self.ask_next()

    def ask_next(self):
        if self.asks:
            self.show(self.asks.pop(0))
        else:
            self.leave([])

    def show(self, dialog):
        dialog["id"] = self.next_id
        self.next_id += 1
        self.dialogs[dialog["id"]] = dialog
        self.shown.append(dialog["id"])
        self.report("shown", dialog=dialog)

    def gone(self, dialog_id):
        self.shown.remove(dialog_id)
        self.report("gone", id=dialog_id)

    def press(self, dialog_id, letter, typed=False):
        dialog = self.dialogs.get(dialog_id)
        if dialog_id not in self.shown or letter not in dialog["choices"]:
            if typed:
                self.report("answer", id=dialog_id, pressed=False,
                            choices=dialog["choices"] if dialog_id in self.shown else "")
            return
        if typed:
            self.report("answer", id=dialog_id, pressed=True, choices=dialog["choices"])
        self.gone(dialog_id)
        if not dialog["close"]:
            if self.phase == "starting":
                self.started()
            return
        if letter == "c":
            self.phase, self.signals = "idle", 0
            self.report("cancelled", cancels=1)
        else:
            self.ask_next()

    def started(self):
        self.phase = "idle"
        self.up = True
        self.report("started")
        if self.signals == 1:
            self.begin()
        elif self.signals == 2:
            self.leave([])

    def leave(self, lost):
        self.phase = "leaving"
        self.leaving_lost = lost
        with open(self.world.registry, "a") as f:
            f.write('"saved"="%s"\n' % SAVE_MARK)
        self.report("leaving", lost=lost)
        lingers = self.world.row.get("lingers")
        if lingers != True:  # noqa: E712 (True: it lingers before its window goes; "closed": after)
            self.report("closed")
        if not lingers:
            self.world.morvane.process.send_signal(signal.SIGTERM)

    def drop(self):
        with self.lock:
            if self.conn is not None:
                self.conn.shutdown(socket.SHUT_RDWR)
                self.conn = None

    def stop_listening(self):
        self.listener.close()


class Recorded(Child):
    """A child whose signals are noted: (who, signal)."""

    def __init__(self, who, notes, argv, **popen):
        super().__init__(argv, **popen)
        self.who = who
        self.notes = notes

    def signal_group(self, sig):
        if not self.done:
            self.notes.append((self.who, signal.Signals(sig).name[3:]))
        super().signal_group(sig)


class StandIns(CloseTools):
    def __init__(self, world):
        super().__init__(world.folder, world.key)
        self.world = world

    def factor(self):
        return 1

    def command(self, argv):
        return Recorded(argv[1], self.world.notes, argv[2:], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                        stderr=subprocess.DEVNULL)

    def mark_argv(self, mark):
        return ["-", "mark", "sh", "-c", WRITES, "mark", mark, self.world.registry]

    def server_end_argvs(self):
        return [["-", "server", "sh", "-c", QUICK], ["-", "server", "sh", "-c", QUICK]]


class World:
    """One case's run: its folders, its stand-in Morvane, run.sh's channel and input, what was said."""

    def __init__(self, folder, row):
        self.folder = folder
        self.row = row
        self.prefix = os.path.join(folder, "prefix")
        os.makedirs(self.prefix, exist_ok=True)
        self.registry = os.path.join(self.prefix, "user.reg")
        open(self.registry, "w").close()
        self.key = channel.make_key(folder)
        self.lines = []
        self.notes = []
        self.history = ""
        self.fault = None
        self.closed = False
        self.channel_r, self.channel_w = os.pipe()
        self.input_r, self.input_w = os.pipe()
        ready = os.path.join(folder, "ready")
        self.morvane = Recorded("morvane", self.notes, ["sh", "-c", MORVANE_LINGERS if row.get("lingers") else MORVANE_SH],
                                stdin=subprocess.DEVNULL, env=dict(os.environ, READY=ready))
        end = time.monotonic() + LIMIT
        while not os.path.exists(ready) and time.monotonic() < end:
            time.sleep(0.01)
        self.stand_in = None if row.get("no_channel") else StandInMorvane(self, row)

    def port_file_holds(self, text):
        with open(os.path.join(self.folder, channel.PORT_FILE), "w") as f:
            f.write(text + "\n")

    def say(self, line="", err=False):
        self.lines.append(line)

    def until(self, what, test):
        end = time.monotonic() + LIMIT
        while not test():
            if time.monotonic() > end:
                raise AssertionError("the driver waited in vain for " + what)
            time.sleep(0.01)
        time.sleep(SETTLE)

    def drive(self, acts):
        try:
            for act in acts:
                verb, _, rest = act.partition(" ")
                if verb in ("I", "T", "H"):
                    self.history += verb
                    os.write(self.channel_w, (self.history + "\n").encode())
                elif verb == "gone":  # run.sh killed outright: its end of the channel closes
                    os.close(self.channel_w)
                    self.channel_w = None
                elif verb == "said":
                    self.until(act, lambda: rest in self.lines)
                elif verb == "lines":  # the close has said N lines (what the signals sent so far say at once)
                    self.until(act, lambda: len(self.lines) >= int(rest))
                elif verb == "took":  # the stand-in has taken N events
                    self.until(act, lambda: len(self.stand_in.taken) >= int(rest))
                elif verb == "type":
                    os.write(self.input_w, (rest + "\n").encode())
                    time.sleep(2 * SETTLE)
                elif verb == "click":  # the user clicks a button of the dialog taking input in Morvane's window
                    with self.stand_in.lock:
                        self.stand_in.press(self.stand_in.shown[-1], rest)
                elif verb == "show":  # a message box of Morvane's own (not a close's)
                    with self.stand_in.lock:
                        self.stand_in.show(dict(MEMORY))
                elif verb == "exit":  # File > Exit: a close begun in the window
                    with self.stand_in.lock:
                        self.stand_in.begin()
                elif verb == "listen":  # it says where it listens (its port file)
                    self.port_file_holds(self.stand_in.port_line)
                elif verb == "started":
                    with self.stand_in.lock:
                        self.stand_in.started()
                elif verb == "hold":
                    self.stand_in.held = True
                elif verb == "go":
                    self.stand_in.held = False
                elif verb == "connected":  # the close has had the stand-in's welcome
                    self.until(act, lambda: self.stand_in.conn is not None and self.stand_in.reports >= 1)
                elif verb == "drop":
                    self.stand_in.drop()
                elif verb == "stranger":  # a connection not of the run's: Morvane says so on the run's channel
                    self.stand_in.report("refused", why="a connection from 127.0.0.1:4711 said a wrong key")
                elif verb == "deaf":  # it listens no more: a connection again is refused
                    self.stand_in.stop_listening()
                elif verb == "wait":
                    time.sleep(float(rest) * F)
                elif verb == "end":
                    os.kill(self.morvane.pid, signal.SIGUSR1)
                else:
                    raise AssertionError("no such act: " + act)
            self.until("the close to end", lambda: self.closed)
        except Exception as error:  # noted for the case's verdict; Morvane ends so that the close does
            self.fault = error
            self.morvane.signal_group(signal.SIGKILL)

    def close_all(self):
        for fd in (self.channel_w, self.input_r, self.input_w):
            if fd is not None:
                os.close(fd)


def case(name, acts, lines, taken=None, kills=(), status=0, view=VIEW, **more):
    """A row: the driver's acts, the lines wanted, the events the stand-in takes (None: not checked), the
    signals sent to Morvane's process, the status; `more`: asks (its close's questions), lost (what a close
    without asking loses), starting (it starts until the act "started"), lingers (its process does not end
    at its close, nor at TERM), close (the Close's further arguments), adopted (an earlier run's Morvane: the
    close begins at once)."""
    return dict(name=name, acts=acts, lines=lines, taken=taken, kills=list(kills), status=status, view=view, **more)


ASK = dict(asks=[STORE], lost=["edits"])
CASES = [
    # ---- each report of Morvane's said, in order
    case("AFirstSignalClosesAsTheCloseBoxDoes", ["I"], CLOSING + [CLOSED], [("signal", "I")]),
    case("AQuestionIsToldAndATypedAnswerPressesIt", ["I", "said " + TYPED_Q, "type y"],
         CLOSING + [TYPED_Q, CLOSED], [("signal", "I"), ("answer", "1", "y")], **ASK),
    case("ASecondSignalSaysWhatIsLost", ["I", "said " + TYPED_Q, "I"], CLOSING + [TYPED_Q, "", UNASKED_EDITS, CLOSED],
         [("signal", "I"), ("signal", "I")], **ASK),
    case("ATermCountsAsACtrlC", ["T", "said " + TYPED_Q, "T"], CLOSING + [TYPED_Q, "", UNASKED_EDITS, CLOSED],
         [("signal", "T"), ("signal", "T")], **ASK),
    case("AThirdSignalStopsItAndSaysWhatIsLost", ["I", "said " + TYPED_Q, "hold", "I", "I", "lines 5", "go"],
         CLOSING + [TYPED_Q, "", "", UNASKED_EDITS,
                    "Morvane is stopped at once; its settings were saved already. Not saved: %s." % EDITS],
         kills=[("morvane", "TERM")], status=1, lingers=True, **ASK),
    case("CancelTypedIsSaidAndTheNextSignalAsksAgain",
         ["I", "said " + TYPED_Q, "type c", "said " + CANCEL, "I", "said " + TYPED_Q.replace("Store", "Store"), "type n"],
         CLOSING + [TYPED_Q, CANCEL] + CLOSING + [TYPED_Q, CLOSED], asks=[STORE, STORE]),
    # (a Cancel, then two quick signals: Morvane takes them after the Cancel; the supervisor's own count must
    # not stop it meanwhile)
    case("CancelThenTwoQuickSignalsCloseWithoutSaving",
         ["I", "said " + TYPED_Q, "hold", "type c", "I", "I", "lines 5", "go"],
         CLOSING + [TYPED_Q, "", "", CANCEL] + CLOSING[1:] + [TYPED_Q, UNASKED_EDITS, CLOSED],
         [("signal", "I"), ("answer", "1", "c"), ("signal", "I"), ("signal", "I")], asks=[STORE, STORE], lost=["edits"]),
    case("ACancelClickedInTheWindowIsSaid", ["exit", "said " + WATCHED_Q, "click c", "said " + CANCEL, "I",
                                            "said " + TYPED_Q, "click n"],
         [WATCHED_Q, CANCEL] + CLOSING + [TYPED_Q, CLOSED], asks=[STORE, STORE]),
    case("ACloseBegunInTheWindowEndsThereWithoutSignal", ["exit", "said " + WATCHED_Q, "click y"],
         [WATCHED_Q, IN_WINDOW], asks=[STORE]),
    case("ACtrlCToACloseBegunInTheWindowTellsItsQuestionAgain", ["exit", "said " + WATCHED_Q, "I", "said " + TYPED_Q,
                                                               "click n"],
         [WATCHED_Q] + CLOSING + [TYPED_Q, CLOSED], asks=[STORE]),
    case("TheNextQuestionAndTheSaveAsWindowAreTold",
         ["I", "said " + TYPED_Q, "type y", "said " + SAVE_Q, "type y", "said " + SAVE_AS_LINE, "type c",
          "said " + CANCEL, "I"],
         CLOSING + [TYPED_Q, SAVE_Q, SAVE_AS_LINE, CANCEL] + CLOSING + [CLOSED], asks=[STORE, SAVE, SAVE_AS]),
    # ---- typed lines
    case("ALineTypedWhileNothingIsAskedIsAnsweredAtOnce", ["type n", "said " + ASKS_NOTHING, "I"],
         [ASKS_NOTHING] + CLOSING + [CLOSED], [("signal", "I")]),
    case("AWrongLetterIsAnsweredWithTheChoices", ["I", "said " + TYPED_Q, "type x", "said Type y (Yes), n (No) or c "
                                                "(Cancel), then Enter.", "type y"],
         CLOSING + [TYPED_Q, "Type y (Yes), n (No) or c (Cancel), then Enter.", CLOSED], **ASK),
    case("ALineTypedForAQuestionAnsweredInTheWindowAsksNothing",
         ["I", "said " + TYPED_Q, "hold", "type y", "click n", "said " + SAVE_Q, "go", "said " + ASKS_NOTHING,
          "type n"],
         CLOSING + [TYPED_Q, SAVE_Q, ASKS_NOTHING, CLOSED], asks=[STORE, SAVE]),
    case("OnADisplayOfItsOwnTypedLinesAreAnsweredToo", ["I", "said " + WINDOW_Q, "type n"],
         CLOSING + [WINDOW_Q, CLOSED], [("signal", "I"), ("answer", "1", "n")], view=("--typed",), **ASK),
    # ---- message boxes, the start
    case("ABoxIsToldAndATypedOkAnswersIt", ["show", "said " + BOX_LINE, "type o", "I"],
         [BOX_LINE] + CLOSING + [CLOSED], [("answer", "1", "o"), ("signal", "I")]),
    case("ACtrlCDuringTheStartWaitsForIt", ["I", "said " + STARTING, "started"],
         CLOSING + [STARTING, CLOSED], [("signal", "I")], starting=True),
    case("TwoCtrlCBeforeItListensAreSaidAtOnce", ["I", "said " + STARTING, "I",
                                                  "said Closing Morvane without asking once its start is done.",
                                                  "listen", "started"],
         CLOSING + [STARTING, "", "Closing Morvane without asking once its start is done.", CLOSED],
         [("signal", "I"), ("signal", "I")], starting=True, listens_late=True),
    case("ACtrlCWhileABoxHoldsTheStartTellsItAgain", ["show", "said " + BOX_LINE, "I", "said " + BOX_AT_CTRL_C, "type o"],
         [BOX_LINE] + CLOSING + [STARTING, BOX_AT_CTRL_C, CLOSED], starting=True),
    # ---- the terminal closed, run.sh killed, an earlier run's Morvane
    case("AClosedTerminalClosesAsTheCloseBoxDoes", ["H"], [CLOSED],
         [("close",)]),
    case("RunShKilledWhileItAsksLeavesTheQuestionInItsWindow",
         ["I", "said " + TYPED_Q, "gone", "took 2", "click y"], CLOSING + [TYPED_Q, CLOSED],
         [("signal", "I"), ("close",)], **ASK),
    case("AnEarlierRunsMorvaneIsAskedWithCtrlCNotAgain", ["said " + TYPED_Q_NO_CTRL_C_YET, "type n"],
         [TYPED_Q_NO_CTRL_C_YET, "The earlier run's Morvane has closed; its settings are saved."], [("close",), ("answer", "1", "n")],
         adopted=True, close=dict(no_ctrl_c_yet=True, adopted=True, save_mark=SAVE_MARK), **ASK),
    # ---- the stop rules
    case("AThirdSignalUnansweredStopsItWithAllItMayLose", ["I", "said " + TYPED_Q, "hold", "I", "I"],
         CLOSING + [TYPED_Q, "", "", ALL_LOST], kills=[("morvane", "TERM")], status=1, **ASK),
    case("TheThirdSignalsWaitIsCutByTheNext", ["I", "said " + TYPED_Q, "hold", "I", "I", "wait 0.3", "I"],
         CLOSING + [TYPED_Q, "", "", "", ALL_LOST], kills=[("morvane", "TERM")], status=1, **ASK),
    case("AHeldMorvaneIsStoppedOnceTheCountRunsOut", ["hold", "I"],
         CLOSING[:1] + ["Morvane has neither closed nor asked anything for %d seconds: it is stopped. Not saved: its "
                        "settings, and any edits of its bank or its sound that it had not saved." % int(3 * F)],
         kills=[("morvane", "TERM")], status=1),
    case("ASignalAfterTheCloseEndedGivesItTheGrace", ["I", "said " + TYPED_Q, "I", "said " + UNASKED_EDITS, "I"],
         CLOSING + [TYPED_Q, "", UNASKED_EDITS, "", CLOSED], lingers="closed", **ASK),
    # ---- the channel
    case("ABrokenChannelIsConnectedAgain", ["connected", "drop", "said " + RECONNECTED, "I"], [RECONNECTED] + CLOSING + [CLOSED],
         [("signal", "I")]),
    case("AChannelThatCannotBeConnectedAgainLeavesTheStopRules",
         ["I", "said " + TYPED_Q, "deaf", "drop", "said " + NOT_AGAIN, "I"],
         CLOSING + [TYPED_Q, NOT_AGAIN, "", ALL_LOST],
         kills=[("morvane", "TERM")], status=1, **ASK),
    case("AConnectionNotTheRunsIsSaid", ["connected", "stranger", "said " + REFUSED, "I"],
         [REFUSED] + CLOSING + [CLOSED], [("signal", "I")]),
    case("AMorvaneThatCouldNotListenIsSaidAndLeftToTheStopRules", ["wait 0.3", "I"],
         ["Morvane could not open its channel (no socket): Morvane runs on, and what it asks stays in its window on "
          "the virtual display :9, which nobody sees but a VNC viewer: answer it there, or press Ctrl+C again to "
          "stop it at once.", "", ALL_LOST], kills=[("morvane", "TERM")], status=1, no_channel="error no socket"),
]


class CloseProtocol(unittest.TestCase):
    def check_case(self, row):
        with tempfile.TemporaryDirectory(prefix="close-protocol-%s-" % row["name"]) as folder:
            world = World(folder, row)
            if row.get("no_channel"):
                world.port_file_holds(row["no_channel"])
            events = Events(world.channel_r, input_fd=world.input_r)
            close = Close(events, StandIns(world), world.morvane, row["view"], world.prefix, folder, TIMES,
                          world.say, **dict(dict(save_mark=SAVE_MARK), **row.get("close", {})))
            if row.get("adopted"):
                close.begin()
            driver = threading.Thread(target=world.drive, args=(row["acts"],))
            driver.start()
            try:
                on_disk = close.run()
                status = close.leftover_outcome(on_disk) if row.get("adopted") else close.outcome(on_disk)
            finally:
                world.closed = True
                close.finish()
                driver.join(LIMIT)
                world.close_all()
            if world.fault:
                raise world.fault
            self.assertEqual(world.lines, row["lines"], "the lines said")
            if row["taken"] is not None:
                self.assertEqual(world.stand_in.taken, row["taken"], "the events Morvane took")
            self.assertEqual(world.notes[:len(row["kills"])], row["kills"], "the signals sent to Morvane")
            if not row.get("adopted"):
                self.assertEqual(status, row["status"], "the status")


class ChannelClient(unittest.TestCase):
    """runsup.channel against a listener of the test's own: the hello carries the key, events are numbered in
    order, reports are taken in order, and a report out of order or malformed breaks the channel."""

    def serve(self, answer):
        listener = socket.socket()
        listener.bind(("127.0.0.1", 0))
        listener.listen(1)
        got = []

        def run():
            conn, _ = listener.accept()
            reader = conn.makefile("rb")
            got.append(reader.readline())
            conn.sendall(answer)
            got.append(reader.readline())
            conn.close()
        thread = threading.Thread(target=run, daemon=True)
        thread.start()
        self.addCleanup(listener.close)
        return listener.getsockname()[1], got, thread

    def take_all(self, client):
        reports = []
        end = time.monotonic() + LIMIT
        while time.monotonic() < end:
            try:
                reports += client.take()
            except channel.ChannelBroken:
                return reports, True
            time.sleep(0.01)
        return reports, False

    def test_HelloEventsAndReportsInOrder(self):
        port, got, thread = self.serve(b'{"n":1,"took":0,"ev":"welcome"}\n{"n":2,"took":1,"ev":"signal","as":"first"}\n')
        client = channel.Channel(port, "k" * 32).connect()
        self.assertEqual(client.send("signal", "I"), 1)
        reports, broke = self.take_all(client)
        thread.join(LIMIT)
        self.assertEqual(got, [b"hello " + b"k" * 32 + b"\n", b"1 signal I\n"])
        self.assertEqual([r["ev"] for r in reports], ["welcome", "signal"])
        self.assertEqual(client.taken, 1)
        self.assertTrue(broke, "the listener's close was not taken as the channel's end")

    def test_AReportOutOfOrderOrMalformedBreaksTheChannel(self):
        for answer in (b'{"n":2,"took":0,"ev":"welcome"}\n', b'not json\n', b'{"n":1,"took":"x","ev":"a"}\n'):
            with self.subTest(answer=answer):
                port, _, thread = self.serve(answer)
                client = channel.Channel(port, "k" * 32).connect()
                with self.assertRaises(channel.ChannelBroken):
                    for _ in range(int(LIMIT / 0.01)):
                        client.take()
                        time.sleep(0.01)
                thread.join(LIMIT)

    def test_ThePortFileAndTheKey(self):
        with tempfile.TemporaryDirectory(prefix="close-protocol-") as folder:
            self.assertIsNone(channel.read_port(folder))
            key = channel.make_key(folder)
            self.assertEqual(channel.read_key(folder), key)
            self.assertEqual(os.stat(os.path.join(folder, channel.KEY_FILE)).st_mode & 0o777, 0o600)
            for text, wanted in (("port 4242 pid 7", (4242, 7)), ("error no socket", ("error", "no socket")),
                                 ("port 0 pid 7", ("error", "it named no port: port 0 pid 7")),
                                 ("junk", ("error", "its channel file says: junk"))):
                with open(os.path.join(folder, channel.PORT_FILE), "w") as f:
                    f.write(text + "\n")
                self.assertEqual(channel.read_port(folder), wanted, text)
            env = channel.launch_env(folder, key)
            self.assertEqual(env["MORVANE_CHANNEL_KEY"], key)
            self.assertTrue(re.fullmatch(r"Z:\\.*\\channel", env["MORVANE_CHANNEL"]), env["MORVANE_CHANNEL"])


class LineReading(unittest.TestCase):
    """runsup.lineReader.LineReader, as the close reads Morvane's errors: a last part without a line end is a
    line once the pipe ends, and the final read takes all the pipe holds, however many reads that is."""

    def pipe_holding(self, data, room=1 << 20):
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
        for _ in range(10):
            lines += reader.take()
        self.assertEqual(lines, [b"first", b"last words"])
        self.assertIsNone(reader.pipe, "the pipe was left open")

    def test_TheFinalReadTakesAllThePipeHolds(self):
        wanted = [b"line %06d" % n for n in range(20000)]
        reader = self.pipe_holding(b"\n".join(wanted))
        lines = reader.take(final=True)
        self.assertTrue(lines == wanted, "%d lines of %d taken, the last %r" % (len(lines), len(wanted), lines[-1:]))
        self.assertIsNone(reader.pipe, "the pipe was left open")


def add_case(row):
    setattr(CloseProtocol, "test_" + row["name"], lambda self: self.check_case(row))


for row_ in CASES:
    add_case(row_)


if __name__ == "__main__":
    # (a case that hangs is failed at twice the driver's bound, and the suite goes on)
    run_suite(unittest.defaultTestLoader.loadTestsFromModule(sys.modules[__name__]), "CloseProtocol",
              case_limit=2 * LIMIT / F)
