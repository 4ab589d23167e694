#!/usr/bin/env python3
"""run.sh's hand-over to its supervisor, a Ctrl+C (INT to the whole job, as a terminal sends it) or a
TERM (to run.sh alone) landing in each of its moments. Each moment is held until the signal has been
taken, so that it is met every time, however busy the machine: run.sh runs from a source tree of its
own (a copy of run.sh and scripts/) where stand-ins hold
- run.sh itself at a line (a DEBUG trap that bash reads from BASH_ENV): before it starts its
  supervisor, and with the supervisor started before it opens the channel to it;
- the supervisor's process before it ignores the terminal's signals (a stand-in `setsid` that takes
  them as the shell it stands for would: a Ctrl+C ends it), and while its session is made (the same,
  with them ignored);
- the supervisor running, before it tells run.sh so (USR1) and after, before it takes signals in (a
  stand-in scripts/run_supervisor.py that holds, then runs the real one);
- run.sh as each of its commands that opens descriptors (exec N<...: its pipes, its channel) has begun,
  past where bash takes the signals that came before, with its redirections not yet made: the signal's
  trap is still to run as bash makes them (its trace line, set -x, waits in a full pipe meanwhile).
Every run is stopped: one line, last, says so, run.sh ends with its signal's status, and nothing of
the run is left. And a bad MORVANE_TIMEOUT_SCALE is refused before the supervisor starts, in test.sh's
line. No Wine is needed: the start is stopped before its first command.

  runHandOver_test.py [RESULTS]   Google Test style results go to RESULTS when named
"""
import fcntl
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SRC_DIR = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, HERE)
from unittestResults import run_suite, time_factor  # noqa: E402

PYTHON = "/usr/bin/python3"  # (the system's: it starts at once, whatever else is on PATH)
STOP_LINE = "The start is stopped (%s before Morvane was started): Morvane was not started."
SIGNALS = {"INT": (signal.SIGINT, "Ctrl+C", 130), "TERM": (signal.SIGTERM, "TERM", 143)}

# The moments: NAME, the line run.sh is held at (the start of the command as bash shows it), how the
# stand-in setsid holds (default: the terminal's signals at their default; ignored), where the
# supervisor holds (before or after it tells run.sh that it runs). Held processes are released
# together once the signal has been taken.
MOMENTS = (
    ("BeforeTheSupervisorIsStarted", "exec 3<&0", None, None),
    ("BeforeTheChannelIsOpen", "channel=4", None, "before-ready"),
    ("BeforeItIgnoresTheTerminalsSignals", None, "default", None),
    ("WhileItsSessionIsMade", None, "ignored", None),
    ("BeforeItSaysItRuns", None, None, "before-ready"),
    ("BeforeItTakesSignalsIn", None, None, "after-ready"),
)

# Read by every bash the run starts (BASH_ENV); only run.sh itself is held. (A DEBUG trap is not
# inherited by subshells or functions: it sees run.sh's own lines alone.) The hold at a line naps on a
# fifo nobody writes, so that a signal's trap runs while it holds. The hold in the Nth command that
# opens descriptors (MORVANE_TEST_TRACE_AT) names it and turns tracing on into a full pipe
# (MORVANE_TEST_TRACE_FD), last (nothing of the trap is traced): bash writes the command's trace line
# after it has taken the signals that came before, and makes its redirections after that; tracing is
# off again from the next command on. Once run.sh reads its supervisor's status, it marks so.
HOOK = r"""
if [ "${0##*/}" = run.sh ]; then
  morvane_test_mark() {
    local stat
    read -r -a stat </proc/$$/stat   # (its number and start time, as the stand-ins mark theirs)
    echo "$$ ${stat[21]}" >"$MORVANE_TEST_DIR/held-run.sh"
  }
  morvane_test_hold() {
    morvane_test_mark
    until [ -e "$MORVANE_TEST_DIR/release" ]; do read -r -t 0.01 _ <>"$MORVANE_TEST_DIR/nap"; done
  }
  morvane_test_trace() {
    echo "$BASH_COMMAND" >"$MORVANE_TEST_DIR/command"
    morvane_test_mark
    PS4='+ ' BASH_XTRACEFD=$MORVANE_TEST_TRACE_FD
    set -x
  }
  morvane_test_opens=0
  trap '[[ $- == *x* ]] && set +x
    [ -n "${MORVANE_TEST_HOLD_AT:-}" ] && [[ $BASH_COMMAND == "$MORVANE_TEST_HOLD_AT"* ]] && morvane_test_hold
    [[ $BASH_COMMAND == "read_line status"* ]] && : >"$MORVANE_TEST_DIR/reading"
    [[ $BASH_COMMAND == "exec "* ]] && ((++morvane_test_opens == ${MORVANE_TEST_TRACE_AT:-0})) && morvane_test_trace' DEBUG
fi
"""

# What the stand-ins share: a hold that marks itself (number and start time) and waits for the release.
HOLD = r"""
import os, signal, sys, time
test_dir = os.environ["MORVANE_TEST_DIR"]


def hold(name):
    with open("/proc/self/stat") as f:
        began = f.read().rsplit(")", 1)[1].split()[19]
    with open(os.path.join(test_dir, "held-" + name), "w") as f:
        f.write("%d %s\n" % (os.getpid(), began))
    while not os.path.exists(os.path.join(test_dir, "release")):
        time.sleep(0.005)
"""

SETSID = "#!%s\n" % PYTHON + HOLD + r"""
how = os.environ.get("MORVANE_TEST_SETSID")
terminal = (signal.SIGINT, signal.SIGTERM, signal.SIGHUP)
if how:
    if how == "default":  # (the shell before its trap: the terminal's signals end it)
        for number in terminal:
            signal.signal(number, signal.SIG_DFL)
    hold("setsid")
    for number in terminal:
        signal.signal(number, signal.SIG_IGN)
mine = os.path.dirname(os.path.abspath(__file__))
real = next(p for p in (os.path.join(d, "setsid") for d in os.environ["PATH"].split(os.pathsep)
                        if os.path.abspath(d) != mine) if os.access(p, os.X_OK))
os.execv(real, ["setsid"] + sys.argv[1:])
"""

SUPERVISOR = "#!%s\n" % PYTHON + HOLD + r"""
import runpy
how = os.environ.get("MORVANE_TEST_SUPERVISOR")
if how == "before-ready":
    hold("supervisor")
elif how == "after-ready":
    os.kill(int(sys.argv[sys.argv.index("--run-pid") + 1]), signal.SIGUSR1)
    hold("supervisor")
real = os.path.join(os.path.dirname(os.path.abspath(__file__)), "run_supervisor_real.py")
sys.argv[0] = real
runpy.run_path(real, run_name="__main__")
"""


def start_time(pid):
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[19]
    except OSError:
        return None


def writing_to_pipe(pid):
    """Whether process `pid` waits to write into a pipe (a full one)."""
    try:
        with open("/proc/%d/wchan" % pid) as f:
            return "pipe_write" in f.read()
    except OSError:
        return False


def full_pipe():
    """A pipe whose buffer is full: (its reading end, its writing end, which blocks; a descriptor above
    those run.sh uses)."""
    read_end, write_end = os.pipe()
    os.set_blocking(write_end, False)
    try:
        while True:
            os.write(write_end, b"\n" * 4096)
    except BlockingIOError:
        pass
    os.set_blocking(write_end, True)
    high = fcntl.fcntl(write_end, fcntl.F_DUPFD, 100)
    os.close(write_end)
    return read_end, high


def pending(pid):
    """The signals sent to process `pid` that it has not taken yet (a mask)."""
    mask = 0
    try:
        with open("/proc/%d/status" % pid) as f:
            for line in f:
                if line.startswith(("SigPnd:", "ShdPnd:")):
                    mask |= int(line.split()[1], 16)
    except OSError:
        pass
    return mask


def as_a_job():
    """run.sh as a terminal starts a job: a process group of its own, INT and PIPE at their default
    (whatever the test was started with)."""
    os.setpgid(0, 0)
    signal.signal(signal.SIGINT, signal.SIG_DFL)
    signal.signal(signal.SIGPIPE, signal.SIG_DFL)


class HandOver(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.factor = time_factor()

    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="run-handover-")
        self.tree = os.path.join(self.work, "tree")
        os.makedirs(self.tree)
        shutil.copy2(os.path.join(SRC_DIR, "run.sh"), self.tree)
        shutil.copytree(os.path.join(SRC_DIR, "scripts"), os.path.join(self.tree, "scripts"),
                        ignore=shutil.ignore_patterns("__pycache__"))
        scripts = os.path.join(self.tree, "scripts")
        os.rename(os.path.join(scripts, "run_supervisor.py"), os.path.join(scripts, "run_supervisor_real.py"))
        self.write(os.path.join(scripts, "run_supervisor.py"), SUPERVISOR)
        self.bin = os.path.join(self.work, "bin")
        os.makedirs(self.bin)
        self.write(os.path.join(self.bin, "setsid"), SETSID)
        self.write(os.path.join(self.work, "hook.sh"), HOOK)
        os.mkfifo(os.path.join(self.work, "nap"))
        self.run_sh = None

    def tearDown(self):
        self.end_run()
        shutil.rmtree(self.work, ignore_errors=True)

    def end_run(self):
        """What is left of the run ends, and its marks and run folder go: the next run starts afresh."""
        open(os.path.join(self.work, "release"), "w").close()
        if self.run_sh is not None and self.run_sh.poll() is None:
            os.killpg(self.run_sh.pid, signal.SIGKILL)
            self.run_sh.wait()
        for pid, began in self.recorded():  # (a held process that is still there, and what it started)
            if start_time(pid) == began:
                try:
                    os.killpg(pid, signal.SIGKILL) if os.getpgid(pid) == pid else os.kill(pid, signal.SIGKILL)
                except OSError:
                    pass
        for name in os.listdir(self.work):
            if name.startswith("held-") or name in ("release", "reading", "command"):
                os.unlink(os.path.join(self.work, name))
        shutil.rmtree(os.path.join(self.work, "run"), ignore_errors=True)

    @staticmethod
    def write(path, text):
        with open(path, "w") as f:
            f.write(text)
        os.chmod(path, 0o755)

    def held_command(self):
        """The command run.sh was held in (as the hook names it), "" when none."""
        try:
            with open(os.path.join(self.work, "command")) as f:
                return f.read().strip()
        except OSError:
            return ""

    def recorded(self):
        """The held processes (number, start time), as each marked itself."""
        found = []
        for name in os.listdir(self.work):
            if name.startswith("held-"):
                with open(os.path.join(self.work, name)) as f:
                    words = f.read().split()
                if len(words) == 2:
                    found.append((int(words[0]), words[1]))
        return found

    def wait_for(self, what, seconds):
        end = time.monotonic() + seconds * self.factor
        while not what():
            if time.monotonic() > end:
                return False
            time.sleep(0.005)
        return True

    def stop_in(self, at, setsid, supervisor, name, opening=None):
        """run.sh held at the moment, the signal `name` sent there; its status and what it said. With
        `opening` (N), the moment is run.sh in its Nth command that opens descriptors, or, when it has
        fewer, run.sh waiting for its supervisor's status (the file "command" names the one held)."""
        number, _, _ = SIGNALS[name]
        env = dict(os.environ, MORVANE_TEST_DIR=self.work, BASH_ENV=os.path.join(self.work, "hook.sh"),
                   PATH=self.bin + os.pathsep + os.environ["PATH"], MORVANE_RUN_DIR=os.path.join(self.work, "run"))
        trace = full_pipe() if opening else (None, None)
        self.addCleanup(lambda: [os.close(fd) for fd in trace if fd is not None])
        for key, value in (("MORVANE_TEST_HOLD_AT", at), ("MORVANE_TEST_SETSID", setsid),
                           ("MORVANE_TEST_SUPERVISOR", supervisor), ("MORVANE_TEST_TRACE_AT", opening),
                           ("MORVANE_TEST_TRACE_FD", trace[1])):
            if value:
                env[key] = str(value)
            else:
                env.pop(key, None)
        env.pop("DISPLAY", None)   # (the run's decision on 32-bit programs goes with it: one per run)
        log = os.path.join(self.work, "run.log")
        with open(log, "w") as out:
            self.run_sh = subprocess.Popen([os.path.join(self.tree, "run.sh"), "--no-build", "--audio-file"],
                                           stdin=subprocess.PIPE, stdout=out, stderr=subprocess.STDOUT, env=env,
                                           preexec_fn=as_a_job, pass_fds=trace[1:] if opening else ())
        marks = ["held-run.sh"] if at else []
        marks += ["held-setsid"] if setsid else []
        marks += ["held-supervisor"] if supervisor else []
        marks += [] if at or opening else ["reading"]  # (run.sh runs on: it waits for its supervisor's status)
        there = lambda mark: os.path.exists(os.path.join(self.work, mark))  # noqa: E731
        if opening:  # (held once its trace line waits in the pipe)
            self.assertTrue(self.wait_for(lambda: there("reading") or there("held-run.sh") and writing_to_pipe(
                self.run_sh.pid), 20), "the moment never came: run.sh neither held in a command nor reading")
        self.assertTrue(self.wait_for(lambda: all(there(m) for m in marks), 20),
                        "the moment never came: %s not there" % [m for m in marks if not there(m)])
        if name == "INT":
            os.killpg(self.run_sh.pid, number)
        else:
            os.kill(self.run_sh.pid, number)
        taken = self.wait_for(lambda: not pending(self.run_sh.pid) & (1 << (number - 1)), 10)
        self.assertTrue(taken, "run.sh did not take the %s" % name)
        open(os.path.join(self.work, "release"), "w").close()
        if opening:
            os.read(trace[0], 1 << 20)  # (its trace line goes on)
        try:
            status = self.run_sh.wait(20 * self.factor)
        except subprocess.TimeoutExpired:
            status = None
        self.run_sh.stdin.close()
        with open(log) as f:
            return status, f.read()

    def check_moment(self, at, setsid, supervisor, name, opening=None):
        _, words, status = SIGNALS[name]
        got, said = self.stop_in(at, setsid, supervisor, name, opening)
        lines = said.rstrip("\n").split("\n")
        if opening:
            said = "(held in: %s)\n%s" % (self.held_command(), said)
        self.assertEqual((got, lines[-1]), (status, STOP_LINE % words), "the status and the last line: %s" % said)
        self.assertEqual(said.count("The start is stopped"), 1, "the stop said more than once: %s" % said)
        self.assertNotIn("Traceback", said)
        for pid, began in self.recorded():
            self.assertTrue(self.wait_for(lambda: start_time(pid) != began, 10), "process %d of the run is left" % pid)
        self.assertFalse(os.path.exists(os.path.join(self.work, "run", "run.state")), "run.state is left")

    def check_each_opening(self, name):
        """The signal as each command of run.sh that opens descriptors begins (its pipes, its channel, up
        to its supervisor's start: there bash makes a process substitution's pipe, and parses its text),
        one run each, until run.sh waits for its supervisor's status with none left."""
        held = []
        for opening in range(1, 50):
            with self.subTest(opening=opening):
                self.check_moment(None, None, None, name, opening)
            if not self.held_command():
                break
            held.append(self.held_command())
            self.end_run()
        self.assertTrue(held, "no command that opens descriptors was held")

    def test_ABadTimeFactorIsRefusedBeforeAnythingStarts(self):
        """A MORVANE_TIMEOUT_SCALE that is no whole number from 1 to 99 is refused as test.sh refuses it
        (its line, status 2) before the supervisor is started (its stand-in marks itself as it starts,
        and holds); a whole number from 1 to 99 goes on to it."""
        env = dict(os.environ, MORVANE_TEST_DIR=self.work, MORVANE_TEST_SUPERVISOR="before-ready",
                   PATH=self.bin + os.pathsep + os.environ["PATH"], MORVANE_RUN_DIR=os.path.join(self.work, "run"))
        env.pop("DISPLAY", None)
        held = os.path.join(self.work, "held-supervisor")
        for given in ("0", "-3", "abc", "100", "5x", "7", "99"):
            with self.subTest(given=given):
                log = os.path.join(self.work, "run.log")
                with open(log, "w") as out:
                    self.run_sh = subprocess.Popen([os.path.join(self.tree, "run.sh"), "--no-build", "--audio-file"],
                                                   stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.STDOUT,
                                                   env=dict(env, MORVANE_TIMEOUT_SCALE=given), preexec_fn=as_a_job)
                ended = self.wait_for(lambda: self.run_sh.poll() is not None or os.path.exists(held), 20)
                started = os.path.exists(held)
                open(os.path.join(self.work, "release"), "w").close()
                if self.run_sh.poll() is None:
                    os.killpg(self.run_sh.pid, signal.SIGKILL)
                status = self.run_sh.wait()
                for pid, began in self.recorded():
                    if start_time(pid) == began:
                        os.kill(pid, signal.SIGKILL)
                for name in os.listdir(self.work):
                    if name.startswith("held-") or name == "release":
                        os.unlink(os.path.join(self.work, name))
                with open(log) as f:
                    said = f.read()
                self.assertTrue(ended, "run.sh neither ended nor started its supervisor: %s" % said)
                if given in ("7", "99"):
                    self.assertTrue(started, "a factor of %s was refused: %s" % (given, said))
                else:
                    self.assertFalse(started, "the supervisor was started: %s" % said)
                    self.assertEqual((status, said), (
                        2, "MORVANE_TIMEOUT_SCALE: a whole number from 1 to 99 (not '%s')\n" % given))


def case_name(signal_name, name):
    return "test_%s%s" % ("CtrlC" if signal_name == "INT" else "Term", name)


def add_case(name, at, setsid, supervisor, signal_name):
    setattr(HandOver, case_name(signal_name, name), lambda self: self.check_moment(at, setsid, supervisor, signal_name))


for row in MOMENTS:
    for sig in SIGNALS:
        add_case(*row, sig)
for sig in SIGNALS:
    setattr(HandOver, case_name(sig, "AsEachCommandThatOpensDescriptorsBegins"),
            lambda self, sig=sig: self.check_each_opening(sig))


if __name__ == "__main__":
    run_suite(unittest.defaultTestLoader.loadTestsFromTestCase(HandOver), "RunHandOver")
