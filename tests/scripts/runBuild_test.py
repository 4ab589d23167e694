#!/usr/bin/env python3
"""run.sh's build (scripts/runsup/build.py) over a cmake stand-in:
- the build's job count is nproc's, whatever limits it (CPU affinity, OMP_NUM_THREADS, OMP_THREAD_LIMIT);
- a build folder that cannot be written is named in one line;
- a build a killed run left running is waited for by a later start, which says so (and, stopped
  meanwhile, says where), while its leader or any process of its group runs, and only that build (not
  a process given its number later); a process a build step left behind holds nothing;
- the build folder is configured only when its settings changed.
Its waits and bounds are multiplied by the machine's time factor as the suite starts (F).

  runBuild_test.py [RESULTS]   Google Test style results go to RESULTS when named
"""
import contextlib
import io
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import unittest
from unittest import mock

from runStandIns import AT_ONCE, BOUND, SCRIPTS, Held, build_source, end_recorded, stand_in, until, when
from runsup import events, start  # (runStandIns puts scripts/ on the path)
from runsup.options import Options
from unittestResults import run_suite


class BuildJobs(unittest.TestCase):
    def test_TheJobCountIsNprocs(self):
        cores = sorted(os.sched_getaffinity(0))
        # (what limits it: CPU affinity as taskset sets it, and the OpenMP variables nproc reads)
        for cpus, env in ((cores[:1], {}), (cores[:2], {}), (cores, {}), (cores[:1], {"OMP_NUM_THREADS": "3"}),
                          (cores, {"OMP_NUM_THREADS": "5,2"}), (cores, {"OMP_NUM_THREADS": "4", "OMP_THREAD_LIMIT": "2"}),
                          (cores[:2], {"OMP_NUM_THREADS": "0"})):
            with self.subTest(cpus=cpus, env=env):
                environ = {k: v for k, v in os.environ.items() if not k.startswith("OMP_")}
                environ.update(env)
                mask = ",".join(map(str, cpus))
                nproc = subprocess.run(["taskset", "-c", mask, "nproc"], env=environ, capture_output=True,
                                       text=True, check=True).stdout.strip()
                jobs = subprocess.run(["taskset", "-c", mask, sys.executable, "-c",
                                       "import sys; sys.path.insert(0, %r); from runsup.build import build_jobs; "
                                       "print(build_jobs())" % SCRIPTS],
                                      env=environ, capture_output=True, text=True, check=True).stdout.strip()
                self.assertEqual(jobs, nproc)


class UnwritableBuildFolder(unittest.TestCase):
    def test_ABuildFolderThatCannotBeWrittenIsSaid(self):
        """A build folder that cannot be made (a plain file holds its name) ends the start with one line
        that names it, status 1."""
        with tempfile.TemporaryDirectory(prefix="run-start-") as source:
            open(os.path.join(source, "build"), "w").close()
            said = io.StringIO()
            cwd = os.getcwd()
            os.chdir(source)
            try:
                with contextlib.redirect_stderr(said), self.assertRaises(SystemExit) as leave:
                    start.Start(Options(run_pid=os.getpid())).builder.take(os.path.join("build", "win64"))
            finally:
                os.chdir(cwd)
            self.assertEqual(leave.exception.code, 1)
            self.assertEqual(said.getvalue(), "run.sh: cannot write the build folder %s/build (File exists); check "
                             "its permissions.\n" % source)


class GroupRuns(unittest.TestCase):
    def test_ARecordedBuildIsItsLeadersGroupAtItsStartTime(self):
        """The build a killed run recorded (its leader's number and start time) runs while its leader does,
        or once it has ended (its cmake killed) while any other of its group does (its compilers); a
        process given that number at another time is a stranger, not waited for (events.group_runs over
        real processes: a leader in a session of its own that starts a `sleep`, and ends when told)."""
        leader = subprocess.Popen(["sh", "-c", "sleep 600 & echo $!; read _"], stdin=subprocess.PIPE,
                                  stdout=subprocess.PIPE, start_new_session=True)
        member = int(leader.stdout.readline())
        member_started = events.start_time(member)
        self.addCleanup(end_recorded, member, member_started)
        started = events.start_time(leader.pid)
        self.assertTrue(events.group_runs(leader.pid, started), "its leader runs")
        self.assertFalse(events.group_runs(leader.pid, str(int(started) + 1)), "a stranger given its number")
        leader.stdin.close()
        leader.wait(BOUND)
        self.assertTrue(events.group_runs(leader.pid, started), "its leader has ended, a compiler of its group runs")
        end_recorded(member, member_started)
        until("its compiler's end", lambda: not events.running(member, member_started))
        self.assertFalse(events.group_runs(leader.pid, started), "none of its group runs")


class KilledBuild(unittest.TestCase):
    """The build folder's lock, as a later start finds it (its build, in this process) after an earlier
    supervisor ran the build (a process of its own), each with a cmake stand-in (in `source`, the case's
    current folder, its bin/ first on PATH)."""

    def setUp(self):
        self.source = tempfile.TemporaryDirectory(prefix="run-start-")
        self.addCleanup(self.source.cleanup)
        source = self.source.name
        self.bin_dir, env = build_source(source)
        self.addCleanup(os.chdir, os.getcwd())
        os.chdir(source)
        path = mock.patch.dict(os.environ, env)
        path.start()
        self.addCleanup(path.stop)

    def earlier_build(self, cmake, env=None):
        """The earlier supervisor, building with `cmake` as the stand-in's script."""
        stand_in(self.bin_dir, "cmake", cmake)
        return subprocess.Popen(
            [sys.executable, "-c", "import os, sys; sys.path.insert(0, %r); from runsup import start; "
             "from runsup.options import Options; "
             "start.Start(Options(run_pid=os.getpid())).builder.build(os.path.join('build', 'win64'), 'x86_64')"
             % SCRIPTS],
            env=dict(os.environ, **(env or {})), stdout=subprocess.DEVNULL, start_new_session=True)

    def later_build(self, signals=b""):
        """A later start's build, in a thread (run.sh's channel writes `signals` once it has said its first
        line), once it has said a line or ended: the Start, the thread, what it said so far, what it
        raised."""
        channel, run_sh = os.pipe()
        later = start.Start(Options(channel=channel, run_pid=os.getpid()))
        said, raised = io.StringIO(), []

        def build():
            try:
                later.builder.build(os.path.join("build", "win64"), "x86_64")
            except start.StartStopped as stopped:
                raised.append(stopped)
            finally:
                os.close(run_sh)
                if later.builder.lock:
                    later.builder.lock.close()
        if signals:
            when("the later start's line", lambda: said.getvalue(), lambda: os.write(run_sh, signals))
        with contextlib.redirect_stdout(said):
            waiter = threading.Thread(target=build)
            waiter.start()
            until("the later start's line, or its end", lambda: said.getvalue() or not waiter.is_alive())
        return later, waiter, said, raised

    def test_ABuildAKilledRunLeftIsWaitedForAndNamed(self):
        """The supervisor killed outright while it builds: the build it started goes on, and a later start
        says so and waits for it, until that build has ended; or, stopped by Ctrl+C meanwhile, says that it
        was stopped while it waited for that build (not during a build of its own)."""
        waits = "A killed ./run.sh left its build of build/win64 running: this start waits for that build to end.\n"
        # (The earlier build is held; the later one, without HELD, is not.)
        cmake = 'case " $* " in *" --build "*) [ -z "$HELD" ] || { echo $$ >"$HELD.pid"; exec cat "$HELD"; } ;; esac\n'
        for ending, lines in (("the build ends", waits),
                              ("Ctrl+C", waits + "\nThe start is stopped (Ctrl+C while waiting for another build of "
                                                 "build/win64): Morvane was not started.\n")):
            with self.subTest(ending=ending):
                held = Held(self.source.name, ending.replace(" ", "-"))
                supervisor = self.earlier_build(cmake, {"HELD": held.fifo})
                build = started = None
                try:
                    until("the build", lambda: events.read_text(held.fifo + ".pid").strip().isdigit())
                    build = int(events.read_text(held.fifo + ".pid"))
                    started = events.start_time(build)
                    supervisor.kill()
                    supervisor.wait()
                    later, waiter, said, raised = self.later_build(b"I\n" if ending == "Ctrl+C" else b"")
                    if ending == "Ctrl+C":
                        waiter.join(BOUND)
                        self.assertTrue(raised, "the later start was not stopped")
                        with contextlib.redirect_stdout(said):
                            self.assertEqual(later.stopped_start(), 130)
                    else:
                        self.assertTrue(waiter.is_alive(), "the later start did not wait")
                        held.release()
                        waiter.join(BOUND)
                    self.assertFalse(waiter.is_alive(), "the later start still waits after the build ended")
                    self.assertEqual(said.getvalue(), lines)
                finally:
                    end_recorded(build, started)
                    if supervisor.poll() is None:
                        supervisor.kill()
                        supervisor.wait()

    def test_AProcessABuildLeftHoldsNothing(self):
        """Build steps that leave a process of their own running (a compiler server: in a session of its
        own, `setsid sleep`, or in the step's own group, `sleep &`), the build ended: a later start builds at
        once and says nothing."""
        for left_how, leaves in (("in a session of its own", "setsid sleep"), ("in the step's group", "sleep")):
            with self.subTest(left=left_how):
                left = os.path.join(self.source.name, "left-%s.pid" % leaves.replace(" ", "-"))
                supervisor = self.earlier_build('%s %d </dev/null >/dev/null 2>&1 & echo $! >>"%s"\n'
                                                % (leaves, BOUND, left))
                try:
                    supervisor.wait(BOUND)
                    self.assertEqual(supervisor.returncode, 0)
                    pids = [int(pid) for pid in events.read_text(left).split()]
                    self.assertEqual(len(pids), 2, "not one process left by the configure and one by the build")
                    self.assertTrue(all(events.running(pid, events.start_time(pid)) for pid in pids),
                                    "a process left ended")
                    later, waiter, said, _ = self.later_build()
                    waiter.join(AT_ONCE)
                    if waiter.is_alive():  # (stopped, as a signal stops it, before the case's folder goes)
                        later.ev.signals += "I"
                        waiter.join(BOUND)
                        self.fail("the later start waits for what the build left behind: " + said.getvalue())
                    self.assertEqual(said.getvalue(), "")
                finally:
                    for pid in events.read_text(left).split():
                        end_recorded(int(pid), events.start_time(int(pid)))
                    if supervisor.poll() is None:
                        supervisor.kill()
                        supervisor.wait()


class Configure(unittest.TestCase):
    def test_TheBuildFolderIsConfiguredOnlyWhenItsSettingsChange(self):
        """A build folder configured as the start configures it (generator, build type, architecture,
        toolchain, source folder), by the cmake on PATH, is built by `cmake --build` alone; any other, or one
        whose last configuration was not generated (its cache newer than build.ninja), is configured first."""
        with tempfile.TemporaryDirectory(prefix="run-start-") as source:
            bin_dir, env = build_source(source)
            cmake = stand_in(bin_dir, "cmake", 'case " $* " in *" --build "*) echo build ;; *) echo configure ;; esac '
                                               '>>"$CALLS"\n')
            calls, build_dir = os.path.join(source, "calls"), os.path.join(source, "build", "win64")
            made = {"CMAKE_COMMAND:INTERNAL": cmake, "CMAKE_GENERATOR:INTERNAL": "Ninja",
                    "CMAKE_HOME_DIRECTORY:INTERNAL": start.SRC_DIR, "CMAKE_BUILD_TYPE:STRING": "Release",
                    "MINGW_ARCH:UNINITIALIZED": "x86_64",
                    "CMAKE_TOOLCHAIN_FILE:UNINITIALIZED": "%s/cmake/toolchain-mingw64.cmake" % start.SRC_DIR}
            both = ["configure", "build"]
            for name, changed, generated, wanted in (
                    ("none", None, True, both), ("the same", {}, True, ["build"]),
                    ("another architecture", {"MINGW_ARCH:UNINITIALIZED": "i686"}, True, both),
                    ("no architecture", {"MINGW_ARCH:UNINITIALIZED": None}, True, both),
                    ("another build type", {"CMAKE_BUILD_TYPE:STRING": "Debug"}, True, both),
                    ("another generator", {"CMAKE_GENERATOR:INTERNAL": "Unix Makefiles"}, True, both),
                    ("another toolchain", {"CMAKE_TOOLCHAIN_FILE:UNINITIALIZED": "/other.cmake"}, True, both),
                    ("another source folder", {"CMAKE_HOME_DIRECTORY:INTERNAL": source}, True, both),
                    ("another cmake", {"CMAKE_COMMAND:INTERNAL": "/usr/bin/cmake"}, True, both),
                    ("not generated", {}, False, both)):
                with self.subTest(configuration=name):
                    shutil.rmtree(build_dir, ignore_errors=True)
                    os.makedirs(build_dir)
                    if os.path.exists(calls):
                        os.unlink(calls)
                    if changed is not None:
                        values = {key: value for key, value in dict(made, **changed).items() if value is not None}
                        with open(os.path.join(build_dir, "CMakeCache.txt"), "w") as f:
                            f.write("# This is the CMakeCache file.\n\n")
                            f.write("".join("%s=%s\n" % item for item in values.items()))
                        open(os.path.join(build_dir, "build.ninja"), "w").close()
                        now = time.time()
                        os.utime(os.path.join(build_dir, "CMakeCache.txt"), (now, now + (10 if not generated else -10)))
                    cwd = os.getcwd()
                    os.chdir(source)
                    try:
                        with mock.patch.dict(os.environ, dict(env, CALLS=calls)):
                            run = start.Start(Options(run_pid=os.getpid()))
                            run.builder.build(os.path.join("build", "win64"), "x86_64")
                    finally:
                        os.chdir(cwd)
                    self.assertEqual(events.read_text(calls).split(), wanted)


if __name__ == "__main__":
    run_suite(unittest.defaultTestLoader.loadTestsFromModule(sys.modules[__name__]), "RunBuild")
