#!/usr/bin/env python3
"""run.sh's start (scripts/runsup/start.py) where it needs no Wine, its order and its folder:
- after a fault of the supervisor itself, a Wine folder without its ready mark is removed (whoever made
  it), one marked ready is kept, and one line says what happened;
- a signal stops a command of the start with TERM first; signals that come together stop it at once
  (TERM, then KILL at the next, however long the grace);
- a child's end wakes the event core's wait at once, even when it came just before the wait began;
- a second start of a run's folder is refused at once, saying what holds it (a run.sh, or a killed
  run.sh's supervisor, with its Morvane running or not);
- an earlier run's virtual display is ended only when it is the process run.state recorded (its number
  and start time);
- run.sh killed outright is a closed terminal, named as what it is;
- an earlier run's Morvane is closed with words that fit a close no Ctrl+C started, its Wine server is
  said ended, and it is stopped even when it leads no process group;
- an earlier run's Wine server is said ended only when the folder's server ran;
- a fault of the supervisor, wherever it comes, is one line and status 1;
- the time factor is worked out in the supervisor itself, as each wait begins: a machine too busy to
  start a program gives its waits their factor all the same (MORVANE_TIMEOUT_SCALE its floor, one set
  after the import taken);
- the run's virtual display takes every connection as its clients come and go (it never resets);
- a display that cannot be opened, the reason for the build that starts, a stop during python3's
  installation and a killed supervisor are said as they are (run.sh itself run, beside stand-ins);
- a stop during python3's installation waits for dpkg's steps, each of apt-get's dpkg runs (the real
  dpkg, a database of the case's own), a second Ctrl+C stops dpkg, and the next start repairs the
  database it left interrupted;
- a later start does only what changed: the 32-bit check's answer is kept until the machine restarts,
  and the virtual display, the Wine server and the folder's services come up beside the build, Wine's
  desktop once those services have started.
The build is runBuild_test.py's, the Wine steps runWine_test.py's; the stand-ins are runStandIns.py's.
Its waits and bounds are multiplied by the machine's time factor as the suite starts (F).

  runStart_test.py [RESULTS]   Google Test style results go to RESULTS when named
"""
import contextlib
import io
import os
import re
import shutil
import select
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest
from unittest import mock

from runStandIns import (AT_ONCE, BOUND, F, SCRIPTS, SOURCE, Held, display_number_claimed,
                         morvane_stand_in, stand_in, until, when)
import run_processes  # (from scripts/ as well)
from runsup import close, display, events, start, steps, timeFactor, wine  # (runStandIns puts scripts/ on the path)
from runsup.options import Options
from unittestResults import run_suite


class FaultOfItsOwn(unittest.TestCase):
    def run_with_fault(self, marked):
        """A start whose 32-bit check fails on a fault of the script, with a Wine folder that an earlier
        start left (marked ready or not): the line said, the status, whether the folder is left."""
        with tempfile.TemporaryDirectory(prefix="run-start-") as run_dir:
            prefix = os.path.join(run_dir, "wineprefix")
            os.makedirs(os.path.join(prefix, "drive_c"))
            if marked:
                open(os.path.join(prefix, start.READY_MARK), "w").close()
            said = io.StringIO()
            with mock.patch.dict(os.environ, {"MORVANE_RUN_DIR": run_dir}), \
                    mock.patch.object(start.Start, "decide_machine", side_effect=KeyError("planted")), \
                    contextlib.redirect_stderr(said), contextlib.redirect_stdout(said):
                status = start.main(Options(run_pid=os.getpid()))
            return said.getvalue(), status, os.path.isdir(prefix)

    def test_AFolderWithoutItsReadyMarkIsRemoved(self):
        said, status, left = self.run_with_fault(marked=False)
        self.assertEqual(said, "run.sh stopped on a fault of its own (KeyError: 'planted'); Morvane was not started.\n")
        self.assertEqual(status, 1)
        self.assertFalse(left, "the Wine folder without its ready mark is left")

    def test_AFolderMarkedReadyIsKept(self):
        said, status, left = self.run_with_fault(marked=True)
        self.assertEqual(status, 1)
        self.assertTrue(left, "the Wine folder marked ready was removed")


class LongGrace(events.Events):
    """The event core with a grace far beyond every bound of a case: a KILL that waits for the grace never
    comes within the case, only one sent at the next signal does. Each process it stops is kept."""

    def __init__(self, *args, **kwargs):
        super().__init__(*args, **kwargs)
        self.stopped = []

    def stop_process(self, process, grace=None, cause=None):
        self.stopped.append(process)
        return super().stop_process(process, 100 * BOUND, cause)


class StoppedStep(unittest.TestCase):
    def stop_step(self, script, history):
        """A command of the start (`script`, told a file to write to and one to make once it runs) stopped
        by run.sh's channel writing `history` once it runs, the grace of its stop far beyond the case's
        bounds: the signals taken, what it wrote, how long the step took, and how it ended (its status; USR1,
        138, when the case's guard ended it after 3 F s)."""
        channel, run_sh = os.pipe()
        try:
            ev = LongGrace(channel)
            run = start.Start(Options(channel=channel, run_pid=os.getpid()), events=ev)
            guard = threading.Timer(3 * F, lambda: [process.signal_group(signal.SIGUSR1) for process in ev.stopped])
            with tempfile.TemporaryDirectory(prefix="run-start-") as folder:
                out, ready = os.path.join(folder, "out"), os.path.join(folder, "ready")
                sender = when("the command to run", lambda: os.path.exists(ready), lambda: os.write(run_sh, history))
                began = time.monotonic()
                guard.start()
                try:
                    with self.assertRaises(start.StartStopped):
                        run.steps.step(["sh", "-c", script, "step", out, ready], quiet=True)
                finally:
                    guard.cancel()
                took = time.monotonic() - began
                sender.join()
                return ev.signals, events.read_text(out), took, [process.status for process in ev.stopped]
        finally:
            os.close(run_sh)

    def test_ASignalStopsTheStepWithTermFirst(self):
        """One signal: the command is told TERM (and, ending at it, ends at once), not KILLed after the
        grace."""
        signals, wrote, took, ended = self.stop_step('trap \'echo TERM >"$1"; exit 0\' TERM; echo >"$2"; '
                                                     'while :; do sleep 0.05; done', b"T\n")
        self.assertEqual(signals, "T")
        self.assertEqual(wrote, "TERM\n", "the command was not told TERM")
        self.assertEqual(ended, [0], "the command did not end at its TERM")
        self.assertLess(took, 3 * F)

    def test_SignalsComeTogetherKillTheStepAtOnce(self):
        """A command of the start that ends only at KILL, and two signals that reach the supervisor together
        (run.sh's channel says "T" and "TI" in one write): the first stops it, the second is the next signal,
        which KILLs it at once, never after the grace (here far beyond the case's bounds)."""
        signals, _, took, ended = self.stop_step('trap "" TERM; echo >"$2"; exec sleep 600', b"T\nTI\n")
        self.assertEqual(ended, [128 + signal.SIGKILL], "not KILLed at the second signal (138: the case's guard "
                         "ended it after %g s)" % (3 * F))
        self.assertLess(took, 3 * F)
        self.assertEqual(signals, "TI")


class EventCore(unittest.TestCase):
    def test_AChildsEndWakesThePollAtOnce(self):
        """A child that ended after its caller last looked, just before poll() began, wakes it at once,
        whether it was watched before it ended, only after, or it ends as poll() itself looks at it (seen
        running, then ended): its end is news, not something to wait for."""
        class EndsAsPollLooks(events.Child):
            looks = 0

            def ended_status(self):
                self.looks += 1
                return None if self.looks == 1 else super().ended_status()

        for watched in ("before its end", "after its end", "as poll looks"):
            with self.subTest(watched=watched):
                ev = events.Events(None)
                made = EndsAsPollLooks if watched == "as poll looks" else events.Child
                child = made(["sh", "-c", "read _"], stdin=subprocess.PIPE)
                if watched == "before its end":
                    ev.watch(child)
                child.process.stdin.close()  # (released: it ends)
                until("the child's end", lambda: events.proc_stat(child.pid)[:1] == ["Z"])
                if watched != "before its end":
                    ev.watch(child)
                began = time.monotonic()
                ev.poll(BOUND)
                self.assertLess(time.monotonic() - began, AT_ONCE, "the poll waited out its time")
                self.assertTrue(child.done)


# The first run, as far as the folder's lock goes: it takes the lock, says so, and holds it until its input ends.
HOLD_LOCK = ("import fcntl, sys; f = open(sys.argv[1], 'a'); fcntl.flock(f, fcntl.LOCK_EX); print('held', flush=True); "
             "sys.stdin.read()")


class TestSeams(unittest.TestCase):
    def test_ASeamIsReadOnlyWithTheTestMarker(self):
        """A test's seam (here the supervisor's MORVANE_TEST_STEP_GRACE_S, as a fresh supervisor reads it)
        is taken only when the test marker MORVANE_TEST_RUN is set as well: a user's environment alone
        leaves the grace at its 5 s."""
        read = "import sys; sys.path.insert(0, sys.argv[1]); from runsup import events; print(events.STEP_GRACE_S)"
        for marker, wanted in (("", "5.0"), ("/a/test/run", "20.0")):
            with self.subTest(marker=marker):
                env = dict(os.environ, MORVANE_TEST_STEP_GRACE_S="20", MORVANE_TEST_RUN=marker)
                got = subprocess.run([sys.executable, "-c", read, SCRIPTS], env=env, stdin=subprocess.DEVNULL,
                                     capture_output=True, text=True, timeout=BOUND)
                self.assertEqual(got.stdout.strip(), wanted, got.stderr)


class RunFolder(unittest.TestCase):
    def test_ASecondStartOfTheFolderIsRefusedAtOnceSayingWhatHoldsIt(self):
        """A run folder whose lock a first run holds: a second start (the supervisor itself) is refused at
        once, status 1, with lines that say what holds the folder, and leaves the first's run.pid as it
        was. What holds it: a run.sh (run.pid names it) whose Morvane runs, or does not run (yet); or, that
        run.sh killed, its supervisor (run.pid and run.state name it), which closes its Morvane, or stops
        its start, or ends its run after Morvane has ended; or, that run.sh's terminal closed (the close's
        "unreached" names the supervisor run.state names, not a stale number), that supervisor, as the
        one to kill."""
        running = ("Morvane is already running from this folder (process {0}).\n"
                   "Close it first, or press Ctrl+C in its terminal.\n")
        starting = ("./run.sh is already running from this folder (process {0}); Morvane is not running (yet).\n"
                    "Wait for it, or press Ctrl+C in its terminal.\n")
        closing = ("Morvane is already running from this folder, but the ./run.sh that started it was killed: its "
                   "supervisor (process {0}) closes it as its close box does.\nTo close it without saving instead: "
                   "kill {0}\n")
        # (...and while a question of that close waits for its answer: the run folder's "asking")
        asking = closing.replace("does.", "does, once what Morvane asks is answered in its window.")
        stopping = ("A ./run.sh of this folder was killed before Morvane started, and its supervisor (process {0}) is "
                    "still stopping that start.\nTry again in a few seconds.\n")
        ending = ("A ./run.sh of this folder was killed; its Morvane has ended, and its supervisor (process {0}) is "
                  "ending the run.\nTry again in a few seconds.\n")
        unreached = closing.replace("was killed", "lost its terminal").replace("{0}", "{1}")
        # ("stranger": run.state names a process that is not Morvane's, its number given again; "unreached",
        # "stale": the run folder's "unreached" names the supervisor, or a process that is not it.)
        for holder, morvane, words in (("run.sh", "runs", running), ("run.sh", "none", starting),
                                       ("run.sh", "stranger", starting), ("run.sh", "unreached", unreached),
                                       ("run.sh", "stale", running),
                                       ("supervisor", "runs", closing), ("supervisor", "asks", asking),
                                       ("supervisor", "none", stopping),
                                       ("supervisor", "ended", ending)):
            with self.subTest(holder=holder, morvane=morvane), \
                    tempfile.TemporaryDirectory(prefix="run-start-") as run_dir:
                pid_file = os.path.join(run_dir, "run.pid")
                # (A supervisor's program is run_supervisor.py: here one that holds the lock.)
                program = ["-c", HOLD_LOCK]
                if holder == "supervisor":
                    program = [os.path.join(run_dir, "run_supervisor.py")]
                    with open(program[0], "w") as f:
                        f.write(HOLD_LOCK.replace("; ", "\n"))
                first = subprocess.Popen([sys.executable, *program, os.path.join(run_dir, "run.lock")],
                                         stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
                left = (None if morvane == "none" else subprocess.Popen(["sleep", str(BOUND)])
                        if morvane == "stranger" else morvane_stand_in(run_dir, BOUND))
                supervisor = subprocess.Popen(["sleep", str(BOUND)])  # (run.sh's, where run.sh holds the folder)
                try:
                    self.assertEqual(first.stdout.readline(), "held\n")
                    with open(pid_file, "w") as f:
                        f.write("%d\n" % first.pid)
                    state = start.RunState(morvane="%d %s" % (left.pid, events.start_time(left.pid)) if left else "")
                    recorded = first if holder == "supervisor" else supervisor
                    state.supervisor = "%d %s" % (recorded.pid, events.start_time(recorded.pid))
                    state.write(os.path.join(run_dir, "run.state"))
                    if morvane in ("unreached", "stale"):
                        with open(os.path.join(run_dir, "unreached"), "w") as f:
                            f.write("%d\n" % (supervisor.pid if morvane == "unreached" else left.pid))
                    if morvane == "ended":
                        left.kill()
                        left.wait()
                    if morvane == "asks":
                        open(os.path.join(run_dir, "asking"), "w").close()
                    try:
                        second = subprocess.run([sys.executable, os.path.join(SCRIPTS, "run_supervisor.py"),
                                                 "--no-build"], env=dict(os.environ, MORVANE_RUN_DIR=run_dir),
                                                stdin=subprocess.DEVNULL, capture_output=True, text=True,
                                                timeout=5 * F)
                    except subprocess.TimeoutExpired:
                        self.fail("the second start waited for the first (%d s) instead of being refused" % (5 * F))
                    self.assertEqual(second.stderr, words.format(first.pid, supervisor.pid))
                    self.assertEqual(second.stdout, "")
                    self.assertEqual(second.returncode, 1)
                    self.assertEqual(events.read_text(pid_file), "%d\n" % first.pid, "the first run's run.pid changed")
                finally:
                    first.stdin.close()
                    first.wait(BOUND)
                    first.stdout.close()
                    for process in (left, supervisor):
                        if process:
                            process.kill()
                            process.wait()


class LeftDisplay(unittest.TestCase):
    def test_OnlyTheDisplayTheRunRecordedIsEnded(self):
        """A later start ends an earlier run's virtual display only when its number, its start time and its
        name are the ones run.state holds: a process given the same number later, or one that is no display
        server (its number and time recorded all the same), is a stranger's."""
        with tempfile.TemporaryDirectory(prefix="run-start-") as run_dir:
            fake = os.path.join(run_dir, "Xvfb")  # (a process called Xvfb: its name is its program's)
            os.symlink(shutil.which("sleep"), fake)
            for recorded, ended in (("same", True), ("other", False), ("not a display server", False)):
                with self.subTest(start_time=recorded):
                    program = shutil.which("sleep") if recorded == "not a display server" else fake
                    display = subprocess.Popen([program, str(BOUND)], start_new_session=True)
                    try:
                        began = events.start_time(display.pid)
                        began = str(int(began) + 1) if recorded == "other" else began
                        run = start.Start(Options(run_pid=os.getpid()))
                        run.run.prefix = os.path.join(run_dir, "wineprefix")  # (none: no Wine server to end)
                        run.run.state_file = os.path.join(run_dir, "run.state")
                        start.RunState(xvfb="%d %s" % (display.pid, began), display=":99").write(run.run.state_file)
                        said = io.StringIO()
                        with contextlib.redirect_stdout(said):
                            run.end_leftovers()
                        self.assertEqual(display.poll() is not None, ended)
                        self.assertEqual("left its virtual display running: ended now." in said.getvalue(), ended)
                        self.assertFalse(os.path.exists(run.run.state_file), "run.state is left")
                    finally:
                        display.kill()
                        display.wait()


class RunShKilled(unittest.TestCase):
    def test_TheChannelsEndStopsTheStartNamedAsItIs(self):
        """run.sh killed outright during the build: its channel ends, which is a closed terminal (never a
        TERM), and the line says what happened; run.pid names the supervisor from then on."""
        with tempfile.TemporaryDirectory(prefix="run-start-") as run_dir, \
                mock.patch.dict(os.environ, {"MORVANE_RUN_DIR": run_dir}):
            channel, run_sh = os.pipe()
            run = start.Start(Options(channel=channel, run_pid=os.getpid() + 1))
            run.take_run_dir()
            run.run.where = start.WHERE_BUILD
            threading.Timer(0.3, os.close, (run_sh,)).start()
            with self.assertRaises(start.StartStopped):
                run.steps.step(["sh", "-c", "exec sleep 600"])
            said = io.StringIO()
            with contextlib.redirect_stdout(said):
                status = run.stopped_start()
            run.lock.close()
            self.assertEqual(run.ev.signals, "K")
            self.assertEqual(said.getvalue(), "\nThe start is stopped (run.sh was killed during the build): "
                             "Morvane was not started.\n")
            self.assertEqual(status, 129)
            self.assertEqual(events.read_text(os.path.join(run_dir, "run.pid")), "%d\n" % os.getpid())


class LeftMorvane(unittest.TestCase):
    """An earlier run's Morvane, found running by the next start of its folder (run.state records it)."""

    def end_leftovers(self, run_dir, morvane, listens):
        """The next start's end of what the run left, with stand-ins of Wine's commands (the mark is written,
        no Wine server is left once Morvane has ended) and, when it listens, of Morvane's channel (its close
        box's close leaves at once and ends Morvane): what it said, and the Close it was given."""
        bin_dir = os.path.join(run_dir, "bin")
        os.makedirs(bin_dir)
        prefix = os.path.join(run_dir, "wineprefix")
        os.makedirs(prefix)
        open(os.path.join(prefix, "user.reg"), "w").close()
        stand_in(bin_dir, "wine", 'case "$1" in\n'
                 '  reg) printf \'"closed"="%s"\\n\' "$7" >>"$WINEPREFIX/user.reg" ;;\n'
                 'esac\n')
        stand_in(bin_dir, "wineserver", '[ "$1" != -k ]\n')
        if listens:
            self.listen(run_dir, morvane)
        run = start.Start(Options(run_pid=os.getpid()))
        run.run.prefix = prefix
        run.run.run_dir = run_dir
        run.run.state_file = os.path.join(run_dir, "run.state")
        start.RunState(morvane="%d %s" % (morvane.pid, events.start_time(morvane.pid))).write(run.run.state_file)
        said = io.StringIO()
        with mock.patch.dict(os.environ, {"PATH": bin_dir + os.pathsep + os.environ["PATH"], "WINEPREFIX": prefix}), \
                mock.patch.object(start, "Close", wraps=close.Close) as made, \
                contextlib.redirect_stdout(said), contextlib.redirect_stderr(said):
            run.end_leftovers()
        return said.getvalue(), made

    def listen(self, run_dir, morvane):
        """Morvane's channel as the earlier run left it: its key and its port file, written before the
        start looks; a thread of the case's answers on it (serve_channel)."""
        from runsup import channel
        key = channel.make_key(run_dir)
        listener = socket.socket()
        listener.bind(("127.0.0.1", 0))
        listener.listen(1)
        listener.settimeout(BOUND)
        with open(os.path.join(run_dir, channel.PORT_FILE), "w") as f:
            f.write("port %d pid %d\n" % (listener.getsockname()[1], morvane.pid))
        threading.Thread(target=self.serve_channel, args=(listener, key, morvane), daemon=True).start()

    @staticmethod
    def serve_channel(listener, key, morvane):
        """A welcome; a close is taken as the close box takes one with nothing to ask (it leaves, reports
        its end, and ends)."""
        conn, _ = listener.accept()
        reader = conn.makefile("rb")
        if reader.readline().decode().split() != ["hello", key]:
            conn.close()
            return
        reports = ['{"n":1,"took":0,"ev":"welcome","pid":%d,"phase":"idle","signals":0,"up":true,"dialogs":[]}'
                   % morvane.pid]
        conn.sendall((reports[0] + "\n").encode())
        for line in reader:
            words = line.decode().split()
            if words[1:] == ["close"]:
                took = int(words[0])
                for ev in ('"leaving","lost":[]', '"closed"'):
                    conn.sendall(('{"n":%d,"took":%d,"ev":%s}\n' % (len(reports) + 1, took, ev)).encode())
                    reports.append(ev)
                morvane.terminate()
                break
        conn.close()

    def test_ItsCloseSaysCtrlCNotCtrlCAgainAndItsWineServerIsSaidEnded(self):
        with tempfile.TemporaryDirectory(prefix="run-start-") as run_dir:
            morvane = morvane_stand_in(run_dir, 600, start_new_session=True)
            try:
                said, made = self.end_leftovers(run_dir, morvane, listens=True)
            finally:
                morvane.kill()
                morvane.wait()
            self.assertTrue(made.call_args.kwargs.get("no_ctrl_c_yet"),
                            "the close was not told that no Ctrl+C came")
            self.assertEqual(said, "An earlier run of this folder was stopped outright and left Morvane running: it "
                             "closes as its close box does.\n"
                             "The earlier run's Morvane has closed; its settings are saved.\n"
                             "An earlier run of this folder was stopped outright and left its Wine server running: "
                             "ended now.\n")

    def test_AMorvaneThatLeadsNoGroupIsStoppedAllTheSame(self):
        """The recorded Morvane leads no process group (a group of that number does not exist): it is
        stopped all the same, itself, within the grace."""
        with tempfile.TemporaryDirectory(prefix="run-start-") as run_dir:
            morvane = morvane_stand_in(run_dir, 600)  # (in this test's group)
            guard = threading.Timer(BOUND, morvane.kill)
            guard.start()
            try:
                said, _ = self.end_leftovers(run_dir, morvane, listens=False)
            finally:
                guard.cancel()
                morvane.kill()
                morvane.wait()
            self.assertEqual(morvane.returncode, -signal.SIGTERM,
                             "it was not stopped by the start (the guard killed it)")
            self.assertIn("it is stopped; its settings are not saved.", said)


class LeftWineServer(unittest.TestCase):
    def test_AWineServerIsSaidEndedOnlyWhenOneRan(self):
        """An earlier run stopped outright that left none of its processes running is said to have left its
        Wine server only when the folder's server runs (the real wineserver, started persistent here),
        which has ended then; of a folder without one nothing is said."""
        if not shutil.which("wineserver"):
            self.skipTest("no Wine here")
        for running in (True, False):
            with self.subTest(running=running), tempfile.TemporaryDirectory(prefix="run-start-") as run_dir, \
                    mock.patch.dict(os.environ, {"WINEPREFIX": os.path.join(run_dir, "wineprefix")}):
                prefix = os.environ["WINEPREFIX"]
                os.makedirs(prefix)
                try:
                    if running:  # (as a run starts it, with the run's mark)
                        subprocess.run(["wineserver", "-p"], check=True, timeout=BOUND,
                                       env=dict(os.environ, **dict([wine.RUN_MARK])))
                    run = start.Start(Options(run_pid=os.getpid()))
                    run.run.prefix = prefix
                    run.run.state_file = os.path.join(run_dir, "run.state")
                    start.RunState(display=":0").write(run.run.state_file)
                    said = io.StringIO()
                    with contextlib.redirect_stdout(said):
                        run.end_leftovers()
                    self.assertEqual(said.getvalue(), "An earlier run of this folder was stopped outright and left its "
                                     "Wine server running: ended now.\n" if running else "")
                    self.assertEqual(wine.folder_processes(prefix), [], "the folder's Wine server was left")
                finally:
                    subprocess.run(["wineserver", "-k"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                   timeout=BOUND)  # (the case's own folder: a server the start left)


class KeptMachineAnswer(unittest.TestCase):
    def test_TheAnswerIsKeptUntilTheMachineRestarts(self):
        """The 32-bit check runs once a boot: a later start of the same boot takes its answer, its note and
        the PATH entry it puts first from the run's folder without running it; after a restart (another
        boot id), or with a decision in the environment, the check decides."""
        cwd = os.getcwd()
        os.chdir(SOURCE)
        try:
            with tempfile.TemporaryDirectory(prefix="run-start-") as run_dir:
                boot = os.path.join(run_dir, "boot_id")

                def decide(boot_id, given=None):
                    """The decision at boot `boot_id`: how many checks ran, the build, the note, PATH's first entry."""
                    with open(boot, "w") as f:
                        f.write(boot_id + "\n")
                    environ = {k: v for k, v in os.environ.items() if k not in ("MORVANE_RUNS_32BIT", "MORVANE_32BIT_NOTE",
                                                                                "MORVANE_32BIT_PROBE")}
                    environ.update({"MORVANE_RUNS_32BIT": given} if given else {})
                    with mock.patch.dict(os.environ, environ, clear=True), mock.patch.object(start, "BOOT_ID", boot), \
                            mock.patch.object(steps.Steps, "step", autospec=True, side_effect=steps.Steps.step) as step:
                        run = start.Start(Options(run_pid=os.getpid()))
                        run.run.run_dir = run_dir
                        run.decide_machine()
                        return step.call_count, run.run.build_name, run.run.note_32bit, os.environ["PATH"].split(":")[0]

                checked, build, note, first = decide("boot-a")
                self.assertEqual(checked, 1, "the first start of a boot did not check")
                self.assertEqual(decide("boot-a"), (0, build, note, first), "a later start of the boot")
                self.assertEqual(decide("boot-b")[0], 1, "a start after a restart did not check")
                self.assertEqual(decide("boot-b", given="0")[:3], (1, "win64", "MORVANE_RUNS_32BIT=0 in the environment "
                                                                                 "says so"))
                # What the run's folder holds is what a later start takes.
                with open(os.path.join(run_dir, start.MACHINE_NOTE), "w") as f:
                    f.write("boot-c %s\n1\nkept words\n/kept/first\n" % start.SRC_DIR)
                self.assertEqual(decide("boot-c"), (0, "win32", "kept words", "/kept/first"))
                self.assertEqual(decide("boot-d")[0], 1, "the answer of another boot was taken")
        finally:
            os.chdir(cwd)


class LaterStart(unittest.TestCase):
    """A later start (its Wine folder set up) run by a supervisor of its own, with stand-ins for the build,
    the virtual display and Wine's commands: each notes "PID WHAT" in a log, and those the case holds wait
    until it releases them."""

    def later_start(self, source, cmake, wine):
        """The start in `source` (its stand-ins for cmake and wine as given; the virtual display is held
        until the end): the supervisor, the log, the file its lines go to."""
        bin_dir, run_dir = os.path.join(source, "bin"), os.path.join(source, "run")
        log, out = os.path.join(source, "log"), os.path.join(source, "out")
        os.makedirs(os.path.join(source, "scripts"))
        os.makedirs(bin_dir)
        os.makedirs(os.path.join(run_dir, "wineprefix"))
        os.makedirs(os.path.join(source, "build", "win64", "source", "app"))
        open(os.path.join(source, "build", "win64", "source", "app", "Morvane.exe"), "w").close()
        open(os.path.join(run_dir, "wineprefix", start.READY_MARK), "w").close()
        shown = Held(source, "shown")
        stand_in(os.path.join(source, "scripts"), "deps.sh", "exit 0\n")
        stand_in(bin_dir, "cmake", cmake)
        stand_in(bin_dir, "Xvfb", 'echo "$$ Xvfb" >>"$LOG"; eval "echo 99 >&$2"; exec cat "$SHOWN"\n')
        stand_in(bin_dir, "wineserver", 'echo "$$ wineserver $*" >>"$LOG"; [ "$1" != -k ]\n')
        stand_in(bin_dir, "wine", wine)
        # (no display: a virtual one is made; no run's mark: the start sets it)
        environ = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", start.RUN_MARK[0])}
        with open(out, "w") as lines:
            supervisor = subprocess.Popen(
                [sys.executable, "-c", "import os, sys; sys.path.insert(0, %r); from runsup import start; "
                 "from runsup.options import Options; os.chdir(%r); "
                 "start.Start.decide_machine = lambda self: setattr(self.run, 'build_name', 'win64'); "
                 "run = start.Start(Options(run_pid=os.getpid(), audio_file=True)); "
                 "run.start()" % (SCRIPTS, source)],
                env=dict(environ, PATH=bin_dir + os.pathsep + os.environ["PATH"], HELD=os.path.join(source, "release"),
                         SHOWN=shown.fifo, LOG=log, MORVANE_RUN_DIR=run_dir),
                stdout=lines, stderr=subprocess.STDOUT, start_new_session=True)
        return supervisor, log, out

    def end(self, supervisor, log):
        """The supervisor is ended, then every process of the case's start: each carries the case's log in
        its environment (a stand-in the supervisor has just started carries it before it has written its
        line there, and a command a stand-in holds carries it too)."""
        if supervisor.poll() is None:
            supervisor.kill()
            supervisor.wait()
        mark = "LOG=" + log
        while True:  # (until a look finds none: one may start another as it ends)
            left = [(p.pid, p.start) for p in run_processes.of_run(run_processes.look(mark), mark)]
            if not left:
                break
            run_processes.end_all(left)

    def test_TheDisplayAndTheWineServerComeUpBesideTheBuild(self):
        """While the build runs (held here), the virtual display has been started, and so have the Wine
        server and the folder's first Wine command (which starts its services), on that display: a service
        that brings up Wine's desktop makes it on the display it started with. The command carries the
        run's mark (MORVANE_RUN=1), as all the run starts does: what it starts is the run's, not a user's."""
        with tempfile.TemporaryDirectory(prefix="run-start-") as source:
            Held(source)  # (the build's)
            supervisor, log, _ = self.later_start(
                source, 'case " $* " in *" --build "*) echo "$$ build" >>"$LOG"; exec cat "$HELD" ;; esac\n',
                'echo "$$ wine $* on ${DISPLAY:-no display}, mark ${MORVANE_RUN:-none}" >>"$LOG"\n')
            try:
                until("the build", lambda: " build" in events.read_text(log))
                said = [line.split(" ", 1)[1] for line in events.read_text(log).splitlines()]
                self.assertIn("Xvfb", said, "the virtual display waits for the build")
                self.assertIn("wineserver -p", said, "the Wine server waits for the build")
                first = [line for line in said if line.startswith("wine ")]
                self.assertEqual(first, [r"wine reg add HKCU\Software\Wine\Drivers /v Audio /d alsa /f on :99, mark 1"],
                                 "the folder's first Wine command waits for the build, runs without the display, "
                                 "or without the run's mark")
            finally:
                self.end(supervisor, log)

    def test_WinesDesktopComesUpOnceTheFoldersFirstCommandHasEnded(self):
        """The folder's first Wine command (held here) starts its services: Wine's desktop is not started
        until it has ended (started while they start, it may come up taking no window)."""
        with tempfile.TemporaryDirectory(prefix="run-start-") as source:
            held = Held(source)
            supervisor, log, out = self.later_start(
                source, "exit 0\n", 'case $1 in\n'
                '  reg) echo "$$ reg $*" >>"$LOG"; [ "$2" = add ] && [ "$5" = Audio ] && cat "$HELD"; '
                'echo "$$ reg ended" >>"$LOG" ;;\n'
                '  *) echo "$$ wine $*" >>"$LOG"; echo "#desktop ready"; exec cat "$SHOWN" ;;\n'
                'esac\n')
            try:
                until("the display's number and the held command", lambda: "(:99)" in events.read_text(out)
                      and " reg add" in events.read_text(log))
                time.sleep(AT_ONCE)  # (what the start does next, it does at once)
                self.assertNotIn("--desktop", events.read_text(log), "Wine's desktop started beside the command")
                held.release()
                until("Wine's desktop", lambda: "--desktop" in events.read_text(log))
                until("Morvane's launch", lambda: "Morvane.exe" in events.read_text(log))  # (the start's last)
                said = [line.split(" ", 1)[1] for line in events.read_text(log).splitlines()]
                self.assertLess(said.index("reg ended"), next(i for i, line in enumerate(said) if "--desktop" in line))
            finally:
                self.end(supervisor, log)


def xvfb(number=None):
    """A virtual display of the test's own (on display `number`, else the first free one): (its process,
    its name)."""
    read_end, write_end = os.pipe()
    where = [":%d" % number] if number is not None else ["-displayfd", str(write_end)]
    server = subprocess.Popen(["Xvfb", *where, "-screen", "0", "320x200x24", "-nolisten", "tcp"],
                              pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                              start_new_session=True)
    os.close(write_end)
    said = b""
    end = time.monotonic() + BOUND
    while number is None and not said.endswith(b"\n") and time.monotonic() < end:
        chunk = os.read(read_end, 16)
        if not chunk:
            break
        said += chunk
    os.close(read_end)
    return server, ":%s" % (number if number is not None else said.decode().strip())


def end_xvfb(server, name):
    """Ends a display of the test's own: TERM, on which the server removes its socket and lock; KILL only
    when it does not end within BOUND, and then the files it left are removed here."""
    server.terminate()
    try:
        server.wait(BOUND)
    except subprocess.TimeoutExpired:
        server.kill()
        server.wait()
        number = name[1:]
        for left in ("/tmp/.X11-unix/X%s" % number, "/tmp/.X%s-lock" % number):
            with contextlib.suppress(FileNotFoundError):
                os.unlink(left)


# A window manager's stand-in on the display argv[1]: it takes the root window's SubstructureRedirect, as
# one does, says so, and holds it until it is killed.
WINDOW_MANAGER = """
import ctypes, sys, time
xlib = ctypes.CDLL("libX11.so.6")
xlib.XOpenDisplay.restype = ctypes.c_void_p
xlib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
xlib.XDefaultRootWindow.restype = ctypes.c_ulong
xlib.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
xlib.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
display = xlib.XOpenDisplay(sys.argv[1].encode())
xlib.XSelectInput(display, xlib.XDefaultRootWindow(display), 1 << 20)
xlib.XSync(display, 0)
print("redirecting", flush=True)
time.sleep(600)
"""


class DisplayCheck(unittest.TestCase):
    """The display given (runsup.display), its check's limit 1 s times the factor."""

    def setUp(self):
        if not shutil.which("Xvfb"):
            self.skipTest("no Xvfb here")
        limit = mock.patch.object(display, "CHECK_LIMIT_S", 1)
        limit.start()
        self.addCleanup(limit.stop)

    def check(self, name):
        run = start.Start(Options(run_pid=os.getpid()))
        with mock.patch.dict(os.environ, {"DISPLAY": name}):
            run.display.start()
        return run.run

    def test_WinesWindowsAreManagedOnlyWhereAWindowManagerRuns(self):
        """Wine is told that a window manager shows its windows (Managed Y) where one runs, as the client
        that redirects the root window's children; on a display without one its windows are its own (N),
        and a window it hides waits for no window manager to withdraw it."""
        server, name = xvfb()
        try:
            self.assertEqual(self.check(name).managed, "N")
            manager = subprocess.Popen([sys.executable, "-c", WINDOW_MANAGER, name], stdout=subprocess.PIPE)
            try:
                self.assertEqual(manager.stdout.readline(), b"redirecting\n")
                self.assertEqual(self.check(name).managed, "Y")
            finally:
                manager.kill()
                manager.wait()
                manager.stdout.close()
        finally:
            end_xvfb(server, name)

    def test_ADisplayThatCannotBeOpenedIsNamed(self):
        """A display that does not open (no server at it, no such screen, no display name at all) is tried
        again after a pause of a second each time (or what is left of its limit), however long a try takes,
        and ends the start once its limit is over, with a line that names it with Xlib's or the server's
        words and its tries; one that opens is taken."""
        tries, step = [], steps.Steps.step

        def timed(*args, **kwargs):
            began = time.monotonic()
            try:
                return step(*args, **kwargs)
            finally:
                tries.append((began, time.monotonic()))
        server, name = xvfb()
        try:
            # (a number of its own: one merely free now could be taken by a case beside it meanwhile)
            free, lock = display_number_claimed()
            self.addCleanup(os.unlink, lock)
            for shown, words in ((name, None),
                                 (name + ".5", "its server at /tmp/.X11-unix/X%s took the connection but not the "
                                               "display" % name[1:]),
                                 (":%d" % free, "no server answers at /tmp/.X11-unix/X%d (No such file or directory)"
                                  % free),
                                 ("garbage", "garbage is no display name of this machine")):
                with self.subTest(display=shown):
                    if words is None:
                        self.check(shown)
                        continue
                    del tries[:]
                    with self.assertRaises(start.StartFailed) as failed, mock.patch.object(steps.Steps, "step", timed):
                        self.check(shown)
                    # (how long it tried follows the time factor as the check ran, which the load moves)
                    tried = re.fullmatch(r"the display %s could not be opened \(%s; tried (\d+) times in (\d+) s\)"
                                         % (re.escape(shown), re.escape(words)), str(failed.exception))
                    self.assertTrue(tried, str(failed.exception))
                    self.assertEqual(int(tried.group(1)), len(tries))
                    # (the limit began as the first try did, a moment before: the pause it leaves is a bound)
                    end = tries[0][0] + int(tried.group(2))
                    pauses = [(b - e, min(display.CHECK_PAUSE_S, end - e)) for (_, e), (b, _) in zip(tries, tries[1:])]
                    self.assertFalse([p for p in pauses if p[0] < p[1] - 0.2], "pauses shorter than their second")
        finally:
            end_xvfb(server, name)

    def test_ADisplayThatOpensWithinTheLimitIsTaken(self):
        """A display that refuses the check's first connection (a busy display's moment) and serves the
        next is taken: the check is tried again within its limit."""
        # (the check's own limit: only a check that fails waits it out)
        with mock.patch.object(display, "CHECK_LIMIT_S", 10), RefusingDisplay() as shown:
            self.check(shown.name)
            self.assertEqual(shown.refused, 1)


class VirtualDisplay(unittest.TestCase):
    def test_TheVirtualDisplayTakesEveryConnectionAsItsClientsComeAndGo(self):
        """The run's virtual display takes every connection as its clients come and go, left without a
        client between them again and again (Wine's desktop made again with a new Wine server, after the one
        before ended): none is refused, as an X server that resets whenever its last client leaves refuses
        one that comes meanwhile (tests/scripts/displayChurn.py)."""
        if not shutil.which("Xvfb"):
            self.skipTest("no Xvfb here")
        with tempfile.TemporaryDirectory(prefix="run-start-") as run_dir, mock.patch.dict(os.environ), \
                contextlib.redirect_stdout(io.StringIO()):
            os.environ.pop("DISPLAY", None)
            run = start.Start(Options(run_pid=os.getpid()))
            run.run.state_file = os.path.join(run_dir, "run.state")
            try:
                run.display.start()
                churn = subprocess.run([sys.executable, os.path.join(SOURCE, "tests", "scripts", "displayChurn.py"),
                                        os.environ["DISPLAY"], "5"], stdout=subprocess.PIPE, text=True,
                                       timeout=BOUND)
            finally:
                run.finish()
        self.assertEqual(churn.returncode, 0, churn.stdout)


class RefusingDisplay:
    """A display of the test's own that refuses its first connection for certain (takes it and closes it
    at once) and serves each later one from a virtual display behind it: `name`, and how many it refused.
    Its number is claimed as an X server claims one (its lock file, made where none is), its socket is
    the file one (Xlib tries the abstract one first and, finding none, takes the file)."""

    def __init__(self):
        self.refused = 0
        self.server, behind = xvfb()
        self.behind = "/tmp/.X11-unix/X" + behind[1:]
        self.listener, self.socket, self.lock = socket.socket(socket.AF_UNIX), None, None
        self.done = threading.Event()
        try:
            number, self.lock = display_number_claimed()
            self.name, path = ":%d" % number, "/tmp/.X11-unix/X%d" % number
            self.listener.bind(path)
            self.socket = path
            self.listener.listen(8)
            self.listener.settimeout(0.1)
        except BaseException:
            self.close()
            raise
        self.thread = threading.Thread(target=self.take, daemon=True)
        self.thread.start()

    def take(self):
        while not self.done.is_set():
            try:
                client, _ = self.listener.accept()
            except socket.timeout:
                continue
            except OSError:
                return
            client.settimeout(None)
            if not self.refused:
                self.refused += 1
                client.close()
                continue
            server = socket.socket(socket.AF_UNIX)
            server.connect(self.behind)
            threading.Thread(target=self.carry, args=(client, server), daemon=True).start()

    def carry(self, client, server):
        """What each side of a served connection says, carried to the other until either ends."""
        ends = {client: server, server: client}
        try:
            while not self.done.is_set():
                for side in select.select(list(ends), [], [], 0.1)[0]:
                    data = side.recv(65536)
                    if not data:
                        return
                    ends[side].sendall(data)
        except OSError:
            pass
        finally:
            client.close()
            server.close()

    def close(self):
        self.done.set()
        self.listener.close()
        for made in (self.socket, self.lock):
            if made:
                with contextlib.suppress(FileNotFoundError):
                    os.unlink(made)
        end_xvfb(self.server, ":" + self.behind.rsplit("X", 1)[1])

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.close()


class TimeFactor(unittest.TestCase):
    def test_TheFactorIsHadWithoutAnotherProgram(self):
        """The supervisor works its time factor out itself, as each wait begins: on a machine too busy to
        start a program (every bash, awk, nproc and getconf on PATH one that never answers), with
        MORVANE_TIMEOUT_SCALE set once the case runs to a floor above the factor the machine gives as it
        starts (7 at least), the factor is that floor or more, a display that cannot be opened is tried for
        its limit times that factor, and the close counts its time without progress by that factor. (A
        factor worked out once, as the suite was imported, never meets that floor.)"""
        floor = min(99, max(7, timeFactor.time_factor() + 1))
        with tempfile.TemporaryDirectory(prefix="run-start-") as folder:
            for name in ("bash", "sh", "awk", "nproc", "getconf"):
                stand_in(folder, name, "exec sleep %d\n" % BOUND)
            with mock.patch.dict(os.environ, {"PATH": folder + os.pathsep + os.environ["PATH"],
                                              "MORVANE_TIMEOUT_SCALE": str(floor), "DISPLAY": "garbage"}), \
                    mock.patch.object(display, "CHECK_LIMIT_S", 0.1):
                self.assertGreaterEqual(timeFactor.time_factor(), floor)
                run = start.Start(Options(run_pid=os.getpid()))
                with self.assertRaises(start.StartFailed) as failed:
                    run.display.start()
                close_factor = close.CloseTools(folder, key="").factor()
            limit = re.fullmatch(r"the display garbage could not be opened \(garbage is no display name of this "
                                 r"machine; tried (?:once|\d+ times) in ([0-9.]+) s\)", str(failed.exception))
            self.assertTrue(limit, str(failed.exception))
            self.assertGreaterEqual(float(limit.group(1)), 0.1 * floor - 1e-9, str(failed.exception))
            self.assertGreaterEqual(close_factor, floor)


class MachineNote(unittest.TestCase):
    def test_TheBuildThatStartsIsGivenItsReason(self):
        """Whatever MORVANE_RUNS_32BIT holds, the line on the build that starts gives the reason, on either
        kind of machine (a probe that exits 42 or not): where a decision of 0 or 1 came from, and that a
        value other than 1 or 0 was not taken (the check decided)."""
        cwd = os.getcwd()
        os.chdir(SOURCE)
        try:
            with tempfile.TemporaryDirectory(prefix="run-start-") as folder:
                runs = stand_in(folder, "probe", "exit 42\n")
                wine64 = "Morvane starts its 64-bit build under 64-bit Wine: "
                wine32 = "Morvane starts its 32-bit build, the shipped one, under 32-bit Wine: "
                not_taken = " (MORVANE_RUNS_32BIT=yes, neither 1 nor 0, was not taken)."
                for value, probe, build, line in (
                        ("0", "/bin/false", "win64", wine64 + "MORVANE_RUNS_32BIT=0 in the environment says so."),
                        ("1", "/bin/false", "win32", wine32 + "MORVANE_RUNS_32BIT=1 in the environment says so."),
                        ("yes", "/bin/false", "win64", wine64 + "this machine cannot run 32-bit programs: /bin/false "
                         "(MORVANE_32BIT_PROBE, exit status 42 wanted) gave status 1" + not_taken),
                        ("yes", runs, "win32", wine32 + "this machine runs 32-bit programs: %s (MORVANE_32BIT_PROBE, "
                         "exit status 42 wanted) ran" % runs + not_taken)):
                    with self.subTest(value=value, probe=probe), \
                            mock.patch.dict(os.environ, {"MORVANE_RUNS_32BIT": value, "MORVANE_32BIT_PROBE": probe}):
                        os.environ.pop("MORVANE_32BIT_NOTE", None)
                        run = start.Start(Options(run_pid=os.getpid()))
                        run.decide_machine()
                        self.assertEqual((run.run.build_name, run.machine_line()), (build, line))
        finally:
            os.chdir(cwd)


class SupervisorFault(unittest.TestCase):
    def run_entry(self, scripts, *args):
        """The supervisor's entry run as run.sh runs it: what it wrote, its status, the status it told."""
        status_r, status_w = os.pipe()
        done = subprocess.run([sys.executable, os.path.join(scripts, "run_supervisor.py"), "--status", str(status_w),
                               *args], pass_fds=(status_w,), capture_output=True, text=True, timeout=BOUND,
                              stdin=subprocess.DEVNULL)
        os.close(status_w)
        told = os.read(status_r, 64).decode()
        os.close(status_r)
        return done.stdout + done.stderr, done.returncode, told

    def test_AFaultBeforeTheStartsHandlerIsOneLine(self):
        """A part that cannot be loaded, or an event core that cannot be set up (a channel that is not
        open): one line, status 1, never a traceback."""
        with tempfile.TemporaryDirectory(prefix="run-start-") as copy:
            shutil.copy(os.path.join(SCRIPTS, "run_supervisor.py"), copy)
            shutil.copytree(os.path.join(SCRIPTS, "runsup"), os.path.join(copy, "runsup"),
                            ignore=shutil.ignore_patterns("__pycache__"))
            with open(os.path.join(copy, "runsup", "options.py"), "a") as f:
                f.write("\nraise ImportError('planted')\n")
            for scripts, args, fault in ((copy, (), "ImportError: planted"),
                                         (SCRIPTS, ("--signals", "99"), "OSError: [Errno 9] Bad file descriptor")):
                with self.subTest(fault=fault):
                    said, status, told = self.run_entry(scripts, *args)
                    self.assertEqual(said, "run.sh stopped on a fault of its own (%s); Morvane was not started.\n"
                                     % fault)
                    self.assertEqual((status, told), (1, "1\n"))

    def test_AFaultInTheRunsEndIsOneLineAndLeavesItsRecord(self):
        """A fault as the run ends (here as its virtual display is ended, after the run's own last line): one
        line more, status 1, and run.state kept with what the run started, for the next start to end."""
        with tempfile.TemporaryDirectory(prefix="run-start-") as run_dir:
            display = []

            def fails_after_a_display(run):
                run.display.xvfb = events.Child(["sh", "-c", "exec sleep 600"])
                display.append(run.display.xvfb)
                run.write_state()
                raise start.StartFailed("planted")

            said = io.StringIO()
            try:
                with mock.patch.dict(os.environ, {"MORVANE_RUN_DIR": run_dir}), \
                        mock.patch.object(start.Start, "decide_machine", fails_after_a_display), \
                        mock.patch.object(events.Process, "signal_group", side_effect=RuntimeError("planted too")), \
                        contextlib.redirect_stderr(said), contextlib.redirect_stdout(said):
                    status = start.main(Options(run_pid=os.getpid()))
                left = start.RunState.read(os.path.join(run_dir, "run.state"))
            finally:
                for child in display:
                    child.process.kill()
                    child.process.wait()
            self.assertEqual(said.getvalue(), "The start failed: planted; Morvane was not started.\n"
                             "run.sh stopped on a fault of its own (RuntimeError: planted too); Morvane was not "
                             "started.\n")
            self.assertEqual(status, 1)
            self.assertEqual(left.xvfb, "%d %s" % (display[0].pid, display[0].started), "run.state is not kept")


class RunShWords(unittest.TestCase):
    maxDiff = None
    """run.sh's own lines, with run.sh copied beside a stand-in supervisor, or python3 hidden."""

    def test_ASupervisorKilledOutrightIsSaidTruly(self):
        with tempfile.TemporaryDirectory(prefix="run-start-") as copy:
            shutil.copy(os.path.join(SOURCE, "run.sh"), copy)
            os.makedirs(os.path.join(copy, "scripts"))
            shutil.copy(os.path.join(SOURCE, "scripts", "time-factor.sh"), os.path.join(copy, "scripts"))
            with open(os.path.join(copy, "scripts", "run_supervisor.py"), "w") as f:
                f.write("import os, signal, sys\n"
                        "os.kill(int(sys.argv[sys.argv.index('--run-pid') + 1]), signal.SIGUSR1)\n"
                        "os.kill(os.getpid(), signal.SIGKILL)\n")
            done = subprocess.run(["bash", os.path.join(copy, "run.sh")], capture_output=True, text=True,
                                  timeout=BOUND, stdin=subprocess.DEVNULL)
            self.assertEqual(done.stderr, "run.sh: its supervisor was killed; what it started may still run: the next "
                             "./run.sh of this folder ends it, or waits for a build it left to end.\n")
            self.assertEqual(done.returncode, 1)

    def test_AStopDuringPython3sInstallationIsNamedSo(self):
        """python3 missing (hidden in a mount namespace; apt-get a stand-in held until it is ended): TERM
        during its installation is said as such."""
        if os.geteuid() != 0 or subprocess.run(["unshare", "-m", "true"], capture_output=True).returncode != 0:
            self.skipTest("no mount namespace can be made here")
        with tempfile.TemporaryDirectory(prefix="run-start-") as folder:
            held = Held(folder)
            bin_dir = os.path.join(folder, "bin")
            os.makedirs(bin_dir)
            stand_in(bin_dir, "apt-get", 'echo $$ >"$HELD.pid"; exec cat "$HELD"\n')
            out = os.path.join(folder, "out")
            with open(out, "w") as log:
                run_sh = subprocess.Popen(
                    ["unshare", "-m", "sh", "-c", 'mount --bind /dev/null /usr/bin/python3 && exec bash "$0"',
                     os.path.join(SOURCE, "run.sh")], stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT,
                    env=dict(os.environ, PATH=bin_dir + ":/usr/sbin:/usr/bin:/sbin:/bin", HELD=held.fifo))
            try:
                until("the installation", lambda: os.path.exists(held.fifo + ".pid"))
                run_sh.send_signal(signal.SIGTERM)
                run_sh.wait(BOUND)
            finally:
                if run_sh.poll() is None:
                    run_sh.kill()
                    run_sh.wait()
            self.assertEqual(events.read_text(out), "Installing python3, which runs Morvane's start\n\n"
                             "The start is stopped (TERM during python3's installation): Morvane was not started.\n")
            self.assertEqual(run_sh.returncode, 143)

    # python3's installation over the real dpkg and a database of the case's own (tests/scripts/
    # dpkgStandIn.sh): a stop waits for dpkg's step, and a stop forced into it is repaired next time.
    INSTALLING = "Installing python3, which runs Morvane's start\n"
    WAITS = ("\npython3's installation is in a step of dpkg (unpacking or setting up packages): the start stops "
             "once dpkg's steps have ended, so that dpkg's package database is not left broken. Another Ctrl+C "
             "stops dpkg at once, and the next start repairs the database.\n")
    STOPPED = "\nThe start is stopped (Ctrl+C during python3's installation): Morvane was not started.\n"
    REPAIRED = ("dpkg's package database was left interrupted by an installation that was stopped: it is "
                "repaired first (dpkg --configure -a).\n")

    def run_sh_installing(self, fixture, out, hold=""):
        """run.sh with python3 hidden (a mount namespace), its installation the fixture's stand-in apt-get
        over the real dpkg (DPKG_ADMINDIR the fixture's), held at `hold`; what it says goes to `out`."""
        with open(out, "w") as log:
            return subprocess.Popen(
                ["unshare", "-m", "sh", "-c", 'mount --bind /dev/null /usr/bin/python3 && exec bash "$0"',
                 os.path.join(SOURCE, "run.sh")], stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT,
                env=dict(os.environ, PATH=os.path.join(fixture, "bin") + ":/usr/sbin:/usr/bin:/sbin:/bin",
                         DPKG_ADMINDIR=os.path.join(fixture, "admin"), DPKG_FORCE="not-root,script-chrootless",
                         MORVANE_DPKG_HOLD=hold))

    @staticmethod
    def database(fixture):
        """The fixture's database as apt and dpkg see it: "interrupted" (a journal entry dpkg did not fold
        in: apt refuses to install), "audit" (dpkg --audit names a package), else the package's state."""
        admin = os.path.join(fixture, "admin")
        if any(name[:1].isdigit() for name in os.listdir(os.path.join(admin, "updates"))):
            return "interrupted"
        if subprocess.run(["dpkg", "--audit"], capture_output=True, text=True,
                          env=dict(os.environ, DPKG_ADMINDIR=admin)).stdout.strip():
            return "audit"
        states = [line for line in events.read_text(os.path.join(admin, "status")).splitlines()
                  if line.startswith("Status: ")]
        return states[0][len("Status: "):] if states else "empty"

    def test_AStopDuringDpkgsStepWaitsForItAndAForcedOneIsRepaired(self):
        """A Ctrl+C at each moment of the installation: while apt-get downloads (holding both of dpkg's
        locks) it stops at once, for a download loses nothing; while dpkg unpacks or configures, or
        apt-get is between its two dpkg runs (no dpkg runs, and apt-get holds dpkg's frontend lock alone),
        the stop waits for dpkg's step (said in one line) and leaves the database whole, and so it does
        through each moment that follows (apt-get between its two dpkg runs, its second run: held in
        turn); a second Ctrl+C then stops dpkg at once, and the next start repairs what that left."""
        if os.geteuid() != 0 or subprocess.run(["unshare", "-m", "true"], capture_output=True).returncode != 0:
            self.skipTest("no mount namespace can be made here")
        for held, signals in ((("download",), 1), (("unpack",), 1), (("configure",), 1),
                              (("unpack", "between", "configure"), 1), (("between", "configure"), 1),
                              (("unpack",), 2), (("configure",), 2)):
            moment = held[0]
            with self.subTest(held=" ".join(held), signals=signals), \
                    tempfile.TemporaryDirectory(prefix="run-start-") as folder:
                fixture = os.path.join(folder, "dpkg")
                subprocess.run(["bash", os.path.join(SOURCE, "tests", "scripts", "dpkgStandIn.sh"), fixture],
                               check=True)
                out = os.path.join(folder, "out")
                run_sh = self.run_sh_installing(fixture, out, " ".join(held))
                try:
                    until("the installation's " + moment, lambda: os.path.exists(os.path.join(fixture, "at-" + moment)))
                    run_sh.send_signal(signal.SIGINT)
                    if moment != "download":
                        until("the line that the stop waits", lambda: self.WAITS in events.read_text(out))
                        for step in held:
                            until("the installation's " + step, lambda: os.path.exists(os.path.join(fixture, "at-" + step)))
                            time.sleep(AT_ONCE)
                            self.assertIsNone(run_sh.poll(), "the stop did not wait for the installation's " + step)
                            if signals == 2:
                                run_sh.send_signal(signal.SIGINT)
                                break
                            open(os.path.join(fixture, "go-" + step), "w").close()
                    run_sh.wait(BOUND)
                finally:
                    if run_sh.poll() is None:
                        run_sh.kill()
                        run_sh.wait()
                    open(os.path.join(fixture, "go"), "w").close()  # (a maintainer script left: it ends)
                self.assertEqual(events.read_text(out), self.INSTALLING + ("" if moment == "download" else self.WAITS)
                                 + self.STOPPED)
                self.assertEqual(run_sh.returncode, 130)
                if signals == 1:
                    self.assertEqual(self.database(fixture), "empty" if moment == "download" else "install ok installed")
                    continue
                self.assertEqual(self.database(fixture), "interrupted")
                os.unlink(os.path.join(fixture, "go"))
                again = self.run_sh_installing(fixture, out)
                again.wait(BOUND)
                self.assertEqual(events.read_text(out), self.INSTALLING + self.REPAIRED + "The start failed: the "
                                 "installation of python3 ended with status 0; Morvane was not started.\n")
                self.assertEqual(self.database(fixture), "install ok installed")


if __name__ == "__main__":
    run_suite(unittest.defaultTestLoader.loadTestsFromModule(sys.modules[__name__]), "RunStart")
