"""The start of Morvane, step by step: the run's folder, the 32-bit check, what an earlier run left
running, the sound output, the display, the build (with the Wine server coming up beside it), the Wine
folder, the launch; then its close (runsup.close). This part keeps their order; the build is
runsup.build, the display runsup.display, the Wine server, folder, commands and desktop runsup.wine, and
each command of the start runs through runsup.steps.

Before Morvane runs, any signal stops the start: the step under way ends (TERM to its session, KILL
after 5 s or at the next signal), a Wine folder that is not marked ready is removed, one line says so,
and the status is 130 (Ctrl+C), 143 (TERM) or 129 (the terminal closed, or run.sh killed outright: its
channel's end). A command of the start that fails, or cannot be started at all, ends it with one line
naming it.
"""
import contextlib
import fcntl
import os
import subprocess
from dataclasses import dataclass, field
from typing import List, Optional

from runsup import FAULT_LINE, NOT_STARTED
# (A few of the parts' names are the start's too, as its callers and tests know them: start.StartFailed,
# start.READY_MARK, start.WHERE_BUILD, start.wine_words.)
from runsup.build import WHERE_BUILD, Build  # noqa: F401
from runsup.channel import launch_env, make_key, read_key
from runsup.close import ASKING_FILE, UNREACHED_FILE, Close, CloseTools
from runsup.display import Display
from runsup.events import (SIGNAL_NAMES, STOP_STATUS, Child, Events, Found, clear_noflsh, is_terminal_or_pipe,
                           proc_stat, read_text, say, start_time)
from runsup.options import Options
from runsup.steps import WHERE_BEFORE, StartFailed, StartStopped, Steps, unwritable
from runsup.wine import READY_MARK, RUN_MARK, Wine, wine_words  # noqa: F401

SRC_DIR = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
BOOT_ID = "/proc/sys/kernel/random/boot_id"  # the kernel's own, new at each boot
MACHINE_NOTE = "machine-32bit"  # in the run's folder: the 32-bit check's answer at this boot
# What Morvane's process is called once Wine runs it in it (its program's name): a process run.state names
# that is called otherwise is not the run's Morvane (not yet, or no more: its number was given again).
MORVANE_PROCESS = "Morvane.exe"


@dataclass
class RunState:
    """run.state: the processes of a run (number and start time, "PID START") and its display, for a later
    start to end them should its supervisor be killed outright."""
    supervisor: str = ""
    xvfb: str = ""
    display: str = ""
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
    managed: str = "N"         # whether the display has a window manager (Y), as Wine is told
    where: Optional[str] = WHERE_BEFORE   # where a signal stops the start (None: Morvane runs)
    server_up: bool = False    # this start started the Wine server of its folder
    view: List[str] = field(default_factory=list)  # where Morvane's questions are answered


class Start:
    def __init__(self, options: Options, events: Optional[Events] = None):
        self.options = options
        self.ev = events or Events(options.channel)
        self.run = Run()
        self.steps = Steps(self.ev, wine_words)  # (Wine's commands alone keep their error output)
        self.builder = Build(self.steps, self.run, SRC_DIR)
        self.wine = Wine(self.steps, self.run)
        self.display = Display(self.steps, self.run, self.write_state)
        self.lock = None
        self.morvane: Optional[Child] = None
        self.desktop: Optional[Child] = None  # the Wine desktop's holder: the Wine server's end ends it
        self.close: Optional[Close] = None   # the close of the run's Morvane, or of an earlier run's
        self.save_mark = ""  # what the run's Morvane writes into the registry once its settings are saved

    # ---- the start's commands

    def check_stop(self):
        self.steps.check_stop()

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
        # The display is known before any Wine program runs (a virtual one says its number at once): each
        # program of the run's Wine session keeps the display it started with, and one started without it
        # (a service that brings up Wine's desktop) makes a desktop that takes no window. The Wine server
        # and its services then come up beside the build.
        self.choose_audio()
        self.display.start()
        self.wine.start()
        self.check_stop()
        if options.build:
            self.builder.build(build_dir, arch)
        self.check_stop()
        if not os.path.isfile(run.exe):
            raise StartFailed("the build did not make %s" % run.exe)
        if arch == "i686":
            _, out = self.steps.step(["dpkg-query", "-W", "-f=${Status}", "wine32:i386"], capture=True, may_fail=True)
            if "install ok installed" not in out:
                say("Morvane is built (%s), but 32-bit Wine (wine32:i386) is not installed here: see the message" % run.exe)
                say("of scripts/deps.sh above.")
                return 1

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
        os.environ.update([RUN_MARK], WINEPREFIX=run.prefix, WINEARCH="win64", WINEDEBUG="-all",
                          WINEDLLOVERRIDES="mscoree,mshtml=")  # (no Mono or Gecko installer prompts)

    def refusal(self):
        """The lines that refuse a second start of the run's folder, saying what holds it: a run.sh whose
        Morvane runs, or does not run (yet); or, that run.sh killed or its terminal gone, its supervisor,
        which closes its Morvane as its close box does, or stops its start, or ends its run."""
        run_dir = self.run.run_dir
        holder = read_text(os.path.join(run_dir, "run.pid")).strip() or "?"
        state = RunState.read(os.path.join(run_dir, "run.state"))
        morvane = Found.of(state.morvane, MORVANE_PROCESS)
        # run.sh killed: run.pid names its supervisor (`known`, while it runs), or, until that has taken its
        # channel's end, the run.sh that is gone. Its terminal gone: the close wrote its number into "unreached".
        known = state.supervisor.split()[0] if Found.of(state.supervisor) else None
        killed = holder.isdigit() and (holder == known or "run_supervisor.py" in read_text("/proc/%s/cmdline" % holder)
                                       or known is not None and proc_stat(int(holder))[:1] in ([], ["Z"]))
        unreached = not killed and read_text(os.path.join(run_dir, UNREACHED_FILE)).strip() == known
        holder = (known or holder) if killed or unreached else holder
        gone = "lost its terminal" if unreached else "was killed"
        if not (killed or unreached):
            if morvane is not None:
                return ["Morvane is already running from this folder (process %s)." % holder,
                        "Close it first, or press Ctrl+C in its terminal."]
            return ["./run.sh is already running from this folder (process %s); Morvane is not running (yet)." % holder,
                    "Wait for it, or press Ctrl+C in its terminal."]
        if morvane is not None:
            asks = os.path.exists(os.path.join(run_dir, ASKING_FILE))  # (a question waits for its answer)
            return ["Morvane is already running from this folder, but the ./run.sh that started it %s: its "
                    "supervisor (process %s) closes it as its close box does%s." % (
                        gone, holder, ", once what Morvane asks is answered in its window" if asks else ""),
                    "To close it without saving instead: kill %s" % holder]
        if state.morvane:
            return ["A ./run.sh of this folder %s; its Morvane has ended, and its supervisor (process %s) is "
                    "ending the run." % (gone, holder), "Try again in a few seconds."]
        return ["A ./run.sh of this folder %s before Morvane started, and its supervisor (process %s) is "
                "still stopping that start." % (gone, holder), "Try again in a few seconds."]

    def take_run_pid(self):
        """run.sh has been killed: run.pid names this supervisor from now on, the process a TERM of the
        run then reaches (`kill $(cat build/run/run.pid)`: the close's next signal)."""
        with contextlib.suppress(OSError), open(os.path.join(self.run.run_dir, "run.pid"), "w") as f:
            f.write("%d\n" % os.getpid())
        if self.options.noflsh_set:  # (nothing is typed here any more: the terminal's mode as it was)
            clear_noflsh()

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
            _, out = self.steps.step(["bash", "-c", script], "the 32-bit check (scripts/machine-32bit.sh)", capture=True)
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
        recorded = {process.pid for process in (morvane, desktop) if process is not None}
        if (os.path.isdir(self.run.prefix) and self.wine.end_server(found_line=True, recorded=recorded)) or \
                morvane is not None:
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
        view = ["--unseen", display] if left.xvfb.strip() and display else []
        if is_terminal_or_pipe(0):
            view.append("--typed")
        self.close = Close(self.ev, CloseTools(self.run.run_dir), morvane, view, self.run.prefix, self.run.run_dir,
                           save_mark=left.savemark.strip(), no_ctrl_c_yet=True, adopted=True)
        if read_key(self.run.run_dir):
            self.close.begin()
        else:
            say("Its channel's key (%s) is not there: it is stopped; its settings are not saved."
                % os.path.join(self.run.run_dir, "channel.key"))
            self.close.kill_morvane()
        self.close.leftover_outcome(self.close.run())
        self.close = None

    def write_state(self):
        """run.state: the processes of this run, for a later start to end them should this supervisor be
        killed outright."""
        display = os.environ.get("DISPLAY", "")
        RunState(supervisor="%d %s" % (os.getpid(), start_time(os.getpid())),
                 xvfb="%d %s" % (self.display.xvfb.pid, self.display.xvfb.started) if self.display.xvfb else "",
                 display=display,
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
            _, out = self.steps.step(["bash", "-c", script], "the choice of the sound output (scripts/run-audio.sh)",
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

    # ---- the Wine folder and Wine's desktop (runsup.wine)

    def set_up_prefix(self):
        """The Wine folder set up for this run (runsup.wine), then Wine's desktop held up."""
        self.wine.set_up()
        self.hold_desktop()

    def hold_desktop(self):
        """Wine's desktop, up before Morvane starts (runsup.wine.Wine.hold_desktop): recorded, and ended
        with the run should the Wine server's end not have ended it."""
        self.desktop = self.wine.hold_desktop(self.display.lost, self.display.xvfb)
        self.write_state()

    # ---- Morvane, and its close

    def run_morvane(self):
        run = self.run
        # Where Morvane's questions are answered: in its window (one nobody sees, on the virtual display, says
        # so), and typed here whenever the run has an input.
        run.view = ["--unseen", os.environ["DISPLAY"]] if self.display.xvfb is not None else []
        if is_terminal_or_pipe(0):
            run.view.append("--typed")
        self.check_stop()
        # What Morvane's save of its settings writes into the registry (appSettings.cpp): found in the
        # registry file once the Wine server has written it, it says that they reached the disk.
        self.save_mark = "%d.%s" % (os.getpid(), os.urandom(8).hex())
        # Its channel (runsup.channel): a key of this run's, and the file Morvane says its port in.
        key = make_key(run.run_dir)
        # Its error output comes through the close, which shows it and finds Wine's line on a crash there.
        self.morvane = Child(["wine", run.exe], stdin=subprocess.DEVNULL, stderr=subprocess.PIPE,
                             env=dict(os.environ, MORVANE_SAVE_MARK=self.save_mark, **launch_env(run.run_dir, key)))
        self.write_state()
        # From here on every signal is the close's (the launch's own moment included).
        run.where = None
        self.close = Close(self.ev, CloseTools(run.run_dir, key), self.morvane, run.view, run.prefix, run.run_dir,
                           save_mark=self.save_mark, display_lost=lambda: self.display.lost_now(self.ev))
        return self.close.outcome(self.close.run())

    # ---- the ends of a start

    def undo_setup(self):
        """A Wine folder whose set-up was cut short is removed (runsup.wine.Wine.undo_set_up)."""
        self.wine.undo_set_up()

    def stopped_start(self):
        """A start stopped by a signal before Morvane ran: nothing of it is left, and one line says so."""
        first = self.ev.signals[0]
        self.undo_setup()
        say()
        say("The start is stopped (%s %s): Morvane was not started." % (SIGNAL_NAMES[first], self.run.where))
        return STOP_STATUS[first]

    def finish(self):
        """No virtual display, channel, Wine server or run marker is left behind."""
        if self.close is not None:
            self.close.finish()
        elif self.morvane is not None and not self.morvane.done:
            self.ev.stop_process(self.morvane)
        self.wine.stop_command()
        if self.run.server_up:
            self.wine.end_server()
        if self.desktop is not None and not self.desktop.done:
            self.ev.stop_process(self.desktop)
        self.display.finish()
        if self.run.run_dir and self.lock:
            for name in ("run.pid", "run.state"):
                with contextlib.suppress(OSError):
                    os.unlink(os.path.join(self.run.run_dir, name))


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
