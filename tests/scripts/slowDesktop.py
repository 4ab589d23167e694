#!/usr/bin/env python3
"""slowDesktop.py PREFIX SECONDS LIMIT: a machine too busy to bring up Wine's desktop in time. Every
desktop process (explorer.exe) of the Wine folder PREFIX that starts within LIMIT seconds is held
(stopped) for SECONDS once the program that started it has let it run, before it can make the desktop
window: Wine's own wait for a desktop it starts counts from there. One line each: "held PID", then
"released PID"; first "watching", once it has looked at every process (a desktop process started after
that line is held; one started before, on a busy machine, may be seen too late)."""
import os
import signal
import sys
import threading
import time

prefix, seconds, limit = sys.argv[1], float(sys.argv[2]), float(sys.argv[3])
wanted = ("WINEPREFIX=" + prefix).encode()


def say(line):
    print(line, flush=True)


def hold(pid):
    try:
        # A process Wine starts waits, suspended, until its starter lets it run; kernel32 is the first
        # library it then loads. It runs a millisecond at a time until then.
        os.kill(pid, signal.SIGSTOP)
        while b"kernel32.dll" not in open("/proc/%d/maps" % pid, "rb").read():
            os.kill(pid, signal.SIGCONT)
            time.sleep(0.001)
            os.kill(pid, signal.SIGSTOP)
            time.sleep(0.001)
        say("held %d" % pid)
        time.sleep(seconds)
        os.kill(pid, signal.SIGCONT)
        say("released %d" % pid)
    except OSError:
        pass  # (it has ended)


def is_desktop(pid):
    try:
        with open("/proc/%s/cmdline" % pid, "rb") as f:
            if b"explorer.exe" not in f.read():
                return False
        with open("/proc/%s/environ" % pid, "rb") as f:
            return wanted in f.read().split(b"\0")
    except OSError:
        return False


seen = set()
watching = False
end = time.monotonic() + limit
while time.monotonic() < end:
    for pid in os.listdir("/proc"):
        if pid.isdigit() and pid not in seen and int(pid) != os.getpid() and is_desktop(pid):
            seen.add(pid)
            threading.Thread(target=hold, args=(int(pid),)).start()
    if not watching:
        watching = True
        say("watching")
    time.sleep(0.002)
