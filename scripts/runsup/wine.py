"""The start's Wine steps: the Wine server of the run's folder, the folder's set-up (made once, then its
values set for the run, each only when the registry file does not hold it already; no crash debugger),
the Wine commands that set them (one that fails runs once more, said with Wine's own words), and Wine's
desktop, held up until the Wine server ends."""
import os
import shutil
import signal
import subprocess
import tempfile
import time

from runsup.events import STEP_GRACE_S, Child, Found, proc_stat, read_text, say
from runsup.registry import machine_value, user_value
from runsup.steps import WHERE_BEFORE, StartFailed, StartStopped
from runsup.timeFactor import time_factor
from runsup.wineServer import WineCommands, end_server

WHERE_SETUP = "while Wine set up its folder"
# The limit for Wine's desktop on a quiet machine (source/app/wineDesktop.h), times the factor: passed to
# its holder (MorvaneClose --limit SECONDS --desktop), so that the holder and this wait count the same.
DESKTOP_LIMIT_S = 60
READY_MARK = ".morvane-ready"  # in the Wine folder, once its set-up is done
LEFT_WAIT_S = 1.0  # how long the programs of a Wine server that has ended may take to end with it
EXEC_WAIT_S = 2.0  # how long a look waits for the environment of a Wine program in the middle of its start
LEFT_LOOKS = 3  # looks for the programs of an ended Wine server (each ends those that the one before started)
# In the environment of every program a run starts (start.take_run_dir sets it), and so of every program
# those start (a Wine program hands its environment on): a program of the folder without it, a user ran.
RUN_MARK = ("MORVANE_RUN", "1")
AUDIO_KEY = r"HKCU\Software\Wine\Drivers"
X11_KEY = r"HKCU\Software\Wine\X11 Driver"
SETTINGS_KEY = r"HKCU\Software\Veltrano\Morvane"
# Wine's crash debugger (its Debugger value, empty: none), in each view of the registry: the reg.exe
# option that names the view, and the key as the registry file holds it there.
DEBUGGER_KEY = r"HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug"
DEBUGGER_VIEWS = (("/reg:64", DEBUGGER_KEY),
                  ("/reg:32", r"HKLM\Software\Wow6432Node\Microsoft\Windows NT\CurrentVersion\AeDebug"))
WINE_DEBUGGER = "winedbg --auto"  # how Wine's set-up of a folder names its crash debugger there
DEBUGGER_MARK = ".morvane-debugger-set"  # in the Wine folder, once the crash debugger was set off there

# What the desktop's holder says of a desktop whose process loaded no display driver (wineDesktop.cpp),
# with Wine's advice to check the X server.
NO_DRIVER = "could load no display driver"
# What Debian's wine wrapper says at every command on a machine without 32-bit Wine: never Wine's
# reason for a failure.
WRAPPER_NOTE = ("it looks like wine32 is missing", "multiarch needs to be enabled",
                "execute \"dpkg --add-architecture", "apt-get install wine32")
# Xlib's words on a lost display ("XIO:  fatal IO error ...", indented "after 9 requests ..."), not Wine's.
XLIB_WORDS = ("XIO:", "X connection to ", "X Error of ")
# Wine's own programs, which a Wine session starts for the programs it runs: never named as a user's.
WINE_OWN = {"conhost.exe", "explorer.exe", "plugplay.exe", "rpcss.exe", "services.exe", "start.exe", "svchost.exe",
            "winedevice.exe", "wineserver", "wineserver64"}


def wine_words(errors):
    """The last line a failed Wine command wrote to `errors`, as its failure's line gives it
    (' (Wine said: "LINE")'); "" when it wrote none."""
    if not errors:
        return ""
    errors.seek(max(0, os.fstat(errors.fileno()).st_size - 65536))
    lines = [line for line in errors.read().decode("utf-8", "replace").splitlines()
             if line.strip() and not line[0].isspace() and not line.startswith(WRAPPER_NOTE + XLIB_WORDS)]
    return ' (Wine said: "%s")' % lines[-1].strip()[:200] if lines else ""


def folder_processes(prefix):
    """The processes of the Wine server of the Wine folder `prefix` that run now (that server and the
    Windows programs it runs, wherever they came from: a record of a run names some, a stopped set-up may
    have left others, and a folder removed since leaves a server `wineserver -k` no longer reaches): each
    a program of Wine's (its executable's name begins with "wine": wineserver64, wine64-preloader) whose
    environment names that folder (WINEPREFIX, or a symbolic link to it). A list of (Found, its name,
    whether a run started it: RUN_MARK)."""
    wanted = os.path.realpath(prefix)
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit() or int(entry) == os.getpid():
            continue
        environment = wine_environment(int(entry))
        folders = [item[len(b"WINEPREFIX="):] for item in environment if item.startswith(b"WINEPREFIX=")]
        if not folders or os.path.realpath(os.fsdecode(folders[0])) != wanted:
            continue
        fields = proc_stat(int(entry))
        if len(fields) > 19 and fields[0] != "Z":
            found.append((Found(int(entry), fields[19]), read_text("/proc/%s/comm" % entry).strip(),
                          "=".join(RUN_MARK).encode() in environment))
    return found


def wine_environment(pid):
    """The environment of a program of Wine's, its entries; none for another program, one that has gone,
    or one without it. A program in the middle of its start (exec: a Wine program starting another) shows
    an empty environment for a moment: it is read again until it has one, for EXEC_WAIT_S at most."""
    end = None
    while True:
        try:
            if not os.path.basename(os.readlink("/proc/%d/exe" % pid)).startswith("wine"):
                return []
            with open("/proc/%d/environ" % pid, "rb") as f:
                environment = f.read()
        except OSError:
            return []  # (gone, or another user's)
        if environment:
            return environment.split(b"\0")
        end = end or time.monotonic() + EXEC_WAIT_S
        if time.monotonic() >= end:
            return []
        time.sleep(0.005)


def end_processes(ev, found):
    """Ends processes folder_processes found: TERM to each, KILL once they have had the grace a stopped
    command has, or at the next signal."""
    for process, *_ in found:
        process.signal_group(signal.SIGTERM)
    seen = len(ev.signals)
    end = time.monotonic() + STEP_GRACE_S
    for process, *_ in found:
        ev.wait_end(process, max(0.0, end - time.monotonic()), until_signal=True, seen=seen)
    for process, *_ in found:
        if not process.done:
            process.signal_group(signal.SIGKILL)
            ev.wait_end(process, 5)


class Wine:
    """The Wine steps of a start: its commands run by `steps` (a runsup.steps.Steps), the run's folder and
    settings as `run` (start.Run) holds them; `run.server_up` says whether this start started the folder's
    Wine server, `run.where` where a signal stops the start."""

    def __init__(self, steps, run):
        self.steps = steps
        self.run = run
        self.audio_setting = None  # Wine's sound driver being set (the folder's first command), a Step

    # ---- Wine's commands

    def quiet(self, *args, may_fail=False):
        return self.end(self.begin(*args), may_fail)

    def begin(self, *args, again=True):
        """A Wine command of the start (each sets a registry value: run twice, it does the same), begun.
        One that fails runs once more before the start gives up: on a busy machine one has failed once,
        saying nothing (status 1), where it worked in every other start. Wine's own words on a failure are
        kept for its line."""
        step = self.steps.begin_step(["wine", *args], "the Wine command 'wine %s'" % " ".join(args), quiet=True,
                                     errors=True)
        step.again = again
        return step

    def end(self, step, may_fail=False):
        """Waits for a Wine command begin() started; one that fails runs once more (said), unless it was
        that once more."""
        try:
            return self.steps.end_step(step, may_fail)
        except StartFailed as failure:
            if not step.again:
                raise
            failed = str(failure)
            say("%s%s; it runs once more." % (failed[0].upper(), failed[1:]))
            return self.steps.end_step(self.begin(*step.child.argv[1:], again=False), may_fail)

    def stop_command(self):
        """The folder's first command, should it still run, is stopped."""
        if self.audio_setting is not None and not self.audio_setting.child.done:
            self.steps.ev.stop_process(self.audio_setting.child)

    # ---- the Wine server

    def end_server(self, found_line=False, recorded=()):
        """The Wine server of the run's folder ends, with every program of the folder; each signal meanwhile
        ends the command under way (TERM, KILL after 5 s or at the next signal). Whatever of that server's
        processes still runs then (its end cut short by a burst of signals; a server of the folder as it was
        before it was removed and made anew), and what those start as they end, is ended as well. With
        `found_line` (at a start, and as it makes a new Wine server) one line names what no run recorded: a
        program a user ran in the folder (no run started it), found before the server's end, and whatever
        was out of its reach (unless `recorded`: a run's record names it); never Wine's own programs that
        came with a user's. True when one was running."""
        self.run.server_up = False
        prefix = self.run.prefix
        users = [(process, name) for process, name, run in (folder_processes(prefix) if found_line and prefix else [])
                 if not run and name not in WINE_OWN]
        running = end_server(self.steps.ev, WineCommands(), cut=lambda index: True)
        left = folder_processes(prefix) if prefix else []
        if left:
            # (The programs of a server that has just ended die with it, within moments: only those
            # still running after a second are out of its reach.)
            end = time.monotonic() + LEFT_WAIT_S
            for process, *_ in left:
                self.steps.ev.wait_end(process, max(0.0, end - time.monotonic()), until_signal=True)
            left = [(process, name) for process, name, _ in left if not process.done]
        unrecorded = users + [(process, name) for process, name in left if process.pid not in recorded]
        if found_line and unrecorded:
            say("Processes of the Wine server of %s that no run recorded were running (%s): ended now." %
                (prefix, ", ".join(sorted(set(name for _, name in unrecorded)))))
        if left:
            end_processes(self.steps.ev, left)
            # A program those started after the look (services.exe starts a driver's winedevice.exe in
            # a session of its own while a set-up runs) outlives its server: each later look ends what
            # it finds, until one finds nothing.
            for _ in range(LEFT_LOOKS - 1):
                born = folder_processes(self.run.prefix)
                if not born:
                    break
                end_processes(self.steps.ev, born)
        return running or bool(left)

    def start(self):
        """A Wine folder an earlier start set up: its Wine server starts now, and with the folder's first
        Wine command (the sound driver's setting) the folder's services (seconds on a busy machine), beside
        the build, on the run's display, which is known by now: a service may bring up Wine's desktop, on
        the display it started with. The holder of Wine's desktop starts once that command has ended
        (set_up). A folder not set up yet waits for set_up."""
        if os.path.isfile(os.path.join(self.run.prefix, READY_MARK)):
            self.take_server()
            self.audio_setting = self.begin("reg", "add", AUDIO_KEY, "/v", "Audio", "/d", self.run.wine_audio, "/f")

    def new_server(self):
        """The Wine server of the run's folder ends, with every program of its session, and a new one
        starts: what the session made (Wine's desktop, which takes no window until the session ends when
        it was made without a display driver) goes with it."""
        self.end_server(found_line=True)
        self.steps.check_stop()
        self.start_server()

    def start_server(self):
        self.run.server_up = True
        self.steps.step(["wineserver", "-p"], "the Wine server (wineserver -p)", quiet=True, may_fail=True)

    def take_server(self):
        """The run's own Wine server of its folder; a set-up an earlier start did not finish is undone."""
        run = self.run
        prefix = run.prefix
        # A Wine server of the folder that runs already (one that lingers a few seconds after a Wine
        # command of the folder) keeps the desktop it made for another display, or none, where Morvane
        # could make no window and would end at once: it ends first, and the run starts its own.
        self.end_server(found_line=True)
        self.steps.check_stop()
        if os.path.isdir(prefix) and not os.path.isfile(os.path.join(prefix, READY_MARK)):
            # A set-up an earlier start did not finish (it was killed outright): made anew, not set up over.
            say("An earlier start left Wine's folder %s half set up: it is made anew." % prefix)
            shutil.rmtree(prefix, ignore_errors=True)
        os.makedirs(prefix, exist_ok=True)
        # (No menu entries for the user's own desktop: Wine's menu builder, which every new Wine server
        # starts, would also start Wine's desktop with a limit of its own; see hold_desktop.)
        if "winemenubuilder.exe=d" not in os.environ["WINEDLLOVERRIDES"]:
            os.environ["WINEDLLOVERRIDES"] += ";winemenubuilder.exe=d"
        self.start_server()

    # ---- the Wine folder

    def set_up(self):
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
            self.steps.step(["wineboot", "-i"], "Wine's set-up of its folder (wineboot -i)", quiet=True)
            fonts = sorted(os.path.join("/usr/share/wine/fonts", f) for f in os.listdir("/usr/share/wine/fonts")
                           if f.endswith(".ttf")) if os.path.isdir("/usr/share/wine/fonts") else []
            if fonts:
                self.steps.step(["cp", *fonts, os.path.join(prefix, "drive_c", "windows", "Fonts")],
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
            self.audio_setting = self.begin("reg", "add", AUDIO_KEY, "/v", "Audio", "/d", run.wine_audio, "/f")
        # The folder's services have started once its first command has ended: Wine's desktop, started
        # before, could come up without a window to take.
        self.end(self.audio_setting)
        if user_value(prefix, X11_KEY, "Managed") != run.managed:
            self.quiet("reg", "add", X11_KEY, "/v", "Managed", "/d", run.managed, "/f")
        # No crash debugger: a Morvane that crashes ends at once, and the close says so, where Wine's
        # winedbg would hold it behind a "Program Error" window (on the virtual display, seen by nobody).
        # Set once, in each view where it is as Wine's set-up leaves it (or not there yet); a folder that
        # has its mark is left as its user set it since.
        debugger_mark = os.path.join(prefix, DEBUGGER_MARK)
        if not os.path.exists(debugger_mark):
            for view, key in DEBUGGER_VIEWS:
                debugger = machine_value(prefix, key, "Debugger")
                if debugger is None or debugger.startswith(WINE_DEBUGGER):
                    self.quiet("reg", "add", DEBUGGER_KEY, view, "/v", "Debugger", "/d", "", "/f")
            open(debugger_mark, "w").close()
        if run.audio_mode == "file" and user_value(prefix, SETTINGS_KEY, "AB AudioDevice") is None:
            # Into the file, MultiMedia with 100 ms buffers keeps the pitch exact; a first start there
            # uses it.
            for value in (("/v", "AB AudioDevice", "/d", "MME Out: default"),
                          ("/v", "AB SampleRate", "/t", "REG_DWORD", "/d", "44100"),
                          ("/v", "AB Latency", "/t", "REG_DWORD", "/d", "100"),
                          ("/v", "AB OutputChannel 0", "/t", "REG_DWORD", "/d", "0"),
                          ("/v", "AB OutputChannel 1", "/t", "REG_DWORD", "/d", "1")):
                self.quiet("reg", "add", SETTINGS_KEY, *value, "/f")
        if run.wine_audio == "alsa" and not os.path.exists("/dev/snd/seq"):
            say("No MIDI sequencer here (/dev/snd/seq): Morvane finds no MIDI ports, and ALSA says so in one line below.")

    def undo_set_up(self):
        """A Wine folder that is not marked ready (its set-up cut short, by this start or an earlier one)
        is removed: the next start makes it anew."""
        prefix = self.run.prefix
        if prefix and os.path.isdir(prefix) and not os.path.isfile(os.path.join(prefix, READY_MARK)):
            self.end_server()
            shutil.rmtree(prefix, ignore_errors=True)

    # ---- Wine's desktop

    def hold_desktop(self, display_lost=lambda: None, display_server=None, again=True):
        """Wine's desktop (explorer.exe), up before Morvane starts: MorvaneClose --desktop starts it, waits for it
        within the limit it is given (DESKTOP_LIMIT_S times the machine's time factor now, as Morvane's own bring-up
        takes it; waited for here a minute more, and a signal stops the start) and holds it until the Wine
        server ends. (Left to Morvane's first window, Wine would wait 10 s for it; slower, on a busy machine, it
        makes a desktop that takes no window, and Morvane cannot start.) A holder that fails, said with its own
        words or Wine's last ones, ends the start when the run's display was lost (`display_lost()`: what became
        of it, None while it opens), the display named; else it runs once more with a new Wine server (a desktop
        that takes no window stays so until its session ends), a desktop made without the display said so.
        The run's own display server (`display_server`, the virtual display's Xvfb) ending stops the holder at
        once: its number is free then, and a desktop that came up later might come up on another server that
        took it. Returns the holder, watched (its end is taken in as it comes)."""
        ev = self.steps.ev
        what = "Wine's desktop (MorvaneClose --desktop)"
        given = DESKTOP_LIMIT_S * time_factor()
        limit = given + 60
        self.steps.check_stop()
        errors = tempfile.TemporaryFile()
        try:
            holder = Child(["wine", self.run.closer_exe, "--limit", str(given), "--desktop"], stdin=subprocess.DEVNULL,
                           stdout=subprocess.PIPE, stderr=errors)
        except OSError as error:
            errors.close()
            raise StartFailed("%s could not be started: %s" % (what, error.strerror or error))
        pipe, said, ended, end = holder.process.stdout, b"", False, time.monotonic() + limit
        server_ended = False
        try:
            while b"#desktop ready\n" not in said and not ended and time.monotonic() < end:
                if ev.signals:
                    ev.stop_process(holder, cause=0)
                    raise StartStopped()
                server_ended = display_server is not None and display_server.done
                if server_ended:  # (watched since it started: its end wakes the wait)
                    break
                if ev.poll(end - time.monotonic(), [pipe.fileno()]):
                    chunk = os.read(pipe.fileno(), 4096)
                    said += chunk
                    ended = not chunk
        finally:
            pipe.close()
        if b"#desktop ready\n" not in said:
            if ended:
                ev.wait_end(holder, STEP_GRACE_S)
            if not holder.done:
                ev.stop_process(holder)
            lines = [line for line in said.decode("utf-8", "replace").splitlines() if line and line[0] != "#"]
            failed = (" ".join(lines).rstrip(".") if lines else "%s %s" % (
                what, "ended with status %s" % holder.status if ended else "was stopped with it" if server_ended
                else "did not come up in %d s" % limit)) + wine_words(errors)
            errors.close()
            self.steps.check_stop()
            lost = display_lost()
            if lost:
                raise StartFailed("%s; %s" % (lost, failed))
            if NO_DRIVER in failed:  # (the display opens: Wine's advice would send the user the wrong way)
                failed = ("Wine's desktop was made without the display %s, which opens: such a desktop takes no "
                          "window until its Wine session ends" % os.environ.get("DISPLAY", ""))
            if again:
                say("%s; it runs once more, with a new Wine server." % (failed[0].upper() + failed[1:]))
                self.new_server()
                return self.hold_desktop(display_lost, display_server, again=False)
            raise StartFailed(failed)
        errors.close()
        ev.watch(holder)
        return holder
