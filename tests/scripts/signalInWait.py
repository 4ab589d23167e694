#!/usr/bin/env python3
"""Sends a signal to a Wine program's main thread at a moment it is known to wait for its next message.

  signalInWait.py PID SIGNAL [SECONDS]

PID is the program's process under Wine (its main thread has the process's number). Between messages that
thread is blocked in a read of its wait pipe (the pipe through which the Wine server wakes it), which is
the one it is seen blocked in most while it idles. The thread is held (ptrace's interrupt) at moments
until it is held there, blocked in that read; the signal is queued then and handed to it as it leaves
the hold, so that it lands in that wait and nowhere else. Any other moment is let go at once and the next
one looked at, SECONDS (30) at most. Exit 0 when the signal was sent so; 1, with a line, when no such
moment came (the thread was never seen idle), or the thread could not be held. Linux x86_64 only.
"""
import collections
import ctypes
import os
import signal
import sys
import time

PTRACE_CONT, PTRACE_GETREGS, PTRACE_DETACH = 7, 12, 17
PTRACE_SEIZE, PTRACE_INTERRUPT = 0x4206, 0x4207
WALL = 0x40000000
SYS_READ, SYS_TGKILL = 0, 234
ERESTARTSYS = 512  # (a blocking read cut short by the hold: it is restarted as the thread goes on)

libc = ctypes.CDLL(None, use_errno=True)
libc.ptrace.argtypes = [ctypes.c_long, ctypes.c_long, ctypes.c_void_p, ctypes.c_void_p]
libc.ptrace.restype = ctypes.c_long


class Registers(ctypes.Structure):
    _fields_ = [(name, ctypes.c_ulonglong) for name in (
        "r15 r14 r13 r12 rbp rbx r11 r10 r9 r8 rax rcx rdx rsi rdi orig_rax rip cs eflags rsp ss fs_base gs_base "
        "ds es fs gs").split()]


def ptrace(request, tid, data=0):
    if libc.ptrace(request, tid, None, ctypes.c_void_p(data)) == -1:
        error = ctypes.get_errno()
        raise OSError(error, "ptrace %#x: %s" % (request, os.strerror(error)))


def tgkill(tid, sig):
    """`sig` to the thread `tid` of the process it leads, that thread alone (a held thread takes none sent
    to its process: another thread would)."""
    if libc.syscall(SYS_TGKILL, tid, tid, int(sig)) == -1:
        error = ctypes.get_errno()
        raise OSError(error, "tgkill: %s" % os.strerror(error))


def blocked_read_fd(tid):
    """The pipe the thread is blocked reading now (its number), else None (/proc's view of its system call)."""
    try:
        with open("/proc/%d/syscall" % tid) as f:
            words = f.read().split()
    except OSError:
        return None
    return int(words[1], 16) if len(words) > 1 and words[0] == str(SYS_READ) else None


def wait_pipe(tid, looks=60):
    """The pipe the thread waits on between messages: the one it is seen blocked reading most, over a while."""
    seen = collections.Counter()
    for _ in range(looks):
        fd = blocked_read_fd(tid)
        if fd is not None:
            seen[fd] += 1
        time.sleep(0.01)
    return seen.most_common(1)[0][0] if seen else None


def held_in_wait(tid, fd):
    """Holds the thread (it is seized); True when it is held blocked in its read of `fd`."""
    ptrace(PTRACE_INTERRUPT, tid)
    os.waitpid(tid, WALL)
    regs = Registers()
    if libc.ptrace(PTRACE_GETREGS, tid, None, ctypes.byref(regs)) == -1:
        return False
    return (regs.orig_rax == SYS_READ and regs.rdi == fd
            and ctypes.c_longlong(regs.rax).value == -ERESTARTSYS)


def main(argv):
    if len(argv) not in (2, 3) or not argv[0].isdigit():
        sys.stderr.write(__doc__)
        return 2
    tid, sig = int(argv[0]), signal.Signals["SIG" + argv[1].upper().removeprefix("SIG")]
    end = time.monotonic() + (float(argv[2]) if len(argv) == 3 else 30)
    fd = wait_pipe(tid)
    if fd is None:
        print("signalInWait: thread %d was never seen waiting" % tid)
        return 1
    try:
        ptrace(PTRACE_SEIZE, tid)
    except OSError as error:
        print("signalInWait: thread %d cannot be held: %s" % (tid, error))
        return 1
    try:
        while time.monotonic() < end:
            if held_in_wait(tid, fd):
                tgkill(tid, sig)  # (queued for it alone while it is held: the first thing it takes in)
                ptrace(PTRACE_CONT, tid)
                while True:  # the signal comes to the tracer first: handed on as it leaves
                    _, status = os.waitpid(tid, WALL)
                    if os.WIFSTOPPED(status) and os.WSTOPSIG(status) == sig:
                        ptrace(PTRACE_DETACH, tid, sig)
                        return 0
                    ptrace(PTRACE_CONT, tid, os.WSTOPSIG(status) if os.WIFSTOPPED(status) and
                           os.WSTOPSIG(status) != signal.SIGTRAP else 0)
            ptrace(PTRACE_CONT, tid)
            time.sleep(0.005)
        ptrace(PTRACE_DETACH, tid)
    except (OSError, ChildProcessError) as error:
        print("signalInWait: thread %d: %s" % (tid, error))
        return 1
    print("signalInWait: thread %d was not held in its wait (pipe %d) within the time" % (tid, fd))
    return 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
