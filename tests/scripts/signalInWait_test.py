#!/usr/bin/env python3
"""How signalInWait.py (the SEGV case's sender) reads a held thread, on any machine: each row of its table
of architectures over a register set of that architecture (an x86_64 thread's, as this machine's kernel
gave it, and an i386 one's, which a machine that cannot run 32-bit programs cannot give), the same thread
in a call of the other table's read number, a live thread held in its blocking read, and the signal sent
into the blocking read of a real process.

  signalInWait_test.py [RESULTS]   Google Test style results go to RESULTS when named
"""
import importlib.util
import os
import select
import signal
import subprocess
import sys
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from unittestResults import run_suite, time_factor  # noqa: E402

SCRIPT = os.path.join(HERE, "signalInWait.py")
spec = importlib.util.spec_from_file_location("signal_in_wait", SCRIPT)
signal_in_wait = importlib.util.module_from_spec(spec)
spec.loader.exec_module(signal_in_wait)
FACTOR = time_factor()
WAITED = 7  # the file the waiting threads below read

# An x86_64 thread held (PTRACE_INTERRUPT) in its read of file 7 (python3's os.read(7, 16) on an empty
# pipe), its NT_PRSTATUS set as the kernel gave it: 27 words of 8 bytes, rdi (word 14) 7, orig_rax
# (word 15) 0, read, and rax (word 10) -512, the read cut short by the hold.
X86_64_IN_READ = bytes.fromhex(
    "0700000000000000d0ec7b9ae67f00005084769ae67f00001000000000000000f86ef79ae67f000000fbfc9ae67f0000"
    "44020000000000003074b29c755500000000000000000000000000000000000000feffffffffffffad62919ae67f0000"
    "1000000000000000d0ec7b9ae67f000007000000000000000000000000000000ad62919ae67f00003300000000000000"
    "4602000000000000f8819dedff7f00002b0000000000000080fbfc9ae67f000000000000000000000000000000000000"
    "000000000000000000000000000000000000000000000000")
# An i386 thread (a 32-bit Wine process's) held in its read of file 7, its NT_PRSTATUS set laid out word
# by word as the kernel's i386 user_regs_struct is (17 words of 4 bytes; written here: no 32-bit program
# runs on every machine): ebx 7 (the file), ecx the buffer, edx 16 (its size), esi, edi, ebp, eax -512
# (cut short), ds es fs gs (0x2b 0x2b 0x6b 0x63), orig_eax 3 (read), eip in the vDSO's entry, cs 0x23 (a
# 32-bit code segment), eflags, esp, ss 0x2b.
I386_IN_READ = bytes.fromhex(
    "07000000" "10fa6300" "10000000" "00c0c57b" "00000000" "e8f96300" "00feffff"
    "2b000000" "2b000000" "6b000000" "63000000" "03000000" "49b5f4f7" "23000000" "46020000" "acf96300"
    "2b000000")


def with_word(registers, size, index, value):
    """`registers` with its word `index` (of `size` bytes) set to `value`."""
    word = value.to_bytes(size, "little", signed=True)
    return registers[:index * size] + word + registers[(index + 1) * size:]


# (case, a register set, the file blocked_read finds in it: None, held elsewhere)
ROWS = [
    ("AnX8664ThreadInItsRead", X86_64_IN_READ, WAITED),
    ("AnI386ThreadInItsRead", I386_IN_READ, WAITED),
    # Each architecture's read number is its own: 3 is close on x86_64, 0 restart_syscall on i386.
    ("AnX8664ThreadInClose", with_word(X86_64_IN_READ, 8, 15, 3), None),
    ("AnI386ThreadInRestartSyscall", with_word(I386_IN_READ, 4, 11, 0), None),
    # A read that has returned (16 bytes read: held just after it) is no wait.
    ("AnX8664ReadThatReturned", with_word(X86_64_IN_READ, 8, 10, 16), None),
    ("AnI386ReadThatReturned", with_word(I386_IN_READ, 4, 6, 16), None),
    # Held outside any system call (orig_rax -1).
    ("AnX8664ThreadInItsOwnCode", with_word(X86_64_IN_READ, 8, 15, -1), None),
]


def waiting_process(code):
    """A python3 process that runs `code` with file 7 the read end of a pipe nobody writes to; it is
    ended at the case's end."""
    reader, writer = os.pipe()
    if writer == WAITED:  # (the pipe's writer must outlive file 7's taking its reader)
        moved = os.dup(writer)
        os.close(writer)
        writer = moved
    os.dup2(reader, WAITED)
    process = subprocess.Popen([sys.executable, "-c", code], pass_fds=(WAITED,), stdout=subprocess.PIPE)
    os.close(reader)
    os.close(WAITED)
    return process, writer


def ended(process, writer):
    if process.poll() is None:
        process.kill()
        process.wait()
    process.stdout.close()
    os.close(writer)


def state(pid):
    """Process `pid`'s state, as /proc gives it (S: it sleeps, t: stopped by its tracer)."""
    with open("/proc/%d/stat" % pid) as f:
        return f.read().rsplit(")", 1)[1].split()[0]


def blocked(pid):
    return state(pid) == "S"


def when_blocked(pid):
    end = time.monotonic() + 10 * FACTOR
    while not blocked(pid) and time.monotonic() < end:
        time.sleep(0.01)
    return blocked(pid)


class Table(unittest.TestCase):
    """A case a row of ROWS."""

    def test_ASetOfNoArchitectureKnownIsRefused(self):
        with self.assertRaises(ValueError):
            signal_in_wait.blocked_read(X86_64_IN_READ[:100])


def row_case(registers, want):
    return lambda self: self.assertEqual(signal_in_wait.blocked_read(registers), want)


for _name, _registers, _want in ROWS:
    setattr(Table, "test_" + _name, row_case(_registers, _want))


class LiveThread(unittest.TestCase):
    """A thread of this machine held as the script holds Morvane's."""

    def held_read(self, code):
        process, writer = waiting_process(code)
        try:
            self.assertTrue(when_blocked(process.pid), "the process never blocked")
            signal_in_wait.ptrace(signal_in_wait.PTRACE_SEIZE, process.pid)
            signal_in_wait.hold(process.pid)
            return signal_in_wait.blocked_read(signal_in_wait.registers(process.pid))
        finally:
            ended(process, writer)

    def test_AThreadHeldInItsReadIsSeenReadingItsFile(self):
        self.assertEqual(self.held_read("import os; os.read(%d, 16)" % WAITED), WAITED)

    def test_AThreadHeldInItsSleepIsSeenElsewhere(self):
        self.assertIsNone(self.held_read("import time; time.sleep(600)"))

    def test_ASignalMetBeforeTheHoldIsHandedOn(self):
        """A signal that came to the seized thread first (a stop of its own, before the hold's) reaches it,
        and the holds stay in step: the next one finds the thread back in its read."""
        process, writer = waiting_process(
            "import os, signal; signal.signal(signal.SIGUSR2, lambda *_: print('taken', flush=True))\n"
            "while True: os.read(%d, 16)" % WAITED)
        try:
            self.assertTrue(when_blocked(process.pid), "the process never blocked")
            signal_in_wait.ptrace(signal_in_wait.PTRACE_SEIZE, process.pid)
            os.kill(process.pid, signal.SIGUSR2)
            end = time.monotonic() + 10 * FACTOR
            while state(process.pid) != "t" and time.monotonic() < end:  # (stopped, the signal on its way)
                time.sleep(0.01)
            signal_in_wait.hold(process.pid)
            signal_in_wait.ptrace(signal_in_wait.PTRACE_CONT, process.pid)
            self.assertTrue(select.select([process.stdout], [], [], 10 * FACTOR)[0], "the signal was not taken")
            self.assertEqual(process.stdout.readline(), b"taken\n")
            self.assertTrue(when_blocked(process.pid), "the process never blocked again")
            signal_in_wait.hold(process.pid)
            self.assertEqual(signal_in_wait.blocked_read(signal_in_wait.registers(process.pid)), WAITED)
        finally:
            ended(process, writer)


class Sent(unittest.TestCase):
    """The script itself on a real process: the signal lands in its blocking read, or none is sent."""

    def test_TheSignalLandsInTheBlockingRead(self):
        process, writer = waiting_process(
            "import os, signal; signal.signal(signal.SIGUSR1, lambda *_: (print('landed', flush=True), "
            "os._exit(0))); os.read(%d, 16); print('read returned', flush=True)" % WAITED)
        try:
            self.assertTrue(when_blocked(process.pid), "the process never blocked")
            sent = subprocess.run([sys.executable, SCRIPT, str(process.pid), "USR1", str(10 * FACTOR)],
                                  stdout=subprocess.PIPE, text=True, timeout=30 * FACTOR)
            self.assertEqual((sent.returncode, sent.stdout), (0, ""))
            out, _ = process.communicate(timeout=10 * FACTOR)
            self.assertEqual((process.returncode, out), (0, b"landed\n"))
        finally:
            ended(process, writer)

    def test_AThreadNeverSeenWaitingIsSaidAndTakesNoSignal(self):
        process, writer = waiting_process("import time; time.sleep(600)")
        try:
            self.assertTrue(when_blocked(process.pid), "the process never blocked")
            sent = subprocess.run([sys.executable, SCRIPT, str(process.pid), "USR1", str(2 * FACTOR)],
                                  stdout=subprocess.PIPE, text=True, timeout=30 * FACTOR)
            self.assertEqual((sent.returncode, sent.stdout),
                             (1, "signalInWait: thread %d was never seen waiting\n" % process.pid))
            self.assertIsNone(process.poll(), "the process ended (a USR1 ends it)")
        finally:
            ended(process, writer)


if __name__ == "__main__":
    run_suite(unittest.defaultTestLoader.loadTestsFromModule(sys.modules[__name__]), "SignalInWait")
