#!/usr/bin/env python3
"""run.sh's start (scripts/runsup/start.py) where it needs no Wine:
- the build's job count is nproc's, whatever limits it (CPU affinity, OMP_NUM_THREADS, OMP_THREAD_LIMIT);
- after a fault of the supervisor itself, a Wine folder without its ready mark is removed (whoever made
  it), one marked ready is kept, and one line says what happened;
- a signal stops a command of the start with TERM first; signals that come together stop it at once
  (TERM, then KILL at the next);
- a child's end wakes the event core's wait at once, even when it came just before the wait began;
- a second start of a run's folder is refused at once, naming the first;
- a Wine folder an earlier start left half set up (no ready mark) is made anew, one marked ready kept;
- a build folder that cannot be written is named in one line;
- an earlier run's virtual display is ended only when it is the process run.state recorded (its number
  and start time);
- a failing subTest is a failed case of its own in the results file.
Its waits and bounds are multiplied by the machine's time factor as the suite starts (F).

  runStart_test.py [RESULTS]   Google Test style results go to RESULTS when named
"""
import contextlib
import io
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import xml.etree.ElementTree as ElementTree
from unittest import mock

SCRIPTS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts")
sys.path.insert(0, SCRIPTS)
from runsup import events, start  # noqa: E402
from runsup.options import Options  # noqa: E402
from unittestResults import Noted, run_suite, time_factor, write_results  # noqa: E402

F = time_factor()
BOUND = 10 * F     # how long a case waits for anything (a hang guard)
AT_ONCE = 1.0 * F  # what a user takes for "at once"


def until(what, test):
    end = time.monotonic() + BOUND
    while not test():
        if time.monotonic() > end:
            raise AssertionError("waited in vain for " + what)
        time.sleep(0.01)


def when(what, test, action):
    """`action` once `test` holds (in a thread of its own, the case going on meanwhile)."""
    thread = threading.Thread(target=lambda: (until(what, test), action()), daemon=True)
    thread.start()
    return thread


class BuildJobs(unittest.TestCase):
    def test_TheJobCountIsNprocs(self):
        cores = sorted(os.sched_getaffinity(0))
        # (what limits it: CPU affinity as taskset sets it, and the OpenMP variables nproc reads)
        for cpus, env in ((cores[:1], {}), (cores[:2], {}), (cores, {}), (cores[:1], {"OMP_NUM_THREADS": "3"}),
                          (cores, {"OMP_NUM_THREADS": "5,2"}), (cores, {"OMP_NUM_THREADS": "4", "OMP_THREAD_LIMIT": "2"}),
                          (cores[:2], {"OMP_NUM_THREADS": "0"})):
            with self.subTest(cpus=cpus, env=env):
                environ = {k: v for k, v in os.environ.items() if not k.startswith("OMP_")}
                environ.update(env)
                mask = ",".join(map(str, cpus))
                nproc = subprocess.run(["taskset", "-c", mask, "nproc"], env=environ, capture_output=True,
                                       text=True, check=True).stdout.strip()
                jobs = subprocess.run(["taskset", "-c", mask, sys.executable, "-c",
                                       "import sys; sys.path.insert(0, %r); from runsup.start import build_jobs; "
                                       "print(build_jobs())" % SCRIPTS],
                                      env=environ, capture_output=True, text=True, check=True).stdout.strip()
                self.assertEqual(jobs, nproc)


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


class StoppedStep(unittest.TestCase):
    def stop_step(self, script, history):
        """A command of the start (`script`, told a file to write to and one to make once it runs) stopped
        by run.sh's channel writing `history` once it runs: the signals taken, what it wrote, how long the
        step took."""
        channel, run_sh = os.pipe()
        try:
            run = start.Start(Options(channel=channel, run_pid=os.getpid()))
            with tempfile.TemporaryDirectory(prefix="run-start-") as folder:
                out, ready = os.path.join(folder, "out"), os.path.join(folder, "ready")
                sender = when("the command to run", lambda: os.path.exists(ready), lambda: os.write(run_sh, history))
                began = time.monotonic()
                with self.assertRaises(start.StartStopped):
                    run.step(["sh", "-c", script, "step", out, ready], quiet=True)
                took = time.monotonic() - began
                sender.join()
                return run.ev.signals, events.read_text(out), took
        finally:
            os.close(run_sh)

    def test_ASignalStopsTheStepWithTermFirst(self):
        """One signal: the command is told TERM (and, ending at it, ends at once), not KILLed after the
        grace."""
        signals, wrote, took = self.stop_step('trap \'echo TERM >"$1"; exit 0\' TERM; echo >"$2"; '
                                              'while :; do sleep 0.05; done', b"T\n")
        self.assertEqual(signals, "T")
        self.assertEqual(wrote, "TERM\n", "the command was not told TERM")
        self.assertLess(took, 3 * F)

    def test_SignalsComeTogetherKillTheStepAtOnce(self):
        """A command of the start that takes its time to end after TERM, and two signals that reach the
        supervisor together (run.sh's channel says "T" and "TI" in one write): the first stops it, the
        second is the next signal, which KILLs it at once instead of after the 5 s grace."""
        signals, _, took = self.stop_step('trap "" TERM; echo >"$2"; exec sleep 600', b"T\nTI\n")
        self.assertLess(took, 3 * F)
        self.assertEqual(signals, "TI")


class EventCore(unittest.TestCase):
    def test_AChildsEndWakesThePollAtOnce(self):
        """A child that ended after its caller last looked, just before poll() began, wakes it at once,
        whether it was watched before it ended or only after: its end is news, not something to wait for."""
        for watched in ("before its end", "after its end"):
            with self.subTest(watched=watched):
                ev = events.Events(None)
                child = events.Child(["sh", "-c", "read _"], stdin=subprocess.PIPE)
                if watched == "before its end":
                    ev.watch(child)
                child.process.stdin.close()  # (released: it ends)
                until("the child's end", lambda: events.proc_stat(child.pid)[:1] == ["Z"])
                if watched == "after its end":
                    ev.watch(child)
                began = time.monotonic()
                ev.poll(BOUND)
                self.assertLess(time.monotonic() - began, AT_ONCE, "the poll waited out its time")
                self.assertTrue(child.done)


# The first run, as far as the folder's lock goes: it takes the lock, says so, and holds it until its input ends.
HOLD_LOCK = ("import fcntl, sys; f = open(sys.argv[1], 'a'); fcntl.flock(f, fcntl.LOCK_EX); print('held', flush=True); "
             "sys.stdin.read()")


class RunFolder(unittest.TestCase):
    def test_ASecondStartOfTheFolderIsRefusedAtOnce(self):
        """A run folder whose lock a first run holds (run.pid names its run.sh): a second start (the
        supervisor itself) is refused at once with the line that names the first, status 1, and leaves
        the first's run.pid as it was."""
        with tempfile.TemporaryDirectory(prefix="run-start-") as run_dir:
            pid_file = os.path.join(run_dir, "run.pid")
            first = subprocess.Popen([sys.executable, "-c", HOLD_LOCK, os.path.join(run_dir, "run.lock")],
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
            try:
                self.assertEqual(first.stdout.readline(), "held\n")
                with open(pid_file, "w") as f:
                    f.write("%d\n" % first.pid)
                try:
                    second = subprocess.run([sys.executable, os.path.join(SCRIPTS, "run_supervisor.py"), "--no-build"],
                                            env=dict(os.environ, MORVANE_RUN_DIR=run_dir), stdin=subprocess.DEVNULL,
                                            capture_output=True, text=True, timeout=5 * F)
                except subprocess.TimeoutExpired:
                    self.fail("the second start waited for the first (%d s) instead of being refused" % (5 * F))
                self.assertEqual(second.stderr, "Morvane is already running from this folder (process %d).\n"
                                 "Close it first, or press Ctrl+C in its terminal.\n" % first.pid)
                self.assertEqual(second.stdout, "")
                self.assertEqual(second.returncode, 1)
                self.assertEqual(events.read_text(pid_file), "%d\n" % first.pid, "the first run's run.pid changed")
            finally:
                first.stdin.close()
                first.wait(BOUND)


# Wine's commands as the folder's set-up runs them, noted in $LOG; wineboot makes what it would.
WINE_STAND_INS = {
    "wineserver": 'echo "wineserver $*" >>"$LOG"',
    "wineboot": 'echo "wineboot $*" >>"$LOG"; mkdir -p "$WINEPREFIX/drive_c/windows/Fonts"',
    "wine": 'echo "wine $*" >>"$LOG"',
}


class WineFolder(unittest.TestCase):
    def test_AHalfSetUpFolderIsMadeAnew(self):
        """A Wine folder an earlier start left without its ready mark (it was killed during wineboot) is
        removed and set up anew, and one line says so; one marked ready is kept as it is."""
        for marked in (False, True):
            with self.subTest(marked=marked), tempfile.TemporaryDirectory(prefix="run-start-") as run_dir:
                tools, prefix, log = (os.path.join(run_dir, name) for name in ("bin", "wineprefix", "log"))
                os.makedirs(tools)
                for name, script in WINE_STAND_INS.items():
                    with open(os.path.join(tools, name), "w") as f:
                        f.write("#!/bin/sh\n%s\n" % script)
                    os.chmod(os.path.join(tools, name), 0o755)
                os.makedirs(os.path.join(prefix, "drive_c"))
                left = os.path.join(prefix, "system.reg")  # (what the earlier start left half written)
                open(left, "w").close()
                if marked:
                    open(os.path.join(prefix, start.READY_MARK), "w").close()
                said = io.StringIO()
                env = {"PATH": tools + os.pathsep + os.environ["PATH"], "WINEPREFIX": prefix, "LOG": log,
                       "WINEDLLOVERRIDES": "mscoree,mshtml="}
                with mock.patch.dict(os.environ, env), mock.patch.object(start.Start, "hold_desktop"), \
                        contextlib.redirect_stdout(said):
                    run = start.Start(Options(run_pid=os.getpid()))
                    run.run.prefix, run.run.closer_exe, run.run.wine_audio = prefix, "MorvaneClose.exe", "alsa"
                    run.set_up_prefix()
                lines = said.getvalue().splitlines()
                anew = "An earlier start left Wine's folder %s half set up: it is made anew." % prefix
                self.assertEqual(os.path.exists(left), marked, "the folder marked ready was made anew" if marked
                                 else "the half set-up folder was set up over (what it held is left)")
                self.assertEqual(anew in lines, not marked, "the line on the half set-up folder")
                self.assertEqual("wineboot -i" in events.read_text(log).splitlines(), not marked, "Wine's set-up")
                self.assertTrue(os.path.isfile(os.path.join(prefix, start.READY_MARK)), "no ready mark")


class UnwritableBuildFolder(unittest.TestCase):
    def test_ABuildFolderThatCannotBeWrittenIsSaid(self):
        """A build folder that cannot be made (a plain file holds its name) ends the start with one line
        that names it, status 1."""
        with tempfile.TemporaryDirectory(prefix="run-start-") as source:
            open(os.path.join(source, "build"), "w").close()
            said = io.StringIO()
            cwd = os.getcwd()
            os.chdir(source)
            try:
                with contextlib.redirect_stderr(said), self.assertRaises(SystemExit) as leave:
                    start.Start(Options(run_pid=os.getpid())).take_build(os.path.join("build", "win64"))
            finally:
                os.chdir(cwd)
            self.assertEqual(leave.exception.code, 1)
            self.assertEqual(said.getvalue(), "run.sh: cannot write the build folder %s/build (File exists); check "
                             "its permissions.\n" % source)


class LeftDisplay(unittest.TestCase):
    def test_OnlyTheDisplayTheRunRecordedIsEnded(self):
        """A later start ends an earlier run's virtual display only when both its number and its start
        time are the ones run.state holds: a process given the same number later is a stranger's."""
        with tempfile.TemporaryDirectory(prefix="run-start-") as run_dir:
            fake = os.path.join(run_dir, "Xvfb")  # (a process called Xvfb: its name is its program's)
            os.symlink(shutil.which("sleep"), fake)
            for recorded, ended in (("same", True), ("other", False)):
                with self.subTest(start_time=recorded):
                    display = subprocess.Popen([fake, str(BOUND)], start_new_session=True)
                    try:
                        began = events.start_time(display.pid)
                        began = began if recorded == "same" else str(int(began) + 1)
                        run = start.Start(Options(run_pid=os.getpid()))
                        run.run.prefix = os.path.join(run_dir, "wineprefix")  # (none: no Wine server to end)
                        run.run.state_file = os.path.join(run_dir, "run.state")
                        start.RunState(xvfb="%d %s" % (display.pid, began), display=":99",
                                       managed="N").write(run.run.state_file)
                        said = io.StringIO()
                        with contextlib.redirect_stdout(said):
                            run.end_leftovers()
                        self.assertEqual(display.poll() is not None, ended)
                        self.assertEqual("left its virtual display running: ended now." in said.getvalue(), ended)
                        self.assertFalse(os.path.exists(run.run.state_file), "run.state is left")
                    finally:
                        display.kill()
                        display.wait()


class ResultsFile(unittest.TestCase):
    def test_AFailingSubTestIsAFailedCase(self):
        """A table whose second row fails and third raises: each is a failed case in the results file,
        named after the test and the row's parameters; the test itself is not called passed."""
        class Planted(unittest.TestCase):
            def test_Passes(self):
                pass

            def test_Table(self):
                for n in (1, 2, 3):
                    with self.subTest(n=n):
                        self.assertNotEqual(n, 2, "planted")
                        if n == 3:
                            raise KeyError("planted")

        result = unittest.TextTestRunner(stream=io.StringIO(), resultclass=Noted).run(
            unittest.defaultTestLoader.loadTestsFromTestCase(Planted))
        with tempfile.TemporaryDirectory(prefix="run-start-") as folder:
            path = os.path.join(folder, "results.xml")
            write_results(path, "Planted", result.verdicts)
            root = ElementTree.parse(path).getroot()
        cases = {case.get("name"): case.find("failure") is not None for case in root.iter("testcase")}
        self.assertEqual(cases, {"Passes": False, "Table (n=2)": True, "Table (n=3)": True})
        self.assertEqual(root.get("failures"), "2")


if __name__ == "__main__":
    run_suite(unittest.defaultTestLoader.loadTestsFromModule(sys.modules[__name__]), "RunStart")
