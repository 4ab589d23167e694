#!/usr/bin/env python3
"""runPty.py COMMAND...: COMMAND in a terminal of its own, as a user's terminal runs ./run.sh: a
pseudo-terminal that is the controlling terminal of COMMAND's session, COMMAND in its foreground, in the
modes a new terminal has (lines, Ctrl+C as INT) but without echo and without CR before each LF, so that
what COMMAND writes reaches this program's output as it wrote it. Each chunk read from this program's input
is written to the terminal in one write (a Ctrl+C is the byte 0x03 there). A line says when a chunk with a
Ctrl+C was written to the terminal without NOFLSH set (whether the line before it is thrown away then is a
race with its reader), and, once COMMAND has ended, when the terminal was left with NOFLSH set; the status
is COMMAND's."""
import os
import pty
import select
import sys
import termios

pid, master = pty.fork()
if pid == 0:
    attrs = termios.tcgetattr(0)
    attrs[1] &= ~termios.ONLCR
    attrs[3] &= ~termios.ECHO
    termios.tcsetattr(0, termios.TCSANOW, attrs)
    os.execvp(sys.argv[1], sys.argv[1:])
inputs = [0]
status = None
while True:
    # (what COMMAND started may hold the terminal after COMMAND has ended: COMMAND's end is what counts,
    # and what is left to read then)
    if status is None:
        done, status = os.waitpid(pid, os.WNOHANG)
        status = status if done else None
    ready, _, _ = select.select([master] + inputs, [], [], 0.1 if status is None else 0)
    if 0 in ready:
        chunk = os.read(0, 4096)
        if chunk:
            if b"\x03" in chunk and not termios.tcgetattr(master)[3] & termios.NOFLSH:
                os.write(1, b"runPty.py: a Ctrl+C written to the terminal without NOFLSH set\n")
            os.write(master, chunk)
        else:
            inputs = []
    out = b""
    if master in ready:
        try:
            out = os.read(master, 4096)
        except OSError:  # (EIO: no process holds the terminal any more)
            pass
        os.write(1, out)
    if status is not None and not out:
        break
if termios.tcgetattr(master)[3] & termios.NOFLSH:
    os.write(1, b"runPty.py: the terminal was left with NOFLSH set\n")
code = os.waitstatus_to_exitcode(status)
sys.exit(code if code >= 0 else 128 - code)
