"""What run.sh's Python suites share (runStart_test.py, runBuild_test.py, runWine_test.py): the time
factor and the bounds it scales, waits, and stand-ins of the commands the start runs (shell scripts, a
command held until the case releases it, Morvane's process as run.state records it, Wine's commands as
the folder's set-up runs them) and the folders they work in (a source folder for the build, a Wine run).
Importing it puts scripts/ first on the path, for runsup."""
import contextlib
import errno
import os
import shutil
import signal
import subprocess
import sys
import threading
import time
from unittest import mock

SCRIPTS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts")
sys.path.insert(0, SCRIPTS)
from runsup import events, start  # noqa: E402
from runsup.options import Options  # noqa: E402
from unittestResults import time_factor  # noqa: E402

SOURCE = os.path.dirname(SCRIPTS)
F = time_factor()
BOUND = 20 * F     # how long a case waits for anything (a hang guard)
AT_ONCE = 1.0 * F  # what a user takes for "at once"


def until(what, test, limit=BOUND):
    end = time.monotonic() + limit
    while not test():
        if time.monotonic() > end:
            raise AssertionError("waited in vain for " + what)
        time.sleep(0.01)


def when(what, test, action):
    """`action` once `test` holds (in a thread of its own, the case going on meanwhile)."""
    thread = threading.Thread(target=lambda: (until(what, test), action()), daemon=True)
    thread.start()
    return thread


def stand_in(folder, name, text):
    """An executable shell script `name` in `folder`."""
    path = os.path.join(folder, name)
    with open(path, "w") as f:
        f.write("#!/bin/sh\n" + text)
    os.chmod(path, 0o755)
    return path


class Held:
    """A stand-in command held until the test releases it: it reads a pipe (a FIFO) to its end."""

    def __init__(self, folder, name="release"):
        self.fifo = os.path.join(folder, name)
        os.mkfifo(self.fifo)

    def release(self):
        """Opened and closed for writing: the command holding it reads its end. (An open finds no reader
        until the command has opened it: it is tried again until then.)"""
        end = time.monotonic() + BOUND
        while True:
            try:
                os.close(os.open(self.fifo, os.O_WRONLY | os.O_NONBLOCK))
                return
            except OSError as error:
                if error.errno != errno.ENXIO or time.monotonic() > end:
                    raise
            time.sleep(0.02)


def morvane_stand_in(folder, seconds, **popen):
    """A stand-in of Morvane's process as an earlier run's run.state records it: `sleep` run under the name
    Wine gives Morvane's process (its /proc comm reads Morvane.exe)."""
    program = os.path.join(folder, start.MORVANE_PROCESS)
    if not os.path.lexists(program):
        os.symlink(shutil.which("sleep"), program)
    return subprocess.Popen([program, str(seconds)], **popen)


def end_recorded(pid, started):
    """Ends a stand-in the case recorded, when the process with that number is still it."""
    if pid and events.running(pid, started):
        os.kill(pid, signal.SIGKILL)


def display_number_claimed():
    """A display number of the case's own, claimed as an X server claims one: its lock file made (this
    process's number in it) where none is and nothing listens at its socket, so that no X server and no
    other case takes it while the case runs (the cases of these suites run beside each other). Returns
    the number and its lock file, which the caller removes."""
    with open("/proc/net/unix") as f:
        taken = f.read()
    for number in range(90, 200):
        path, lock = "/tmp/.X11-unix/X%d" % number, "/tmp/.X%d-lock" % number
        if os.path.exists(path) or " @%s\n" % path in taken:
            continue
        try:
            fd = os.open(lock, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o444)
        except FileExistsError:
            continue
        os.write(fd, b"%10d\n" % os.getpid())
        os.close(fd)
        return number, lock
    raise AssertionError("no display number from 90 to 199 is free")


# Wine's commands as the folder's set-up runs them, noted in $LOG; wineboot makes what it would.
WINE_STAND_INS = {
    "wineserver": 'echo "wineserver $*" >>"$LOG"',
    "wineboot": 'echo "wineboot $*" >>"$LOG"; mkdir -p "$WINEPREFIX/drive_c/windows/Fonts"',
    "wine": 'echo "wine $*" >>"$LOG"',
}


def build_source(folder):
    """FOLDER made a source folder for the build: its scripts/deps.sh finds everything installed, and its
    bin/ (for the cmake stand-in) comes first on PATH in the environment returned: (bin, that env)."""
    bin_dir = os.path.join(folder, "bin")
    os.makedirs(bin_dir)
    os.makedirs(os.path.join(folder, "scripts"))
    stand_in(os.path.join(folder, "scripts"), "deps.sh", "exit 0\n")
    return bin_dir, {"PATH": bin_dir + os.pathsep + os.environ["PATH"]}


def wine_run(run_dir, ready=True, wine=None):
    """Wine's commands as stand-ins (WINE_STAND_INS; `wine`: another script for wine) in RUN_DIR/bin, its
    folder RUN_DIR/wineprefix (marked set up when `ready`) and the stand-ins' log RUN_DIR/log: (the Wine
    folder, the log, the environment that runs them)."""
    tools, prefix, log = (os.path.join(run_dir, name) for name in ("bin", "wineprefix", "log"))
    os.makedirs(tools)
    for tool, script in WINE_STAND_INS.items():
        stand_in(tools, tool, script + "\n")
    if wine:
        stand_in(tools, "wine", wine)
    os.makedirs(prefix, exist_ok=True)
    if ready:
        open(os.path.join(prefix, start.READY_MARK), "w").close()
    return prefix, log, wine_env(run_dir)


def wine_env(run_dir):
    """The environment that runs the stand-ins wine_run made in RUN_DIR."""
    tools, prefix, log = (os.path.join(run_dir, name) for name in ("bin", "wineprefix", "log"))
    return {"PATH": tools + os.pathsep + os.environ["PATH"], "WINEPREFIX": prefix, "LOG": log,
            "WINEDLLOVERRIDES": "mscoree,mshtml="}


@contextlib.contextmanager
def wine_start(env, lines):
    """A start (runsup.start.Start) in the environment ENV of wine_run, its lines into LINES and Wine's
    desktop not held; its run's Wine folder, close program and sound driver (alsa) set."""
    with mock.patch.dict(os.environ, env), mock.patch.object(start.Start, "hold_desktop"), \
            contextlib.redirect_stdout(lines):
        run = start.Start(Options(run_pid=os.getpid()))
        run.run.prefix, run.run.closer_exe, run.run.wine_audio = env["WINEPREFIX"], "MorvaneClose.exe", "alsa"
        yield run
