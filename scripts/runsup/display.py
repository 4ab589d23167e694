"""The display Morvane runs on: the one given (DISPLAY), checked as Wine will open it, or without one a
virtual display (Xvfb) that the run starts and ends. The check is tried again within its limit (times
the machine's time factor) before the start fails: a display that serves other programs may refuse one
connection in a busy moment. A failure says Xlib's words, or the server's (its socket's) when Xlib says
none.
"""
import os
import signal
import subprocess
import sys
import time
from typing import Optional

from runsup.events import Child, say
from runsup.steps import StartFailed, Steps
from runsup.timeFactor import time_factor

# How long a display given is tried on a quiet machine, times the machine's time factor, and how often.
CHECK_LIMIT_S = 10
CHECK_PAUSE_S = 1.0
LOST_CHECK_S = 5  # how long the one check of a display as Morvane has ended may take, on a quiet machine
# Whether the display argv[1] opens: status 0 when it does (the output Y when a window manager runs
# there, as the client that redirects its root window's children, else N), 1 when it does not (what Xlib
# said, and without its words the server's socket's, on the output), 2 without Xlib.
DISPLAY_CHECK = """
import ctypes, os, re, socket, sys
os.dup2(1, 2)  # (Xlib writes its words on the error output: they are the check's output)
try:
    xlib = ctypes.CDLL("libX11.so.6")
except OSError:
    sys.exit(2)
I, L = ctypes.c_int, ctypes.c_long
class Attributes(ctypes.Structure):  # XWindowAttributes, up to all_event_masks
    _fields_ = [(name, kind) for name, kind in zip(
        "x y w h border depth visual root class bit win store planes pixel under map installed state events".split(),
        [I] * 6 + [ctypes.c_void_p, L] + [I] * 4 + [L, L, I, L, I, I, L])] + [("rest", L * 8)]
xlib.XOpenDisplay.restype = ctypes.c_void_p
xlib.XCloseDisplay.argtypes = xlib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
xlib.XDefaultRootWindow.restype = ctypes.c_ulong
xlib.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(Attributes)]
display = xlib.XOpenDisplay(sys.argv[1].encode())
if display:
    root = Attributes()
    xlib.XGetWindowAttributes(display, xlib.XDefaultRootWindow(display), ctypes.byref(root))
    print("Y" if root.events & (1 << 20) else "N")  # (SubstructureRedirectMask)
    xlib.XCloseDisplay(display)
    sys.exit(0)
local = re.fullmatch(r"(?:unix)?:(\\d+)(\\.\\d+)?", sys.argv[1])
if local:
    path = "/tmp/.X11-unix/X" + local.group(1)
    try:
        socket.socket(socket.AF_UNIX).connect(path)
        print("its server at %s took the connection but not the display" % path)
    except OSError as error:
        print("no server answers at %s (%s)" % (path, error.strerror))
else:
    print("%s is no display name of this machine" % sys.argv[1])
sys.exit(1)
"""
VIRTUAL = "the virtual display (Xvfb)"


class Display:
    """The run's display; `run.managed` says whether a window manager shows it (N: the virtual one).
    `write_state()`: run.state written anew (the virtual display's process is recorded there)."""

    def __init__(self, steps: Steps, run, write_state):
        self.steps = steps
        self.run = run
        self.write_state = write_state
        self.xvfb: Optional[Child] = None

    def start(self):
        """The display given is checked (check), and whether a window manager runs there taken; without one,
        a virtual one that the run ends is started and waited for until it says its number."""
        if os.environ.get("DISPLAY"):
            # (Without one, Wine's windows are its own: a window it hid waits for none to withdraw it.)
            self.run.managed = "N" if self.check(os.environ["DISPLAY"]).strip() == "N" else "Y"
            return
        read_end, write_end = os.pipe()
        try:
            # (-noreset: see scripts/start-xvfb.sh; a reset refuses the connections made meanwhile.)
            self.xvfb = Child(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24", "-nolisten",
                               "tcp", "-noreset"], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL, pass_fds=(write_end,))
        except OSError as error:
            os.close(read_end)
            raise StartFailed("%s could not be started: %s" % (VIRTUAL, error.strerror or error))
        finally:
            os.close(write_end)
        self.run.managed = "N"
        self.write_state()
        ev, number = self.steps.ev, b""
        ev.watch(self.xvfb)
        try:
            while not number.endswith(b"\n"):
                self.steps.check_stop()
                if self.xvfb.done:
                    raise StartFailed("%s ended with status %d" % (VIRTUAL, self.xvfb.status))
                if ev.poll(None, [read_end]):
                    chunk = os.read(read_end, 64)
                    if not chunk:
                        self.xvfb.process.wait()
                        raise StartFailed("%s ended with status %d" % (VIRTUAL, self.xvfb.process.returncode))
                    number += chunk
        finally:
            os.close(read_end)
        os.environ["DISPLAY"] = ":" + number.decode().strip()
        display = os.environ["DISPLAY"]
        say("No display here: Morvane runs on a virtual display (%s) that nothing shows." % display)
        say("  To see it, point a VNC server at it (for example: x11vnc -display %s); Ctrl+C here closes Morvane."
            % display)
        self.write_state()

    def check(self, display):
        """The display given opens as Wine will open it (Xlib's XOpenDisplay, in a command of its own: a
        display that does not answer may keep it waiting, and a signal ends it), tried again every second
        until it opens or its limit is over; then the start ends, its line naming the display with Xlib's
        or the server's words. Without Xlib here nothing is decided. What it said: Y or N, whether a window
        manager runs there."""
        limit = CHECK_LIMIT_S * time_factor()
        end, tries = time.monotonic() + limit, 0
        while True:
            tries += 1
            status, words = self.steps.step([sys.executable, "-c", DISPLAY_CHECK, display],
                                            "the check of the display %s" % display, quiet=True, capture=True,
                                            may_fail=True)
            if status != 1:
                return words
            left = end - time.monotonic()
            if left <= 0:
                break
            self.steps.ev.poll(min(CHECK_PAUSE_S, left))
            self.steps.check_stop()
        words = "; ".join(line.strip() for line in words.splitlines() if line.strip()) or "Xlib said nothing"
        raise StartFailed("the display %s could not be opened (%s; tried %s in %g s)"
                          % (display, words, "once" if tries == 1 else "%d times" % tries, limit))

    def lost(self):
        """What became of the run's display since the start, when it was lost (None while it opens): the
        virtual display ended, or the display no longer opens (checked as at the start, within its
        limit), named with Xlib's or the server's words."""
        display = os.environ.get("DISPLAY", "")
        if self.xvfb is not None and self.xvfb.done:
            return "%s %s was lost during the start: it ended with status %d" % (VIRTUAL, display, self.xvfb.status)
        try:
            self.check(display)
        except StartFailed as failure:
            return "the display %s was lost during the start: it %s" % (
                display, str(failure)[len("the display %s " % display):])
        return None

    def lost_now(self, ev):
        """The run's display as Morvane has ended by itself, not as a close ends it: what became of it when it was
        lost (the virtual display ended, or the display given no longer opens: checked once, LOST_CHECK_S times
        the machine's time factor at most, in the event core `ev`, a signal not cutting it), None while it
        opens, or when that is not known."""
        display = os.environ.get("DISPLAY", "")
        if self.xvfb is not None:
            return "%s %s was lost: it ended with status %d" % (VIRTUAL, display, self.xvfb.status) if self.xvfb.done \
                else None
        try:
            child = Child([sys.executable, "-c", DISPLAY_CHECK, display], stdin=subprocess.DEVNULL,
                          stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        except OSError:
            return None
        status = ev.wait_child(child, LOST_CHECK_S * time_factor())
        words = child.process.stdout.read().decode("utf-8", "replace") if status == 1 else ""
        child.process.stdout.close()
        if status != 1:
            return None
        words = "; ".join(line.strip() for line in words.splitlines() if line.strip()) or "Xlib said nothing"
        return "the display %s was lost: it could not be opened (%s)" % (display, words)

    def finish(self):
        """The virtual display ended."""
        if self.xvfb is not None:
            self.xvfb.signal_group(signal.SIGTERM)
            self.steps.ev.wait_child(self.xvfb, 5)
