#!/usr/bin/env python3
"""runPty.py [--until-closed] COMMAND...: COMMAND in a terminal of its own, as a user's terminal runs ./run.sh: a
pseudo-terminal that is the controlling terminal of COMMAND's session, COMMAND in its foreground, in the
modes a new terminal has (lines, Ctrl+C as INT) but without echo and without CR before each LF, so that
what COMMAND writes reaches this program's output as it wrote it. Each chunk read from this program's input
is written to the terminal in one write (a Ctrl+C is the byte 0x03 there). A line says when a chunk with a
Ctrl+C was written to the terminal without NOFLSH set (whether the line before it is thrown away then is a
race with its reader), and, once COMMAND has ended, when the terminal was left with NOFLSH set; the status
is COMMAND's.

With --until-closed COMMAND is started by a stand-in for the user's shell, which leads the terminal's session
as a shell does and outlives COMMAND (so a COMMAND killed outright leaves the terminal as it is to what it
started, which runs on with it, as under a user's shell), and the terminal's mode is looked at only once no
process holds the terminal any more (a line then says so when it never had NOFLSH set meanwhile); and what
was typed in the terminal and never read by COMMAND, which the user's shell would read next, is said in a
line once COMMAND has ended ("runPty.py: the user's shell would read: ...")."""
import os
import pty
import select
import signal
import sys
import termios
import time

until_closed = sys.argv[1:2] == ["--until-closed"]
if until_closed:
    del sys.argv[1]
status_r, status_w = os.pipe()  # (--until-closed: COMMAND's status, from the shell's stand-in)
parent = os.getpid()
pid, master = pty.fork()
if pid == 0:
    os.close(status_r)
    attrs = termios.tcgetattr(0)
    attrs[1] &= ~termios.ONLCR
    attrs[3] &= ~termios.ECHO
    termios.tcsetattr(0, termios.TCSANOW, attrs)
    if not until_closed:
        os.execvp(sys.argv[1], sys.argv[1:])
    # The shell's stand-in: COMMAND in its foreground process group; the stand-in takes none of the
    # terminal's signals, lets go of the terminal once COMMAND has ended, hands on its status, and stays
    # (its session, the terminal's, with it) until it is ended, or this program has.
    command = os.fork()
    if command == 0:
        os.close(status_w)
        os.execvp(sys.argv[1], sys.argv[1:])
    for sig in (signal.SIGINT, signal.SIGQUIT, signal.SIGHUP, signal.SIGTERM, signal.SIGTSTP):
        signal.signal(sig, signal.SIG_IGN)
    _, ended = os.waitpid(command, 0)
    left = b""
    while select.select([0], [], [], 0)[0]:  # (what the shell would read next: typed, never read)
        try:
            chunk = os.read(0, 4096)
        except OSError:
            break
        if not chunk:
            break
        left += chunk
    for fd in (0, 1, 2):
        os.close(fd)
    os.write(status_w, b"%d\n%s" % (ended, left.hex().encode()))
    os.close(status_w)
    signal.signal(signal.SIGTERM, signal.SIG_DFL)
    while os.getppid() == parent:  # (this program ended otherwise, killed: the stand-in goes with it)
        time.sleep(0.2)
    os._exit(0)
os.close(status_w)
inputs = [0]
status = None
noflsh_seen = False
while True:
    # (what COMMAND started may hold the terminal after COMMAND has ended: COMMAND's end is what counts,
    # and what is left to read then; with --until-closed, the end of the last holder's)
    if status is None and not until_closed:
        done, status = os.waitpid(pid, os.WNOHANG)
        status = status if done else None
    waits = [status_r] if until_closed and status is None else []
    ready, _, _ = select.select([master] + inputs + waits, [], [], 0.1 if status is None or until_closed else 0)
    if status_r in ready:
        told = os.read(status_r, 8192).split(b"\n", 1)
        status = int(told[0] or b"0")
        if len(told) > 1 and told[1].strip():
            os.write(1, b"runPty.py: the user's shell would read: %r\n" % bytes.fromhex(told[1].decode()))
    if 0 in ready:
        chunk = os.read(0, 4096)
        if chunk:
            if b"\x03" in chunk and not termios.tcgetattr(master)[3] & termios.NOFLSH:
                os.write(1, b"runPty.py: a Ctrl+C written to the terminal without NOFLSH set\n")
            os.write(master, chunk)
        else:
            inputs = []
    out = b""
    closed = False
    if master in ready:
        try:
            out = os.read(master, 4096)
        except OSError:  # (EIO: no process holds the terminal any more)
            closed = True
        os.write(1, out)
    if status is not None and (closed if until_closed else not out):
        break
    noflsh_seen = noflsh_seen or bool(termios.tcgetattr(master)[3] & termios.NOFLSH)
if termios.tcgetattr(master)[3] & termios.NOFLSH:
    os.write(1, b"runPty.py: the terminal was left with NOFLSH set\n")
elif until_closed and not noflsh_seen:
    os.write(1, b"runPty.py: the terminal never had NOFLSH set\n")
if until_closed:  # (the shell's stand-in)
    os.kill(pid, signal.SIGTERM)
    os.waitpid(pid, 0)
code = os.waitstatus_to_exitcode(status)
sys.exit(code if code >= 0 else 128 - code)
