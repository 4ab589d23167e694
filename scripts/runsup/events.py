"""The event core of run.sh's supervisor: the one place it waits.

Signals (the history run.sh writes on its channel, and those sent to this process itself), the ends of
its children (each in a session of its own, seen through a process descriptor) and the lines typed in
answer to Morvane's questions all arrive in one loop (Events.poll), so none waits behind another and
none is lost. Events.wait_child waits for one child in that loop, bounded, and lets each signal that
comes meanwhile end it (TERM, then KILL) when its caller says so.
"""
import os
import selectors
import signal
import stat
import subprocess
import sys
import termios
import time

# What run.sh and this process are told, one letter each: Ctrl+C, TERM, and the terminal's close (HUP). A
# closed terminal stops a start, and starts a close as the close box does, but it is never a second Ctrl+C:
# nothing is thrown away without the user's word. The end of run.sh's channel (K: run.sh killed outright,
# by KILL, a session manager or the system's out-of-memory killer) counts as a closed terminal: nobody
# answered anything.
SIGNAL_NAMES = {"I": "Ctrl+C", "T": "TERM", "H": "its terminal closed", "K": "run.sh was killed"}
STOP_STATUS = {"I": 130, "T": 143, "H": 129, "K": 129}
RUN_SH_LETTERS = "ITH"  # the letters run.sh writes on its channel
CLOSE_SIGNALS = "IT"   # the letters that count towards the second and third signal of a close


TEST_MARKER = "MORVANE_TEST_RUN"  # set for every process a test starts (tests/scripts/testLib.sh)


def test_seam(name):
    """The value of a test's seam (MORVANE_TEST_...), read only when the test marker is set as well: a
    user's environment alone never reaches one. "" when either is not set."""
    return os.environ.get(name, "") if os.environ.get(TEST_MARKER) else ""


def _step_grace():
    """How long a stopped command may take to end after TERM: 5 s. A test's seam,
    MORVANE_TEST_STEP_GRACE_S=SECONDS (0.1 to 3600; anything else is not taken), makes it longer, so that
    a case tells a KILL at the next signal from the KILL after the grace at any load."""
    try:
        seconds = float(test_seam("MORVANE_TEST_STEP_GRACE_S"))
    except ValueError:
        return 5.0
    return seconds if 0.1 <= seconds <= 3600 else 5.0


STEP_GRACE_S = _step_grace()


def say(line="", err=False):
    stream = sys.stderr if err else sys.stdout
    try:
        stream.write(line + "\n")
        stream.flush()
    except OSError:
        pass  # (the terminal has gone: the run goes on to its end all the same)


def read_text(path):
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            return f.read()
    except OSError:
        return ""


def proc_stat(pid):
    """The fields of /proc/PID/stat after the program's name (its state first), [] when it is gone."""
    return read_text("/proc/%d/stat" % pid).rsplit(")", 1)[-1].split()


def start_time(pid):
    """When a process started (clock ticks since boot): with its number, it names that process alone."""
    fields = proc_stat(pid)
    return fields[19] if len(fields) > 19 else "?"


def running(pid, started):
    fields = proc_stat(pid)
    return len(fields) > 19 and fields[0] != "Z" and fields[19] == started


def group_runs(pid, started):
    """Whether the process group that process `pid` (started at `started`) led still has a process
    running: that process itself, or, once it has ended, any other of its group. (The system gives its
    number to no new process while its group has one: a process of that number that started at another
    time means that the group has ended.)"""
    fields = proc_stat(pid)
    if len(fields) > 19:
        if fields[19] != started:
            return False
        if fields[0] != "Z":
            return True
    group = str(pid)
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            member = proc_stat(int(entry))
            if len(member) > 2 and member[2] == group and member[0] != "Z":
                return True
    return False


def clear_noflsh(fd=0):
    """NOFLSH, which run.sh set on its terminal (a line typed just before a Ctrl+C is kept for the close),
    cleared again: the terminal's mode as run.sh found it, whichever of the two ends last. Only that flag:
    the terminal may be another program's by then (a shell's, once run.sh was killed)."""
    try:
        if os.isatty(fd):
            attrs = termios.tcgetattr(fd)
            if attrs[3] & termios.NOFLSH:
                attrs[3] &= ~termios.NOFLSH
                termios.tcsetattr(fd, termios.TCSANOW, attrs)
    except (OSError, termios.error):
        pass  # (the terminal has gone)


def is_terminal_or_pipe(fd):
    try:
        return os.isatty(fd) or stat.S_ISFIFO(os.fstat(fd).st_mode)
    except OSError:
        return False


def open_pidfd(pid):
    try:
        return os.pidfd_open(pid)
    except (AttributeError, OSError):
        return None  # (an old kernel: Events looks every tenth of a second instead)


class Process:
    """A process that leads a session of its own, known by its number and start time and watched through
    a process descriptor; `done` once it has ended, with its `status` (and `signal`, the signal that ended
    it, when it is known that one did: a status above 128 may be a program's own)."""

    def __init__(self, pid, started):
        self.pid = pid
        self.started = started
        self.status = None
        self.signal = None
        self.pidfd = open_pidfd(pid)

    def ended_status(self):
        """Its status once it has ended, None while it runs."""
        raise NotImplementedError

    @property
    def done(self):
        if self.status is None:
            self.status = self.ended_status()
            if self.status is not None and self.pidfd is not None:
                os.close(self.pidfd)
                self.pidfd = None
        return self.status is not None

    def signal_group(self, sig):
        """Sends `sig` to its session (its process group), or to the process alone when it leads no group
        (one an earlier run recorded need not); nothing once it has ended."""
        if self.done:
            return
        try:
            if os.getpgid(self.pid) == self.pid:
                os.killpg(self.pid, sig)
            else:
                os.kill(self.pid, sig)
        except OSError:
            pass


class Child(Process):
    """A program started in a session of its own, with its shell-style status. A program that cannot be
    started raises OSError, as Popen does."""

    def __init__(self, argv, **popen):
        self.argv = argv
        self.process = subprocess.Popen(argv, start_new_session=True, **popen)
        super().__init__(self.process.pid, start_time(self.process.pid))

    def ended_status(self):
        code = self.process.poll()
        self.signal = -code if code is not None and code < 0 else None
        return None if code is None else code if code >= 0 else 128 - code

    def reap(self):
        """Waits for a child that was sent KILL."""
        self.process.wait()
        _ = self.done


class Found(Process):
    """A process an earlier run started and left running (not a child of this one): a later process given
    the same number is not it. Its status is not known: 0 once it has ended."""

    @staticmethod
    def of(field, name=None):
        """The process a run.state field ("PID START") names, when it still runs (and is called `name`)."""
        words = (field or "").split()
        if len(words) != 2 or not words[0].isdigit() or not running(int(words[0]), words[1]):
            return None
        if name and read_text("/proc/%s/comm" % words[0]).strip() != name:
            return None
        return Found(int(words[0]), words[1])

    def ended_status(self):
        return None if running(self.pid, self.started) else 0


class Events:
    """The one place the supervisor waits: signals (the channel and its own), children's ends, typed lines
    (read from `input_fd` while `reading`, each whole line into `lines` as it comes; what is not read
    meanwhile waits in the terminal)."""

    def __init__(self, channel_fd, input_fd=0):
        self.signals = ""  # every Ctrl+C (I), TERM (T), closed terminal (H) and run.sh's end (K), in order
        self.on_channel_end = None  # called once run.sh's channel has ended (run.sh was killed)
        self.lines = []    # lines typed on the input, not yet taken
        self.input_ended = False
        self.reading = False  # whether typed input is wanted now
        self._selector = selectors.DefaultSelector()
        self._wake, wake_w = os.pipe2(os.O_NONBLOCK | os.O_CLOEXEC)
        signal.set_wakeup_fd(wake_w, warn_on_full_buffer=False)
        for sig in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
            signal.signal(sig, lambda *_: None)  # (counted from the wakeup descriptor)
        self._selector.register(self._wake, selectors.EVENT_READ, "wake")
        self._channel = channel_fd
        self._channel_seen = 0
        self._channel_text = b""
        if channel_fd is not None:
            os.set_blocking(channel_fd, False)
            self._selector.register(channel_fd, selectors.EVENT_READ, "channel")
        self._input = input_fd
        self._input_text = b""
        self._input_registered = False
        self._children = {}

    def poll(self, timeout, fds=()):
        """Waits until something happens or `timeout` seconds pass (None: no limit), and takes it in.
        Returns those of `fds` that can be read."""
        self._set_input()
        for child in list(self._children):
            news = child.status is None  # (an end nobody has seen yet is news: it is not waited for)
            if child.done:  # (looked at once: an end that comes between two looks is still news)
                del self._children[child]
                timeout = 0 if news else timeout
        watched = []
        for fd in fds:
            self._selector.register(fd, selectors.EVENT_READ, "fd")
            watched.append(fd)
        for child in self._children:
            if child.pidfd is not None:
                self._selector.register(child.pidfd, selectors.EVENT_READ, "child")
        if any(child.pidfd is None for child in self._children):
            timeout = 0.1 if timeout is None else min(timeout, 0.1)
        ready = []
        try:
            for key, _ in self._selector.select(None if timeout is None else max(0.0, timeout)):
                if key.data == "wake":
                    self._take_wake()
                elif key.data == "channel":
                    self._take_channel()
                elif key.data == "input":
                    self._take_input()
                elif key.data == "fd":
                    ready.append(key.fd)
        finally:
            for child in self._children:
                if child.pidfd is not None:
                    self._selector.unregister(child.pidfd)
            for fd in watched:
                self._selector.unregister(fd)
        return ready

    def watch(self, *children):
        """Children whose end wakes poll(): at once when it has come already (a child that ended after its
        caller last looked is taken, and poll() returns at once for it)."""
        for child in children:
            if child is not None:
                self._children[child] = True

    def wait_end(self, process, seconds, until_signal=False, seen=None):
        """Waits until `process` (a Child or a Found) ends, `seconds` pass or (`until_signal`) a signal
        comes beyond the first `seen` (by default those come so far). True when it has ended."""
        seen = len(self.signals) if seen is None else seen
        end = time.monotonic() + seconds
        while not process.done and time.monotonic() < end and not (until_signal and len(self.signals) > seen):
            self.watch(process)
            self.poll(end - time.monotonic())
        return process.done

    def stop_process(self, process, grace=STEP_GRACE_S, cause=None):
        """TERM to its session, KILL once it has had `grace` or at the next signal (a stopped process ends
        only so); returns once it has ended, 5 s after the KILL at most. `cause`: the place in `signals`
        of the signal that stops it, when one does: a later one, come already or to come, is the next."""
        process.signal_group(signal.SIGTERM)
        if not self.wait_end(process, grace, until_signal=True, seen=None if cause is None else cause + 1):
            process.signal_group(signal.SIGKILL)
            self.wait_end(process, 5)

    def wait_child(self, child, limit, cut=None, grace=STEP_GRACE_S, fds=lambda: (), take=None):
        """Waits until `child` ends or `limit` seconds pass, taking in what arrives meanwhile (`take` is
        handed what of the descriptors `fds()` can be read). `cut(index)` is asked of each signal that
        comes meanwhile (its place in `signals`) whether it ends the child: TERM then, and KILL once it has had `grace` or at the
        next signal. A child still running at the end is killed. Returns its status, None when it was
        ended or killed."""
        seen = len(self.signals)
        end = time.monotonic() + limit
        ended = False
        while not child.done:
            now = time.monotonic()
            if now >= end:
                break
            self.watch(child)
            ready = self.poll(end - now, fds())
            if take:
                take(ready)
            while seen < len(self.signals) and not child.done:
                seen += 1
                if ended:
                    end = 0.0  # (the next signal: KILL at once)
                elif cut is not None and cut(seen - 1):
                    ended = True
                    child.signal_group(signal.SIGTERM)
                    end = min(end, time.monotonic() + grace)
        if child.done:
            return None if ended else child.status
        child.signal_group(signal.SIGKILL)
        child.reap()
        return None

    def _take_wake(self):
        try:
            data = os.read(self._wake, 512)
        except BlockingIOError:
            return
        for number in data:
            if number == signal.SIGINT:
                self.signals += "I"
            elif number == signal.SIGTERM:
                self.signals += "T"
            elif number == signal.SIGHUP:
                self.signals += "H"

    def _take_channel(self):
        try:
            data = os.read(self._channel, 4096)
        except BlockingIOError:
            return
        if not data:
            # run.sh has gone (killed outright): taken as a closed terminal, so that Morvane closes as its
            # close box does instead of running on unsupervised, and nothing is thrown away unasked.
            self._selector.unregister(self._channel)
            os.close(self._channel)
            self._channel = None
            self.signals += "K"
            if self.on_channel_end is not None:
                self.on_channel_end()
            return
        self._channel_text += data
        *lines, self._channel_text = self._channel_text.split(b"\n")
        for line in lines:
            # Each line is run.sh's whole history so far; a line may repeat one that came before.
            history = line.decode("ascii", "replace").strip()
            if len(history) > self._channel_seen:
                self.signals += "".join(c if c in RUN_SH_LETTERS else "T" for c in history[self._channel_seen:])
                self._channel_seen = len(history)

    def _set_input(self):
        want = self.reading and not self.input_ended
        if want and not self._input_registered:
            self._selector.register(self._input, selectors.EVENT_READ, "input")
        elif not want and self._input_registered:
            self._selector.unregister(self._input)
        self._input_registered = want
        self._split_input()

    def _take_input(self):
        try:
            data = os.read(self._input, 4096)
        except OSError:
            data = b""
        if not data:
            self.input_ended = True
            self._selector.unregister(self._input)
            self._input_registered = False
        self._input_text += data
        self._split_input()

    def drop_partial_input(self):
        """What was typed since the last whole line is dropped (it was begun before a question showed)."""
        self._input_text = b""

    def _split_input(self):
        while b"\n" in self._input_text:
            line, self._input_text = self._input_text.split(b"\n", 1)
            self.lines.append(line.decode("utf-8", "replace"))
