"""The start of Morvane, step by step: the run's folder, the 32-bit check, what an earlier run left
running, the sound output, the build (with the display and the Wine server coming up beside it), the
Wine folder, the launch; then its close (runsup.close).

Before Morvane runs, any signal stops the start: the step under way ends (TERM to its session, KILL
after 5 s or at the next signal), a Wine folder that is not marked ready is removed, one line says so,
and the status is 130 (Ctrl+C), 143 (TERM) or 129 (the terminal closed, or run.sh killed outright: its
channel's end). A command of the start that fails, or cannot be started at all, ends it with one line
naming it.
"""
import fcntl
import os
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
import time
from dataclasses import dataclass, field
from typing import IO, List, Optional

from runsup import FAULT_LINE, NOT_STARTED
from runsup.close import Close, CloseTools, end_server, time_factor
from runsup.events import (SIGNAL_NAMES, STEP_GRACE_S, STOP_STATUS, Child, Events, Found, group_runs,
                           is_terminal_or_pipe, proc_stat, read_text, running, say, start_time)
from runsup.options import Options
from runsup.registry import machine_value, user_value

SRC_DIR = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
WHERE_BUILD = "during the build"
WHERE_WAIT = "while waiting for another build of %s"
WHERE_SETUP = "while Wine set up its folder"
WHERE_BEFORE = "before Morvane was started"
# Morvane's own limit for Wine's desktop on a quiet machine (source/app/wineDesktop.h), times the factor.
DESKTOP_LIMIT_S = 60
READY_MARK = ".morvane-ready"  # in the Wine folder, once its set-up is done
BOOT_ID = "/proc/sys/kernel/random/boot_id"  # the kernel's own, new at each boot
MACHINE_NOTE = "machine-32bit"  # in the run's folder: the 32-bit check's answer at this boot
AUDIO_KEY = r"HKCU\Software\Wine\Drivers"
X11_KEY = r"HKCU\Software\Wine\X11 Driver"
SETTINGS_KEY = r"HKCU\Software\Veltrano\Morvane"
# What Morvane's process is called once Wine runs it in it (its program's name): a process run.state names
# that is called otherwise is not the run's Morvane (not yet, or no more: its number was given again).
MORVANE_PROCESS = "Morvane.exe"
# Wine's crash debugger (its Debugger value, empty: none), in each view of the registry: the reg.exe
# option that names the view, and the key as the registry file holds it there.
DEBUGGER_KEY = r"HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug"
DEBUGGER_VIEWS = (("/reg:64", DEBUGGER_KEY),
                  ("/reg:32", r"HKLM\Software\Wow6432Node\Microsoft\Windows NT\CurrentVersion\AeDebug"))
# Whether the display argv[1] opens: status 0 when it does, 1 when it does not, 2 without Xlib.
DISPLAY_CHECK = """
import ctypes, sys
try:
    xlib = ctypes.CDLL("libX11.so.6")
except OSError:
    sys.exit(2)
xlib.XOpenDisplay.restype = ctypes.c_void_p
xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]
display = xlib.XOpenDisplay(sys.argv[1].encode())
if display:
    xlib.XCloseDisplay(display)
sys.exit(0 if display else 1)
"""


# What Debian's wine wrapper says at every command on a machine without 32-bit Wine: never Wine's
# reason for a failure.
WRAPPER_NOTE = ("it looks like wine32 is missing", "multiarch needs to be enabled",
                "execute \"dpkg --add-architecture", "apt-get install wine32")


@dataclass
class Step:
    """A command of the start under way: its child, its name in the lines, whether its output is kept;
    the file its error output goes to, if kept, and (a Wine command) whether it runs once more should it
    fail."""
    child: Child
    what: str
    capture: bool
    errors: Optional[IO] = None
    again: bool = False


def wine_words(errors):
    """The last line a failed Wine command wrote to `errors`, as its failure's line gives it
    (' (Wine said: "LINE")'); "" when it wrote none."""
    if not errors:
        return ""
    errors.seek(max(0, os.fstat(errors.fileno()).st_size - 65536))
    lines = [line.strip() for line in errors.read().decode("utf-8", "replace").splitlines()]
    lines = [line for line in lines if line and not line.startswith(WRAPPER_NOTE)]
    return ' (Wine said: "%s")' % lines[-1][:200] if lines else ""


class StartStopped(Exception):
    """A signal came before Morvane ran."""


class StartFailed(Exception):
    """A command of the start failed; the message says which."""


def unwritable(what, path, error=None):
    """A folder the run needs cannot be written: said in one line, and the run ends with status 1."""
    reason = " (%s)" % (error.strerror or error) if error is not None else ""
    say("run.sh: cannot write the %s %s%s; check its permissions." % (what, path, reason), err=True)
    raise SystemExit(1)


def configured(build_dir, settings):
    """Whether the build folder is configured with `settings` (its CMakeCache.txt's values: name to value),
    by the cmake on PATH, and that configuration was generated (build.ninja is not older than the cache):
    then `cmake --build` alone builds it, and its own check configures it again when a CMakeLists.txt or
    the toolchain file has changed."""
    cache, ninja = os.path.join(build_dir, "CMakeCache.txt"), os.path.join(build_dir, "build.ninja")
    values = {}
    for line in read_text(cache).split("\n"):
        name, equals, value = line.partition("=")
        if equals and line[:1] not in ("#", "/"):
            values[name.split(":")[0]] = value
    cmake = shutil.which("cmake")
    try:
        generated = os.path.getmtime(ninja) >= os.path.getmtime(cache)
    except OSError:
        return False
    return (generated and cmake is not None and "CMAKE_COMMAND" in values
            and os.path.realpath(cmake) == os.path.realpath(values["CMAKE_COMMAND"])
            and all(values.get(name) == value for name, value in settings.items()))


def build_jobs(environ=os.environ):
    """How many jobs the build runs, as nproc counts: the processors this process may run on (its CPU
    affinity), or OMP_NUM_THREADS where it is set (its first number), at most OMP_THREAD_LIMIT."""
    try:
        count = len(os.sched_getaffinity(0))
    except (AttributeError, OSError):
        count = os.cpu_count() or 1
    wanted = environ.get("OMP_NUM_THREADS", "").split(",")[0].strip()
    if wanted.isdigit() and int(wanted) > 0:
        count = int(wanted)
    limit = environ.get("OMP_THREAD_LIMIT", "").strip()
    if limit.isdigit() and int(limit) > 0:
        count = min(count, int(limit))
    return count


@dataclass
class RunState:
    """run.state: the processes of a run (number and start time, "PID START"), its display and whether
    that has a window manager (Y or N), for a later start to end them should its supervisor be killed
    outright."""
    supervisor: str = ""
    xvfb: str = ""
    display: str = ""
    managed: str = ""
    morvane: str = ""
    savemark: str = ""   # what Morvane's save of its settings writes into the registry (MORVANE_SAVE_MARK)
    desktop: str = ""    # the Wine desktop's holder (MorvaneClose --desktop)

    @staticmethod
    def read(path):
        state = RunState()
        for line in read_text(path).split("\n"):
            key, _, value = line.partition(" ")
            if key in RunState.__dataclass_fields__ and value:
                setattr(state, key, value)
        return state

    def write(self, path):
        with open(path, "w") as f:
            for key in RunState.__dataclass_fields__:
                if getattr(self, key):
                    f.write("%s %s\n" % (key, getattr(self, key)))

    def __bool__(self):
        return any(getattr(self, key) for key in RunState.__dataclass_fields__)


@dataclass
class Run:
    """What the start has found and made so far."""
    run_dir: str = ""
    prefix: str = ""
    state_file: str = ""
    build_name: str = ""
    note_32bit: str = ""
    exe: str = ""
    closer_exe: str = ""
    wine_audio: str = ""
    audio_mode: str = ""
    managed: str = "Y"         # whether the display has a window manager (N: the virtual one)
    where: Optional[str] = WHERE_BEFORE   # where a signal stops the start (None: Morvane runs)
    server_up: bool = False    # this start started the Wine server of its folder
    view: List[str] = field(default_factory=list)  # where Morvane's questions are answered


class Start:
    def __init__(self, options: Options, events: Optional[Events] = None):
        self.options = options
        self.ev = events or Events(options.channel)
        self.run = Run()
        self.lock = None
        self.build_lock = None
        self.xvfb: Optional[Child] = None
        self.xvfb_number: Optional[int] = None  # the pipe on which the virtual display says its number
        self.audio_setting: Optional[Step] = None  # Wine's sound driver being set (the folder's first command)
        self.morvane: Optional[Child] = None
        self.desktop: Optional[Child] = None  # the Wine desktop's holder: the Wine server's end ends it
        self.close: Optional[Close] = None   # the close of the run's Morvane, or of an earlier run's
        self.save_mark = ""  # what the run's Morvane writes into the registry once its settings are saved

    # ---- the start's commands

    def check_stop(self):
        if self.ev.signals:
            raise StartStopped()

    def step(self, argv, what=None, quiet=False, hide_stdout=False, capture=False, may_fail=False, keep=()):
        """Runs a command of the start in a session of its own and waits for it; a signal meanwhile ends
        it and the start. A status but 0 ends the start (StartFailed) unless `may_fail`, and so does a
        command that cannot be started. `keep`: descriptors the command inherits. Returns the status, or
        (status, stdout) with `capture`."""
        return self.end_step(self.begin_step(argv, what, quiet, hide_stdout, capture, keep), may_fail)

    def begin_step(self, argv, what=None, quiet=False, hide_stdout=False, capture=False, keep=(), errors=False):
        """Starts a command of the start, as step() does, and returns it (a Step) for end_step to wait for:
        the start goes on meanwhile. With `errors` its error output is kept (in a file without a name)."""
        self.check_stop()
        what = what or shlex.join(argv)
        out = subprocess.PIPE if capture else subprocess.DEVNULL if (quiet or hide_stdout) else None
        errors = tempfile.TemporaryFile() if errors else None
        try:
            child = Child(argv, stdin=subprocess.DEVNULL if quiet else None, stdout=out,
                          stderr=errors or (subprocess.DEVNULL if quiet else None), pass_fds=keep)
        except OSError as error:
            if errors:
                errors.close()
            raise StartFailed("%s could not be started: %s" % (what, error.strerror or error))
        self.ev.watch(child)
        return Step(child, what, capture, errors=errors)

    def end_step(self, step, may_fail=False):
        """Waits for a command begin_step started, as step() does."""
        child, what, capture = step.child, step.what, step.capture
        output = b""
        while not child.done:
            if self.ev.signals:
                self.ev.stop_process(child, cause=0)  # (the first signal: any later one KILLs it at once)
                raise StartStopped()
            ready = self.ev.poll(None, [child.process.stdout.fileno()] if capture and child.process.stdout else [])
            if ready:
                chunk = os.read(ready[0], 65536)
                output += chunk
                if not chunk:
                    child.process.stdout.close()
                    child.process.stdout = None
        if capture and child.process.stdout:
            output += child.process.stdout.read()
            child.process.stdout.close()
        failed = "%s ended with status %d%s" % (what, child.status, wine_words(step.errors)) if child.status else ""
        if step.errors:
            step.errors.close()
        if failed and not may_fail:
            if step.again:
                say("%s%s; it runs once more." % (failed[0].upper(), failed[1:]))
                return self.end_step(self.begin_wine(*child.argv[1:], again=False), may_fail)
            raise StartFailed(failed)
        return (child.status, output.decode("utf-8", "replace")) if capture else child.status

    def quiet_wine(self, *args, may_fail=False):
        return self.end_step(self.begin_wine(*args), may_fail)

    def begin_wine(self, *args, again=True):
        """A Wine command of the start (each sets a registry value: run twice, it does the same), begun.
        One that fails runs once more before the start gives up: on a busy machine one has failed once,
        saying nothing (status 1), where it worked in every other start. Wine's own words on a failure are
        kept for its line."""
        step = self.begin_step(["wine", *args], "the Wine command 'wine %s'" % " ".join(args), quiet=True,
                               errors=True)
        step.again = again
        return step

    def end_server(self):
        """The Wine server of the run's folder ends; each signal meanwhile ends the command under way
        (TERM, KILL after 5 s or at the next signal). True when one was running."""
        self.run.server_up = False
        return end_server(self.ev, CloseTools(self.run.closer_exe), cut=lambda index: True)

    # ---- the start

    def start(self):
        options, run = self.options, self.run
        # The run's folder is taken first, and what an earlier run of it left running is ended, before
        # anything is built: a second start of the folder is refused at once, and never builds.
        self.take_run_dir()
        self.decide_machine()
        build_dir = os.path.join("build", run.build_name)
        run.exe = os.path.join(build_dir, "source", "app", "Morvane.exe")
        run.closer_exe = os.path.join(build_dir, "source", "app", "MorvaneClose.exe")
        self.check_stop()
        self.end_leftovers()
        self.write_state()
        say(self.machine_line())
        arch = "x86_64" if run.build_name == "win64" else "i686"
        # What the launch needs and the build does not (the sound output, the display, the Wine server and
        # its services) comes up beside the build.
        self.choose_audio()
        self.start_display()
        self.start_wine()
        self.check_stop()
        if options.build:
            self.build(build_dir, arch)
        self.check_stop()
        if not os.path.isfile(run.exe):
            raise StartFailed("the build did not make %s" % run.exe)
        if arch == "i686":
            _, out = self.step(["dpkg-query", "-W", "-f=${Status}", "wine32:i386"], capture=True, may_fail=True)
            if "install ok installed" not in out:
                say("Morvane is built (%s), but 32-bit Wine (wine32:i386) is not installed here: see the message" % run.exe)
                say("of scripts/deps.sh above.")
                return 1

        self.wait_display()
        self.set_up_prefix()
        return self.run_morvane()

    def take_run_dir(self):
        """The run's folder (its Wine folder, settings and sound file), one run at a time."""
        run = self.run
        run.run_dir = os.environ.get("MORVANE_RUN_DIR") or os.path.join(SRC_DIR, "build", "run")
        try:
            os.makedirs(run.run_dir, exist_ok=True)
            self.lock = open(os.path.join(run.run_dir, "run.lock"), "a")
        except OSError as error:
            unwritable("run folder", run.run_dir, error)
        try:
            fcntl.flock(self.lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
        except OSError:
            self.lock.close()
            self.lock = None
            for line in self.refusal():
                say(line, err=True)
            raise SystemExit(1)
        run.prefix = os.path.join(run.run_dir, "wineprefix")
        run.state_file = os.path.join(run.run_dir, "run.state")
        try:
            with open(os.path.join(run.run_dir, "run.pid"), "w") as f:
                f.write("%d\n" % self.options.run_pid)
        except OSError as error:
            unwritable("run folder", run.run_dir, error)
        self.ev.on_channel_end = self.take_run_pid
        os.environ.update(WINEPREFIX=run.prefix, WINEARCH="win64", WINEDEBUG="-all",
                          WINEDLLOVERRIDES="mscoree,mshtml=")  # (no Mono or Gecko installer prompts)

    def refusal(self):
        """The lines that refuse a second start of the run's folder, saying what holds it: a run.sh whose
        Morvane runs, or does not run (yet); or, that run.sh killed, its supervisor, which closes its
        Morvane as its close box does, or stops its start, or ends its run (run.pid names it then)."""
        run_dir = self.run.run_dir
        holder = read_text(os.path.join(run_dir, "run.pid")).strip() or "?"
        state = RunState.read(os.path.join(run_dir, "run.state"))
        supervisor = Found.of(state.supervisor)
        morvane = Found.of(state.morvane, MORVANE_PROCESS)
        # run.sh killed: run.pid names its supervisor, or, until that has taken its channel's end, the run.sh
        # that is gone.
        killed = holder.isdigit() and ((supervisor is not None and int(holder) == supervisor.pid) or
                                       "run_supervisor.py" in read_text("/proc/%s/cmdline" % holder))
        if holder.isdigit() and not killed and supervisor is not None and proc_stat(int(holder))[:1] in ([], ["Z"]):
            holder, killed = str(supervisor.pid), True
        if not killed:
            if morvane is not None:
                return ["Morvane is already running from this folder (process %s)." % holder,
                        "Close it first, or press Ctrl+C in its terminal."]
            return ["./run.sh is already running from this folder (process %s); Morvane is not running (yet)." % holder,
                    "Wait for it, or press Ctrl+C in its terminal."]
        if morvane is not None:
            return ["Morvane is already running from this folder, but the ./run.sh that started it was killed: its "
                    "supervisor (process %s) closes it as its close box does, once what Morvane asks is answered in "
                    "its window." % holder,
                    "To close it without saving instead: kill %s" % holder]
        if state.morvane:
            return ["A ./run.sh of this folder was killed; its Morvane has ended, and its supervisor (process %s) is "
                    "ending the run." % holder, "Try again in a few seconds."]
        return ["A ./run.sh of this folder was killed before Morvane started, and its supervisor (process %s) is "
                "still stopping that start." % holder, "Try again in a few seconds."]

    def take_run_pid(self):
        """run.sh has been killed: run.pid names this supervisor from now on, the process a TERM of the
        run then reaches (`kill $(cat build/run/run.pid)`: the close's next signal)."""
        try:
            with open(os.path.join(self.run.run_dir, "run.pid"), "w") as f:
                f.write("%d\n" % os.getpid())
        except OSError:
            pass

    def decide_machine(self):
        """Whether this machine runs 32-bit programs (scripts/machine-32bit.sh, decided by trying one). What
        a kernel runs holds until the machine restarts: the answer is kept in the run's folder with the
        kernel's boot id, and a later start of the same boot takes it. (A decision or a probe given in the
        environment is always the check's to take.)"""
        run = self.run
        kept = os.path.join(run.run_dir, MACHINE_NOTE) if run.run_dir else ""
        boot = read_text(BOOT_ID).strip()
        this = "%s %s" % (boot, SRC_DIR)  # (the PATH entry it adds is this folder's own)
        given = os.environ.get("MORVANE_RUNS_32BIT") or os.environ.get("MORVANE_32BIT_PROBE")
        lines = read_text(kept).split("\n") if kept and boot and not given else []
        if len(lines) >= 4 and lines[0] == this and lines[1] in ("0", "1"):
            runs, note, added = lines[1:4]
        else:
            script = ('source scripts/machine-32bit.sh && morvane_32bit_decide && '
                      'printf "%s\\n%s\\n%s\\n" "$MORVANE_RUNS_32BIT" "$MORVANE_32BIT_NOTE" "$PATH"')
            _, out = self.step(["bash", "-c", script], "the 32-bit check (scripts/machine-32bit.sh)", capture=True)
            runs, note, path = (out.split("\n") + ["", "", ""])[:3]
            before = os.environ.get("PATH", "").split(os.pathsep)
            added = os.pathsep.join(entry for entry in path.split(os.pathsep) if entry not in before)
            if kept and boot and not given and runs in ("0", "1"):
                try:
                    with open(kept + ".new", "w") as f:
                        f.write("%s\n%s\n%s\n%s\n" % (this, runs, note, added))
                    os.replace(kept + ".new", kept)
                except OSError:
                    pass  # (the next start checks again)
        path = os.environ.get("PATH", "")
        new = [entry for entry in added.split(os.pathsep) if entry and entry not in path.split(os.pathsep)]
        os.environ.update(MORVANE_RUNS_32BIT=runs, MORVANE_32BIT_NOTE=note, PATH=os.pathsep.join(new + [path]))
        run.build_name = "win32" if runs == "1" else "win64"
        run.note_32bit = note

    def machine_line(self):
        """The line that says which build starts, and why (the 32-bit check's note: what it tried, or where
        the decision came from, and a MORVANE_RUNS_32BIT it did not take)."""
        if self.run.build_name == "win64":
            return "Morvane starts its 64-bit build under 64-bit Wine: %s." % self.run.note_32bit
        return "Morvane starts its 32-bit build, the shipped one, under 32-bit Wine: %s." % self.run.note_32bit

    def build(self, build_dir, arch):
        self.take_build(build_dir)
        self.step(["scripts/deps.sh"], "the installation of what is missing (scripts/deps.sh)")
        os.environ.update(CCACHE_BASEDIR=SRC_DIR, CCACHE_NOHASHDIR="1")
        settings = {"CMAKE_BUILD_TYPE": "Release", "MINGW_ARCH": arch,
                    "CMAKE_TOOLCHAIN_FILE": "%s/cmake/toolchain-mingw64.cmake" % SRC_DIR}
        if not configured(build_dir, dict(settings, CMAKE_GENERATOR="Ninja", CMAKE_HOME_DIRECTORY=SRC_DIR)):
            self.build_step(["cmake", "-S", ".", "-B", build_dir, "-G", "Ninja",
                             *("-D%s=%s" % setting for setting in settings.items())],
                            "the build's configuration (cmake)", hide_stdout=True)
        self.build_step(["cmake", "--build", build_dir, "-j%d" % build_jobs(), "--target", "Morvane", "MorvaneClose"],
                        "the build (cmake --build)")
        self.note_build()
        self.build_lock.close()
        self.build_lock = None
        self.run.where = WHERE_BEFORE

    def build_step(self, argv, what, hide_stdout=False):
        """A step of the build, run as step() runs it, and recorded in the build folder's lock file while
        it runs: should this supervisor be killed outright, a later start waits for its process group. Once
        it has ended (or was stopped), what its group left behind is no build."""
        step = self.begin_step(argv, what, hide_stdout=hide_stdout)
        self.note_build("%d %s" % (step.child.pid, step.child.started))
        try:
            return self.end_step(step)
        finally:
            if step.child.done:
                self.note_build()

    def note_build(self, step=""):
        """The build folder's lock file: this supervisor, which holds the lock, and the build step it runs
        (`step`: the process that leads its group, "PID START"), if any."""
        me = "%d %s" % (os.getpid(), start_time(os.getpid()))
        try:
            self.build_lock.truncate(0)
            self.build_lock.write("supervisor %s\n" % me + ("build %s\n" % step if step else ""))
            self.build_lock.flush()
        except OSError:
            pass  # (a later start then takes the folder at once, as after a build that has ended)

    def take_build(self, build_dir):
        """The build folder, one build at a time: a run of another folder that builds it meanwhile, or a
        build a killed run left running, is waited for (two builds in one folder at once break it for
        good). The lock is this supervisor's alone, never passed on to the build: a process that a build
        step leaves behind (a compiler server, a daemon) holds nothing. A killed run's build is known from
        the lock's file, which names the step under way (note_build): while a process of its group runs,
        the build goes on."""
        path = os.path.join("build", ".%s.build-lock" % os.path.basename(build_dir))
        try:
            os.makedirs("build", exist_ok=True)
            self.build_lock = open(path, "a")
        except OSError as error:
            unwritable("build folder", os.path.abspath("build"), error)
        waiting = False
        while True:
            try:
                fcntl.flock(self.build_lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
                break
            except OSError:
                pass
            if not waiting:
                waiting = True
                self.run.where = WHERE_WAIT % build_dir
                say("Another ./run.sh is building %s: this start waits for that build to end." % build_dir)
            self.ev.poll(0.2)
            self.check_stop()
        left = dict(line.split(" ", 1) for line in read_text(path).split("\n") if " " in line).get("build", "").split()
        if len(left) == 2 and left[0].isdigit() and group_runs(int(left[0]), left[1]):
            self.note_build(" ".join(left))  # (still the build under way, for a later start)
            self.run.where = WHERE_WAIT % build_dir
            say("A killed ./run.sh left its build of %s running: this start waits for that build to end." % build_dir)
            while group_runs(int(left[0]), left[1]):
                self.ev.poll(0.2)
                self.check_stop()
        self.note_build()
        self.run.where = WHERE_BUILD

    def end_leftovers(self):
        """What a run of this folder that was stopped outright left running (its supervisor could not end
        it) ends first: its Morvane closes as its close box does (what it asks is asked here), then its
        Wine server and its virtual display end. The lines say what was found and what became of it."""
        left = RunState.read(self.run.state_file)
        if not left:
            return
        morvane = Found.of(left.morvane, MORVANE_PROCESS)
        xvfb = Found.of(left.xvfb, "Xvfb")
        desktop = Found.of(left.desktop)
        if morvane is not None:
            self.close_leftover(morvane, left)  # (its end ends its Wine server too)
        ended = []
        if (os.path.isdir(self.run.prefix) and self.end_server()) or morvane is not None:
            ended.append("its Wine server")
        if desktop is not None and not desktop.done:  # (ended with the Wine server, unless that hung)
            self.ev.stop_process(desktop)
        if xvfb is not None:
            self.ev.stop_process(xvfb)
            ended.append("its virtual display")
        os.unlink(self.run.state_file)
        if ended:
            say("An earlier run of this folder was stopped outright and left %s running: ended now." %
                " and ".join(ended))
        self.check_stop()  # (a signal during the earlier run's close stops this start as well)

    def close_leftover(self, morvane, left):
        """An earlier run's Morvane, found running: closed as its close box does, on the display it runs
        on (its questions typed here when that one is virtual), every signal acting as in a run."""
        display = left.display.strip()
        say("An earlier run of this folder was stopped outright and left Morvane running: it closes as its "
            "close box does.")
        view = []
        if left.managed.strip() == "N" and display:
            view = ["--unseen", display] + (["--typed"] if is_terminal_or_pipe(0) else [])
        tools = CloseTools(self.run.closer_exe, dict(os.environ, DISPLAY=display) if display else None,
                           launched=False)
        self.close = Close(self.ev, tools, morvane, view, self.run.prefix, self.run.run_dir,
                           save_mark=left.savemark.strip(), no_ctrl_c_yet=True)
        if os.path.isfile(self.run.closer_exe):
            self.close.begin()
        else:
            say("Its close program (%s) is not there: it is stopped; its settings are not saved." % self.run.closer_exe)
            self.close.kill_morvane()
        self.close.leftover_outcome(self.close.run())
        self.close = None

    def write_state(self):
        """run.state: the processes of this run, for a later start to end them should this supervisor be
        killed outright."""
        display = os.environ.get("DISPLAY", "")
        RunState(supervisor="%d %s" % (os.getpid(), start_time(os.getpid())),
                 xvfb="%d %s" % (self.xvfb.pid, self.xvfb.started) if self.xvfb is not None else "",
                 display=display, managed=self.run.managed if display else "",
                 morvane="%d %s" % (self.morvane.pid, self.morvane.started) if self.morvane is not None else "",
                 savemark=self.save_mark,
                 desktop="%d %s" % (self.desktop.pid, self.desktop.started) if self.desktop is not None else "",
                 ).write(self.run.state_file)

    def choose_audio(self):
        run = self.run
        if self.options.audio_file:
            mode, note = "file", ""
        else:
            script = 'source scripts/run-audio.sh && morvane_audio_choice && printf "%s\\n" "$MORVANE_AUDIO_NOTE"'
            _, out = self.step(["bash", "-c", script], "the choice of the sound output (scripts/run-audio.sh)",
                               capture=True)
            mode, note = (out.split("\n") + ["", ""])[:2]
        self.check_stop()
        run.wine_audio = "pulse" if mode == "server" else "alsa"
        run.audio_mode = mode
        if mode != "file":
            os.environ.pop("ALSA_CONFIG_PATH", None)
            return
        audio_dir = os.path.join(run.run_dir, "audio")
        try:
            os.makedirs(audio_dir, exist_ok=True)
            writable = os.access(audio_dir, os.W_OK)
        except OSError:
            writable = False
        if not writable:
            unwritable("audio folder", audio_dir)
        os.environ["ALSA_CONFIG_PATH"] = os.path.join(SRC_DIR, "scripts", "asound-run.conf")
        os.environ["MORVANE_AUDIO_SINK"] = "|exec python3 '%s' %%r %%c %%f '%s'" % (
            os.path.join(SRC_DIR, "scripts", "audio-sink.py"), audio_dir)
        if note:
            say(note)
        say("No sound card or sound server here: Morvane's sound goes to %s/out-*.raw (the last 2 to 4 minutes)."
            % audio_dir)

    def choose_display(self):
        """The display Morvane runs on: start_display, then wait_display."""
        self.start_display()
        self.wait_display()

    def start_display(self):
        """Without a display, a virtual one (Xvfb) that the run ends: started here, its number taken by
        wait_display; Morvane's questions are then typed here when this run has an input to type them
        into."""
        self.run.managed = "Y"
        if os.environ.get("DISPLAY"):
            return
        what = "the virtual display (Xvfb)"
        read_end, write_end = os.pipe()
        try:
            self.xvfb = Child(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24", "-nolisten",
                               "tcp"], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL, pass_fds=(write_end,))
        except OSError as error:
            os.close(read_end)
            raise StartFailed("%s could not be started: %s" % (what, error.strerror or error))
        finally:
            os.close(write_end)
        self.xvfb_number = read_end
        self.run.managed = "N"  # (no window manager on the virtual display)
        self.write_state()
        self.ev.watch(self.xvfb)

    def wait_display(self):
        """The display given is checked; the virtual one is waited for until it says its number."""
        if self.xvfb_number is None:
            if os.environ.get("DISPLAY"):
                self.check_display(os.environ["DISPLAY"])
            return
        what = "the virtual display (Xvfb)"
        number, read_end = b"", self.xvfb_number
        try:
            while not number.endswith(b"\n"):
                self.check_stop()
                if self.xvfb.done:
                    raise StartFailed("%s ended with status %d" % (what, self.xvfb.status))
                if self.ev.poll(None, [read_end]):
                    chunk = os.read(read_end, 64)
                    if not chunk:
                        self.xvfb.process.wait()
                        raise StartFailed("%s ended with status %d" % (what, self.xvfb.process.returncode))
                    number += chunk
        finally:
            os.close(read_end)
            self.xvfb_number = None
        os.environ["DISPLAY"] = ":" + number.decode().strip()
        display = os.environ["DISPLAY"]
        say("No display here: Morvane runs on a virtual display (%s) that nothing shows." % display)
        say("  To see it, point a VNC server at it (for example: x11vnc -display %s); Ctrl+C here closes Morvane."
            % display)
        self.write_state()

    def check_display(self, display):
        """The display given opens as Wine will open it (Xlib's XOpenDisplay, in a command of its own: a
        display that does not answer may keep it waiting, and a signal ends it); one that does not ends
        the start, named. Without Xlib here nothing is decided."""
        status = self.step([sys.executable, "-c", DISPLAY_CHECK, display], "the check of the display %s" % display,
                           quiet=True, may_fail=True)
        if status == 1:
            raise StartFailed("the display %s could not be opened" % display)

    def start_wine(self):
        """A Wine folder an earlier start set up: its Wine server starts now, and with the folder's first
        Wine command (the sound driver's setting) the folder's services (seconds on a busy machine), beside
        the build and the display's start. They need no display and make no window; Wine's desktop starts
        on the run's display once that command has ended (set_up_prefix). A folder not set up yet waits
        for set_up_prefix."""
        if os.path.isfile(os.path.join(self.run.prefix, READY_MARK)):
            self.take_server()
            self.audio_setting = self.begin_wine("reg", "add", AUDIO_KEY, "/v", "Audio", "/d", self.run.wine_audio,
                                                 "/f")

    def take_server(self):
        """The run's own Wine server of its folder; a set-up an earlier start did not finish is undone."""
        run = self.run
        prefix = run.prefix
        # A Wine server of the folder that runs already (one that lingers a few seconds after a Wine
        # command of the folder) keeps the desktop it made for another display, or none, where Morvane
        # could make no window and would end at once: it ends first, and the run starts its own.
        self.end_server()
        self.check_stop()
        if os.path.isdir(prefix) and not os.path.isfile(os.path.join(prefix, READY_MARK)):
            # A set-up an earlier start did not finish (it was killed outright): made anew, not set up over.
            say("An earlier start left Wine's folder %s half set up: it is made anew." % prefix)
            shutil.rmtree(prefix, ignore_errors=True)
        os.makedirs(prefix, exist_ok=True)
        # (No menu entries for the user's own desktop: Wine's menu builder, which every new Wine server
        # starts, would also start Wine's desktop with a limit of its own; see hold_desktop.)
        if "winemenubuilder.exe=d" not in os.environ["WINEDLLOVERRIDES"]:
            os.environ["WINEDLLOVERRIDES"] += ";winemenubuilder.exe=d"
        run.server_up = True
        self.step(["wineserver", "-p"], "the Wine server (wineserver -p)", quiet=True, may_fail=True)

    def set_up_prefix(self):
        """The Wine folder: made once, then its audio driver and window handling set for this run (each
        value only when it differs). A set-up stopped half way is undone, so the next start makes it
        anew."""
        run = self.run
        prefix = run.prefix
        ready = os.path.join(prefix, READY_MARK)
        if not run.server_up:
            self.take_server()
        if not os.path.isfile(ready):
            say("First start: Wine is setting up its folder %s (10 to 40 seconds, once)." % prefix)
            run.where = WHERE_SETUP
            self.step(["wineboot", "-i"], "Wine's set-up of its folder (wineboot -i)", quiet=True)
            fonts = sorted(os.path.join("/usr/share/wine/fonts", f) for f in os.listdir("/usr/share/wine/fonts")
                           if f.endswith(".ttf")) if os.path.isdir("/usr/share/wine/fonts") else []
            if fonts:
                self.step(["cp", *fonts, os.path.join(prefix, "drive_c", "windows", "Fonts")],
                          "the copy of Wine's fonts into its folder")
            open(ready, "w").close()
            run.where = WHERE_BEFORE
        # Drive Z: is the whole Unix file system; its "device" is /dev/null, so the file dialogs read no
        # volume label from the disk itself (a user may not read it, and Wine would say so after every
        # dialog).
        z_device = os.path.join(prefix, "dosdevices", "z::")
        if not os.path.lexists(z_device):
            os.makedirs(os.path.dirname(z_device), exist_ok=True)
            os.symlink("/dev/null", z_device)
        if self.audio_setting is None:
            self.audio_setting = self.begin_wine("reg", "add", AUDIO_KEY, "/v", "Audio", "/d", run.wine_audio, "/f")
        # The folder's services have started once its first command has ended: Wine's desktop, started
        # before, could come up without a window to take.
        self.end_step(self.audio_setting)
        if user_value(prefix, X11_KEY, "Managed") != run.managed:
            self.quiet_wine("reg", "add", X11_KEY, "/v", "Managed", "/d", run.managed, "/f")
        # No crash debugger: a Morvane that crashes ends at once, and the close says so, where Wine's
        # winedbg would hold it behind a "Program Error" window (on the virtual display, seen by nobody).
        for view, key in DEBUGGER_VIEWS:
            if machine_value(prefix, key, "Debugger") != "":
                self.quiet_wine("reg", "add", DEBUGGER_KEY, view, "/v", "Debugger", "/d", "", "/f")
        if run.audio_mode == "file" and user_value(prefix, SETTINGS_KEY, "AB AudioDevice") is None:
            # Into the file, MultiMedia with 100 ms buffers keeps the pitch exact; a first start there
            # uses it.
            for value in (("/v", "AB AudioDevice", "/d", "MME Out: default"),
                          ("/v", "AB SampleRate", "/t", "REG_DWORD", "/d", "44100"),
                          ("/v", "AB Latency", "/t", "REG_DWORD", "/d", "100"),
                          ("/v", "AB OutputChannel 0", "/t", "REG_DWORD", "/d", "0"),
                          ("/v", "AB OutputChannel 1", "/t", "REG_DWORD", "/d", "1")):
                self.quiet_wine("reg", "add", SETTINGS_KEY, *value, "/f")
        if run.wine_audio == "alsa" and not os.path.exists("/dev/snd/seq"):
            say("No MIDI sequencer here (/dev/snd/seq): Morvane finds no MIDI ports, and ALSA says so in one line below.")
        self.hold_desktop()

    def hold_desktop(self, again=True):
        """Wine's desktop (explorer.exe), up before Morvane starts: MorvaneClose --desktop starts it, waits
        for it within its own limit (DESKTOP_LIMIT_S times the machine's time factor, as Morvane's own
        bring-up does; here a minute more, and a signal stops the start) and holds it until the Wine server
        ends. (Left to Morvane's first window, Wine would wait 10 s for it; slower, on a busy machine, it
        makes a desktop that takes no window, and Morvane cannot start.) A holder that fails runs once
        more, as the start's Wine commands do, said with its own words or Wine's last ones."""
        what = "Wine's desktop (MorvaneClose --desktop)"
        limit = DESKTOP_LIMIT_S * time_factor() + 60
        self.check_stop()
        errors = tempfile.TemporaryFile()
        try:
            holder = Child(["wine", self.run.closer_exe, "--desktop"], stdin=subprocess.DEVNULL,
                           stdout=subprocess.PIPE, stderr=errors)
        except OSError as error:
            errors.close()
            raise StartFailed("%s could not be started: %s" % (what, error.strerror or error))
        pipe, said, ended, end = holder.process.stdout, b"", False, time.monotonic() + limit
        try:
            while b"#desktop ready\n" not in said and not ended and time.monotonic() < end:
                if self.ev.signals:
                    self.ev.stop_process(holder, cause=0)
                    raise StartStopped()
                if self.ev.poll(end - time.monotonic(), [pipe.fileno()]):
                    chunk = os.read(pipe.fileno(), 4096)
                    said += chunk
                    ended = not chunk
        finally:
            pipe.close()
        if b"#desktop ready\n" not in said:
            if ended:
                self.ev.wait_end(holder, STEP_GRACE_S)
            if not holder.done:
                self.ev.stop_process(holder)
            lines = [line for line in said.decode("utf-8", "replace").splitlines() if line and line[0] != "#"]
            failed = (" ".join(lines).rstrip(".") if lines else "%s %s" % (
                what, "ended with status %s" % holder.status if ended else "did not come up in %d s" % limit)) + \
                wine_words(errors)
            errors.close()
            if again:
                say("%s; it runs once more." % (failed[0].upper() + failed[1:]))
                return self.hold_desktop(again=False)
            raise StartFailed(failed)
        errors.close()
        # Watched (its end is taken in as it comes) and recorded, and ended with the run should the Wine
        # server's end not have ended it.
        self.desktop = holder
        self.ev.watch(holder)
        self.write_state()

    # ---- Morvane, and its close

    def run_morvane(self):
        run = self.run
        # Where Morvane's questions are answered: in its window, or typed here when nobody sees it.
        if run.managed == "N":
            run.view = ["--unseen", os.environ["DISPLAY"]]
            if is_terminal_or_pipe(0):
                run.view.append("--typed")
        self.check_stop()
        # What Morvane's save of its settings writes into the registry (appSettings.cpp): found in the
        # registry file once the Wine server has written it, it says that they reached the disk.
        self.save_mark = "%d.%s" % (os.getpid(), os.urandom(8).hex())
        # Its error output comes through the close, which shows it and finds Wine's line on a crash there.
        self.morvane = Child(["wine", run.exe], stdin=subprocess.DEVNULL, stderr=subprocess.PIPE,
                             env=dict(os.environ, MORVANE_SAVE_MARK=self.save_mark))
        self.write_state()
        # From here on every signal is the close's (the launch's own moment included).
        run.where = None
        self.close = Close(self.ev, CloseTools(run.closer_exe), self.morvane, run.view, run.prefix, run.run_dir,
                           save_mark=self.save_mark)
        return self.close.outcome(self.close.run())

    # ---- the ends of a start

    def undo_setup(self):
        """A Wine folder that is not marked ready (its set-up cut short, by this start or an earlier one)
        is removed: the next start makes it anew."""
        prefix = self.run.prefix
        if prefix and os.path.isdir(prefix) and not os.path.isfile(os.path.join(prefix, READY_MARK)):
            self.end_server()
            shutil.rmtree(prefix, ignore_errors=True)

    def stopped_start(self):
        """A start stopped by a signal before Morvane ran: nothing of it is left, and one line says so."""
        first = self.ev.signals[0]
        self.undo_setup()
        say()
        say("The start is stopped (%s %s): Morvane was not started." % (SIGNAL_NAMES[first], self.run.where))
        return STOP_STATUS[first]

    def finish(self):
        """No virtual display, close step, Wine server or run marker is left behind."""
        if self.close is not None:
            self.close.finish()
        elif self.morvane is not None and not self.morvane.done:
            self.ev.stop_process(self.morvane)
        if self.audio_setting is not None and not self.audio_setting.child.done:
            self.ev.stop_process(self.audio_setting.child)
        if self.xvfb_number is not None:
            os.close(self.xvfb_number)
            self.xvfb_number = None
        if self.run.server_up:
            self.end_server()
        if self.desktop is not None and not self.desktop.done:
            self.ev.stop_process(self.desktop)
        if self.xvfb is not None:
            self.xvfb.signal_group(signal.SIGTERM)
            self.ev.wait_child(self.xvfb, 5)
        if self.run.run_dir and self.lock:
            for name in ("run.pid", "run.state"):
                try:
                    os.unlink(os.path.join(self.run.run_dir, name))
                except OSError:
                    pass


def main(options):
    """The whole start, and how it ends: its status."""
    os.chdir(SRC_DIR)
    start = Start(options)
    try:
        try:
            return start.start()
        except StartStopped:
            return start.stopped_start()
        except StartFailed as failure:
            if start.ev.signals:  # (a command that failed as the signal ended it: the signal's doing)
                return start.stopped_start()
            start.undo_setup()
            say("The start failed: %s; Morvane was not started." % failure, err=True)
            return 1
        except SystemExit as leave:
            return leave.code
        except Exception as error:  # a fault of this script: said, and nothing left behind
            say(FAULT_LINE % (type(error).__name__, error,
                              "Morvane was stopped" if start.morvane or start.close else NOT_STARTED), err=True)
            try:
                start.undo_setup()
            except Exception:
                pass  # (a folder without its ready mark is made anew by the next start all the same)
            return 1
    finally:
        try:
            start.finish()
        except Exception as error:  # what is left running stays in run.state, for the next start to end
            morvane = start.close.morvane if start.close else start.morvane
            what = (NOT_STARTED if morvane is None else "Morvane has ended" if morvane.done else
                    "Morvane is left running: the next ./run.sh of this folder closes it")
            say(FAULT_LINE % (type(error).__name__, error, what), err=True)
            return 1  # (the status of a run whose end failed, whatever it was to be)
