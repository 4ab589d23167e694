#!/usr/bin/env python3
"""slowDesktop.py PREFIX SECONDS LIMIT [MODE]: a machine too busy to bring up Wine's desktop in time.
Every desktop process (explorer.exe) of the Wine folder PREFIX that starts within LIMIT seconds is held
(stopped) for SECONDS once the program that started it has let it run, before it can make the desktop
window: Wine's own wait for a desktop it starts counts from there. MODE "start", "made" or "exec" kills
the first one instead, as a desktop process that crashes as it starts: "start" right there, "made" once
it has made the desktop and its windows show on the display (xwininfo; within LIMIT), "exec" as soon as
it is seen, before Wine has started it (the program that started it is told its start failed). MODE
"holder" holds the first desktop holder (MorvaneClose.exe --desktop, as run.sh starts it) instead, before
it runs any of its own code, until this watcher gets USR1 (SECONDS at most), so that the test can make
the desktop its own way meanwhile; MODE "morvane" so holds the first process that runs Morvane.exe
(its image mapped: not the launcher, the 32-bit start.exe that starts a 64-bit program) until SECONDS
after it was seen: a process made that is slow to run (this watcher's own steps up to the hold, slower
on a busy machine, are part of them).
(A Wine program stopped later in its start, as Wine sets it up, can hold up the folder's other programs
as they start.)

Each process is seen as it starts (the kernel's word on every program started, through its process
events connector), before it has run any of Wine, the watcher running ahead of the machine's other
work. Lines: "priority ..." (how far ahead it runs), "watching" once the events come; then "seen PID"
for each desktop process (or holder), "held PID", "released PID", "shown PID" or "not shown PID" ("made":
whether its desktop came on the display within LIMIT), "killed PID", "ended PID" (one that ended before
this was done with it); "late PID" for one that had loaded Wine's libraries when first seen (it may
have made its window: that start is no slow desktop's, and the test makes it again). Exit 3 when this
machine gives no process events (then it says so)."""
import os
import signal
import socket
import struct
import subprocess
import sys
import threading
import time

prefix, seconds, limit = sys.argv[1], float(sys.argv[2]), float(sys.argv[3])
mode = sys.argv[4] if len(sys.argv) > 4 else ""
kill = mode if mode in ("start", "made", "exec") else ""
# What each MODE holds: the program, the argument its process must be given (then USR1 lets it
# go), and whether its first process alone is held.
HELD = {"": (b"explorer.exe", None, False), "start": (b"explorer.exe", None, False),
        "made": (b"explorer.exe", None, False), "exec": (b"explorer.exe", None, False),
        "holder": (b"morvaneclose.exe", b"--desktop", True),
        "morvane": (b"morvane.exe", None, True)}
program, holder_flag, first_only = HELD[mode]
killed = threading.Event()  # set at the first one (which alone is killed, or held as the holder)
kill_lock = threading.Lock()
released = threading.Event()  # (the holder, on USR1)
signal.signal(signal.SIGUSR1, lambda *_: released.set())
wanted = ("WINEPREFIX=" + prefix).encode()

NETLINK_CONNECTOR = 11
CN_IDX_PROC = 1            # the process events connector
PROC_CN_MCAST_LISTEN = 1
PROC_EVENT_EXEC = 2
NLMSG_DONE = 3
SO_RCVBUFFORCE = 33        # (a receive buffer beyond the system's limit: root may ask one)
NLMSG_HEADER = "=IHHII"    # length, type, flags, sequence, port
CN_HEADER = "=IIIIHH"      # connector id (index, value), sequence, ack, length, flags
EVENT_AT = struct.calcsize(NLMSG_HEADER) + struct.calcsize(CN_HEADER)
# (the event: what, cpu, time (8 bytes), then for an exec the process and thread group numbers)
EXEC_AT = EVENT_AT + 16


def say(line):
    print(line, flush=True)


def kernel32_loaded(pid):
    with open("/proc/%d/maps" % pid, "rb") as f:
        return b"kernel32.dll" in f.read()


def image_mapped(pid):
    with open("/proc/%d/maps" % pid, "rb") as f:
        return program in f.read().lower()


def desktop_shown():
    """Whether a desktop process has made its windows on the display (they show after the desktop)."""
    shown = subprocess.run(["xwininfo", "-root", "-tree"], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    return b'("explorer.exe" "explorer.exe")' in shown.stdout


def hold(pid):
    seen = time.monotonic()
    say("seen %d" % pid)
    try:
        # A process Wine starts waits, suspended, until its starter lets it run; kernel32 is the first
        # library it then loads. It runs a millisecond at a time until then.
        os.kill(pid, signal.SIGSTOP)
        if kernel32_loaded(pid):
            os.kill(pid, signal.SIGCONT)
            say("late %d" % pid)
            return
        while kill != "exec" and not kernel32_loaded(pid):
            os.kill(pid, signal.SIGCONT)
            time.sleep(0.001)
            os.kill(pid, signal.SIGSTOP)
            time.sleep(0.001)
        if mode == "morvane" and not image_mapped(pid):  # (the launcher: start.exe by now)
            os.kill(pid, signal.SIGCONT)
            return
        with kill_lock:
            first = not killed.is_set()
            killed.set()
        if first and kill:
            if kill == "made":
                os.kill(pid, signal.SIGCONT)
                end = time.monotonic() + limit
                shown = desktop_shown()
                while not shown and time.monotonic() < end:
                    time.sleep(0.05)
                    shown = desktop_shown()
                say(("shown %d" if shown else "not shown %d") % pid)
            os.kill(pid, signal.SIGKILL)
            say("killed %d" % pid)
            return
        if first_only and not first:
            os.kill(pid, signal.SIGCONT)
            return
        say("held %d" % pid)
        if holder_flag:
            released.wait(seconds)
        else:
            time.sleep(max(0.0, seen + seconds - time.monotonic()) if mode == "morvane" else seconds)
        os.kill(pid, signal.SIGCONT)
        say("released %d" % pid)
    except OSError:
        say("ended %d" % pid)


def is_desktop(pid):
    """Whether process PID is a desktop process of the folder: the first program its command line names
    (its first word ending in .exe) is explorer.exe (a holder MODE: MorvaneClose.exe, given its flag).
    Another program given that name as a word (the slow start test's holder: morvane_processhold
    explorer.exe SECONDS) is none."""
    try:
        with open("/proc/%d/cmdline" % pid, "rb") as f:
            words = f.read().replace(b"\0", b" ").split()
        programs = [word for word in words if word.lower().endswith(b".exe")]
        if not programs or programs[0].lower().replace(b"\\", b"/").split(b"/")[-1] != program:
            return False
        if holder_flag and (holder_flag not in words or b"--watch" in words):  # (a watch asks no close)
            return False
        with open("/proc/%d/environ" % pid, "rb") as f:
            return wanted in f.read().split(b"\0")
    except OSError:
        return False


def watch():
    """The process events connector, told to send its events here (None when this machine gives none)."""
    try:
        events = socket.socket(socket.AF_NETLINK, socket.SOCK_DGRAM, NETLINK_CONNECTOR)
        events.bind((os.getpid(), CN_IDX_PROC))
        listen = struct.pack(CN_HEADER, CN_IDX_PROC, 1, 0, 0, 4, 0) + struct.pack("=I", PROC_CN_MCAST_LISTEN)
        events.send(struct.pack(NLMSG_HEADER, struct.calcsize(NLMSG_HEADER) + len(listen), NLMSG_DONE, 0, 0,
                                os.getpid()) + listen)
        try:
            events.setsockopt(socket.SOL_SOCKET, SO_RCVBUFFORCE, 16 << 20)
        except OSError:
            events.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 16 << 20)
        return events
    except OSError as error:
        say("no process events here (%s)" % (error.strerror or error))
        return None


def go_first():
    """This watcher runs ahead of the machine's other work (real-time, else at the highest priority where
    that is refused), so that on a busy machine it still sees a desktop process as it starts; the line
    "priority ..." says which it got."""
    try:
        os.sched_setscheduler(0, os.SCHED_FIFO, os.sched_param(os.sched_get_priority_min(os.SCHED_FIFO)))
        return "real-time"
    except (OSError, AttributeError):
        pass
    try:
        os.setpriority(os.PRIO_PROCESS, 0, -20)
        return "nice -20"
    except OSError:
        return "ordinary"


events = watch()
if events is None:
    sys.exit(3)
say("priority " + go_first())
say("watching")
seen = set()


def look_at(pid):
    if pid not in seen and is_desktop(pid):
        seen.add(pid)
        threading.Thread(target=hold, args=(pid,)).start()


end = time.monotonic() + limit
while time.monotonic() < end:
    events.settimeout(max(0.0, end - time.monotonic()))
    try:
        data = events.recv(65536)
    except socket.timeout:
        break
    except OSError:
        # Events were lost while this was busy: every process is looked at once (one whose desktop
        # may be made already is said to be late).
        say("events lost")
        for name in os.listdir("/proc"):
            if name.isdigit():
                look_at(int(name))
        continue
    if len(data) >= EXEC_AT + 8 and struct.unpack_from("=I", data, EVENT_AT)[0] == PROC_EVENT_EXEC:
        look_at(struct.unpack_from("=I", data, EXEC_AT + 4)[0])  # (the process: its thread group)
