#!/usr/bin/env python3
"""A stop's rule on dpkg's work, in both its forms: run.sh's in bash (scripts/dpkg-step.sh,
dpkg_step_below) and test.sh's stop in Python (scripts/run_processes.py, held_by_dpkg), each over the
same looks at the processes (folders laid out as /proc, one a look) from one table of cases
(tests/scripts/dpkgStep_cases.txt): both wait where the table says, the Python rule leaving running the
processes it names. And the stop knows a process by its number and its start time: one given another's
number is never signalled in its place.

  dpkgStep_test.py [RESULTS]   Google Test style results go to RESULTS when named
"""
import os
import signal
import subprocess
import sys
import tempfile
import time
import unittest
from unittest import mock

from unittestResults import run_suite, run_processes  # (unittestResults puts scripts/ on the path)

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.normpath(os.path.join(HERE, "..", ".."))
CASES = os.path.join(HERE, "dpkgStep_cases.txt")
TOP = 10
MARK = "MORVANE_TEST_SH_RUN=10-10"


def cases():
    """The table: [(name, [(wait, held, processes)...])...]; held: the pids left running, processes:
    (pid, start, parent, name, session, ended) each."""
    table = []
    with open(CASES) as f:
        for line in f:
            words = line.split()
            if not words or words[0].startswith("#"):
                continue
            if words[0] == "case":
                table.append((words[1], []))
            elif words[0] == "look":
                table[-1][1].append((words[1] == "wait", sorted(map(int, words[2:])), []))
            else:
                pid, _, start = words[0].partition("@")
                table[-1][1][-1][2].append((int(pid), int(start or pid), int(words[1]), words[2],
                                            "session" in words[3:], "Z" in words[3:],
                                            next((w for w in words[3:] if w in ("lock", "both", "open")), None)))
    return table


def lay_out(folder, processes, admin):
    """FOLDER laid out as /proc with the top (10), the machine's first process (1) and PROCESSES; one that
    holds dpkg's frontend lock (or has its file open) has a descriptor (3) on ADMIN's lock-frontend, its
    lock in that descriptor's fdinfo as the system shows it, and one that holds both of dpkg's locks
    another (4) on ADMIN's lock."""
    os.makedirs(folder)
    for pid, start, parent, name, session, ended, lock in [(1, 1, 0, "init", False, False, None),
                                                            (TOP, TOP, 1, "bash", True, False, None)] + processes:
        os.makedirs(os.path.join(folder, str(pid)))
        os.makedirs(os.path.join(folder, str(pid), "fd"))
        os.makedirs(os.path.join(folder, str(pid), "fdinfo"))
        for fd, file in ((3, "lock-frontend"), (4, "lock"))[:{None: 0, "both": 2}.get(lock, 1)]:
            os.symlink(os.path.join(admin, file), os.path.join(folder, str(pid), "fd", str(fd)))
            inode = os.stat(os.path.join(admin, file)).st_ino
            with open(os.path.join(folder, str(pid), "fdinfo", str(fd)), "w") as f:
                f.write("pos:\t0\nflags:\t02100002\nmnt_id:\t27\nino:\t%d\n" % inode)
                if lock != "open":
                    f.write("lock:\t1: POSIX  ADVISORY  WRITE %d 00:00:%d 0 EOF\n" % (pid, inode))
        with open(os.path.join(folder, str(pid), "stat"), "w") as f:
            # (pid (name) state parent group session ...: the start is the 22nd field)
            f.write("%d (%s) %s %d %d %d %s %d 0 0\n" % (pid, name, "Z" if ended else "S", parent, pid,
                                                        TOP if session else 1, " ".join(["0"] * 15), start))
        with open(os.path.join(folder, str(pid), "environ"), "wb") as f:
            f.write((MARK if session else "PATH=/usr/bin").encode() + b"\0")


class Rule(unittest.TestCase):
    def test_BothFormsWaitAsTheTableSays(self):
        for name, looks in cases():
            with self.subTest(case=name), tempfile.TemporaryDirectory(prefix="dpkg-step-") as folder:
                admin = os.path.join(folder, "admin")  # (dpkg's folder, DPKG_ADMINDIR: never the machine's)
                os.makedirs(admin)
                for name in ("lock-frontend", "lock"):
                    open(os.path.join(admin, name), "w").close()
                folders = []
                for n, (_, _, processes) in enumerate(looks):
                    folders.append(os.path.join(folder, "look%d" % n))
                    lay_out(folders[-1], processes, admin)
                want = [("wait" if wait else "end", held) for wait, held, _ in looks]
                installers = {}
                python = []
                with mock.patch.dict(os.environ, DPKG_ADMINDIR=admin):
                    for path in folders:
                        found = run_processes.look(MARK, path)
                        held = run_processes.held_by_dpkg(found, run_processes.of_run(found, MARK, TOP), installers,
                                                          path)
                        python.append(("wait" if held else "end", sorted(held)))
                self.assertEqual(python, want, "the Python rule (run_processes.py)")
                said = subprocess.run(["bash", "-c", 'source scripts/dpkg-step.sh; for proc; do '
                                       'if dpkg_step_below %d "$proc"; then echo wait; else echo end; fi; done' % TOP,
                                       "bash"] + folders, cwd=SOURCE, capture_output=True, text=True,
                                      env=dict(os.environ, DPKG_ADMINDIR=admin))
                self.assertEqual((said.stdout.split(), said.stderr), ([w for w, _ in want], ""),
                                 "the bash rule (dpkg-step.sh)")


class KnownByNumberAndStart(unittest.TestCase):
    def test_AProcessGivenAnothersNumberIsNeverSignalled(self):
        """A process named by its number and a start time not its own (the one it stands for has ended
        and its number was given again) is not alive to the stop, and neither TERM nor KILL reaches it."""
        sleeper = subprocess.Popen(["sleep", "600"])
        try:
            start = run_processes.stat_of(sleeper.pid)[1]
            for other in (start - 1, start + 1):
                run_processes.send([(sleeper.pid, other)], signal.SIGTERM)
                run_processes.end_all([(sleeper.pid, other)])
                time.sleep(0.1)
                self.assertIsNone(sleeper.poll(), "the sleep was ended (%s) as the process started at %d"
                                  % (sleeper.poll(), other))
                self.assertFalse(run_processes.alive(sleeper.pid, other))
            self.assertTrue(run_processes.alive(sleeper.pid, start))
        finally:
            sleeper.kill()
            sleeper.wait()


if __name__ == "__main__":
    run_suite(unittest.defaultTestLoader.loadTestsFromModule(sys.modules[__name__]), "DpkgStep")
