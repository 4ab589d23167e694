#!/usr/bin/env python3
"""Sends a signal to a Wine program's main thread at a moment it is known to wait for its next message.

  signalInWait.py PID SIGNAL [SECONDS]

PID is the program's process under Wine (its main thread has the process's number), a 64-bit one or a
32-bit one. Between messages that thread is blocked in a read of its wait pipe (the pipe through which
the Wine server wakes it), which is the one it is seen blocked in most while it idles. The thread is held
(ptrace's interrupt) at moments until it is held there, blocked in that read; the signal is queued then
and handed to it as it leaves the hold, so that it lands in that wait and nowhere else. Any other moment
is let go at once and the next one looked at, SECONDS (30) at most. Exit 0 when the signal was sent so;
1, with a line, when no such moment came (the thread was never seen idle), or the thread could not be
held. Linux on x86 (the tracer 64-bit); how a held thread's registers are read is ARCHES.
"""
import collections
import ctypes
import os
import signal
import struct
import sys
import time

PTRACE_CONT, PTRACE_DETACH = 7, 17
PTRACE_GETREGSET, PTRACE_SEIZE, PTRACE_INTERRUPT = 0x4204, 0x4206, 0x4207
PTRACE_EVENT_STOP = 128  # (a hold's stop, in the status's third byte)
NT_PRSTATUS = 1  # (the register set of the general registers)
WALL = 0x40000000
ERESTARTSYS = 512  # (a blocking read cut short by the hold: it is restarted as the thread goes on)

# A held thread's general registers as ptrace's NT_PRSTATUS set gives them: in the thread's own layout,
# which the kernel takes from the mode the thread runs in (an x86_64 thread's 27 words of 8 bytes, an
# i386 one's 17 words of 4 bytes, as the kernel's user_regs_struct of each lays them out), so its size
# says which. A row a layout: its words (struct's code of one) by name, the registers that hold a system
# call's number, its first argument and its result, and the number of `read` in that system call table.
Arch = collections.namedtuple("Arch", "name word layout number first result read")
ARCHES = (
    Arch("x86_64", "q", "r15 r14 r13 r12 rbp rbx r11 r10 r9 r8 rax rcx rdx rsi rdi orig_rax rip cs eflags rsp ss "
         "fs_base gs_base ds es fs gs", "orig_rax", "rdi", "rax", 0),
    Arch("i386", "i", "ebx ecx edx esi edi ebp eax ds es fs gs orig_eax eip cs eflags esp ss",
         "orig_eax", "ebx", "eax", 3),
)

libc = ctypes.CDLL(None, use_errno=True)
libc.ptrace.argtypes = [ctypes.c_long, ctypes.c_long, ctypes.c_void_p, ctypes.c_void_p]
libc.ptrace.restype = ctypes.c_long


class Iovec(ctypes.Structure):
    _fields_ = [("base", ctypes.c_void_p), ("len", ctypes.c_size_t)]


def blocked_read(registers):
    """The file the held thread is blocked reading (its number), its read cut short by the hold; None when
    it is held elsewhere. `registers`: its NT_PRSTATUS set (bytes), of either architecture of ARCHES."""
    for arch in ARCHES:
        names = arch.layout.split()
        if len(registers) == len(names) * struct.calcsize(arch.word):
            value = dict(zip(names, struct.unpack("<%d%s" % (len(names), arch.word), registers)))
            in_read = value[arch.number] == arch.read and value[arch.result] == -ERESTARTSYS
            return value[arch.first] if in_read else None
    raise ValueError("a register set of %d bytes, of no architecture known here" % len(registers))


def ptrace(request, tid, data=0):
    if libc.ptrace(request, tid, None, ctypes.c_void_p(data)) == -1:
        error = ctypes.get_errno()
        raise OSError(error, "ptrace %#x: %s" % (request, os.strerror(error)))


def registers(tid):
    """The held thread's NT_PRSTATUS set, as long as its architecture's is."""
    buffer = ctypes.create_string_buffer(512)
    iov = Iovec(ctypes.cast(buffer, ctypes.c_void_p), len(buffer))
    if libc.ptrace(PTRACE_GETREGSET, tid, ctypes.c_void_p(NT_PRSTATUS), ctypes.byref(iov)) == -1:
        error = ctypes.get_errno()
        raise OSError(error, "its registers: %s" % os.strerror(error))
    return buffer.raw[:iov.len]


def tgkill(tid, sig):
    """`sig` to the thread `tid` of the process it leads, that thread alone (a held thread takes none sent
    to its process: another thread would)."""
    if libc.tgkill(tid, tid, int(sig)) == -1:
        error = ctypes.get_errno()
        raise OSError(error, "tgkill: %s" % os.strerror(error))


def hold(tid):
    """Holds the seized thread (ptrace's interrupt). A signal on its way to the thread, met before the hold,
    is handed on to it."""
    ptrace(PTRACE_INTERRUPT, tid)
    while True:
        _, status = os.waitpid(tid, WALL)
        if not os.WIFSTOPPED(status):
            raise OSError("thread %d has ended" % tid)
        if status >> 16 == PTRACE_EVENT_STOP:
            return
        ptrace(PTRACE_CONT, tid, os.WSTOPSIG(status))


def wait_pipe(tid, looks=60):
    """The pipe the thread waits on between messages: the one it is held blocked reading most, over a
    while (the thread seized, and let go after each look)."""
    seen = collections.Counter()
    for _ in range(looks):
        hold(tid)
        fd = blocked_read(registers(tid))
        ptrace(PTRACE_CONT, tid)
        if fd is not None:
            seen[fd] += 1
        time.sleep(0.01)
    return seen.most_common(1)[0][0] if seen else None


def main(argv):
    if len(argv) not in (2, 3) or not argv[0].isdigit():
        sys.stderr.write(__doc__)
        return 2
    tid, sig = int(argv[0]), signal.Signals["SIG" + argv[1].upper().removeprefix("SIG")]
    end = time.monotonic() + (float(argv[2]) if len(argv) == 3 else 30)
    try:
        ptrace(PTRACE_SEIZE, tid)
    except OSError as error:
        print("signalInWait: thread %d cannot be held: %s" % (tid, error))
        return 1
    try:
        fd = wait_pipe(tid)
        if fd is None:
            print("signalInWait: thread %d was never seen waiting" % tid)
            return 1
        while True:
            hold(tid)
            if blocked_read(registers(tid)) == fd:
                tgkill(tid, sig)  # (queued for it alone while it is held: the first thing it takes in)
                ptrace(PTRACE_CONT, tid)
                while True:  # the signal comes to the tracer first: handed on as it leaves
                    _, status = os.waitpid(tid, WALL)
                    if os.WIFSTOPPED(status) and os.WSTOPSIG(status) == sig:
                        ptrace(PTRACE_DETACH, tid, sig)
                        return 0
                    ptrace(PTRACE_CONT, tid, os.WSTOPSIG(status) if os.WIFSTOPPED(status) and
                           os.WSTOPSIG(status) != signal.SIGTRAP else 0)
            if time.monotonic() >= end:
                ptrace(PTRACE_DETACH, tid)  # (held)
                break
            ptrace(PTRACE_CONT, tid)
            time.sleep(0.005)
    except (OSError, ValueError, ChildProcessError) as error:
        print("signalInWait: thread %d: %s" % (tid, error))
        return 1
    print("signalInWait: thread %d was not held in its wait (pipe %d) within the time" % (tid, fd))
    return 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
