#!/usr/bin/env python3
"""The instruction count of the i686 render against the x86_64 render's (scripts/render-count.py), apart
from QEMU: the code it logs from a link map written as ld writes one (the C and C++ libraries' pieces
left out, and the set-up's: a sound core object's own code where the render reaches none of its file,
the rig's sample making; a long section name's piece on two lines, a discarded piece at 0), each case's line and
verdict from a run's results (held to 1.10 itself; a failed program or count named), and a machine
whose kernel refuses the emulation's namespaces (a stand-in unshare): NOT RUN, said why, status 0.

  renderCount_test.py [RESULTS]   Google Test style results go to RESULTS when named
"""
import importlib.util
import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, HERE)
from unittestResults import run_suite  # noqa: E402

SCRIPT = os.path.join(ROOT, "scripts", "render-count.py")
spec = importlib.util.spec_from_file_location("render_count", SCRIPT)
render_count = importlib.util.module_from_spec(spec)
spec.loader.exec_module(render_count)

GCC = "/usr/lib/gcc/i686-w64-mingw32/12-posix"
MINGW = "/usr/lib/gcc/i686-w64-mingw32/12-posix/../../../../i686-w64-mingw32/lib/../lib"
LINK_MAP = f""" .text          0x00401000      0x54c {GCC}/../../../../i686-w64-mingw32/lib/../lib/crt2.o
 .text          0x00401550       0x40 tests/CMakeFiles/renderCount.dir/perf/renderCount.cpp.obj
 .text$_Z8snprintfPcjPKcz
                0x00000000       0x30 source/libmorvane_core.a(engine.cpp.obj)
 .text          0x00401590     0x2000 source/libmorvane_core.a(ladder.cpp.obj)
 .text          0x00403590      0x130 {MINGW}/libmingwex.a(lib32_libmingwex_a-sin.o)
 .text          0x004036c0       0x40 {MINGW}/libmingwex.a(lib32_libmingwex_a-pow.o)
 .text          0x00403700      0x140 {GCC}/libgcc.a(_divdi3.o)
 .text._ZNSt6vectorIfSaIfEE17_M_default_appendEj
                0x00403840      0x1c0 {GCC}/libstdc++.a(vector.o)
 .text          0x00403a00      0x100 source/libmorvane_core.a(oscFm.cpp.obj)
 .text          0x00403b00      0x200 source/libmorvane_core.a(waveFactory.cpp.obj)
 .text$_ZNK5Lanes3getEi
                0x00403d00       0x20 source/libmorvane_core.a(waveFactory.cpp.obj)
 .text.startup  0x00403d20       0x40 source/libmorvane_core.a(waveFactory.cpp.obj)
 .text$_ZN9BudgetRig13installSampleEii
                0x00403d60       0xa0 tests/CMakeFiles/renderCount.dir/perf/renderCount.cpp.obj
 .text          0x00403e00      0x100 source/libmorvane_core.a(ladder.cpp.obj)
"""
RENDER = {"ladder.cpp", "oscFm.cpp", "engine.cpp"}


class Ranges(unittest.TestCase):
    def test_TheLibrariesAndTheSetUpsPiecesAreLeftOutOfTheLoggedCode(self):
        # (sin and pow side by side make one gap; libstdc++'s piece, named on its own line, another;
        # the discarded piece at 0 none; libgcc's 64-bit division stays in; of a sound core object the
        # render reaches no function of, its own code goes, an inline function it holds stays; the
        # rig's sample making goes)
        self.assertEqual(render_count.logged_ranges(0x401000, 0x403f00, LINK_MAP, RENDER),
                         "0x401000..0x40358f,0x403700..0x40383f,0x403a00..0x403aff,0x403d00..0x403d1f,"
                         "0x403e00..0x403eff")

    def test_AMapWithoutLeftOutPiecesLogsTheWholeSection(self):
        self.assertEqual(render_count.logged_ranges(0x401000, 0x402000, " .text  0x401000  0x800 a.obj\n", RENDER),
                         "0x401000..0x401fff")

    def test_TheRendersFilesAreTheDescriptions(self):
        files = render_count.render_files()
        self.assertIn("ladder.cpp", files)
        self.assertNotIn("waveFactory.cpp", files)


class Lines(unittest.TestCase):
    def run_of(self, status, counts, err=""):
        """A run's result files (as run_one writes them) in a folder of the test's own: its out prefix."""
        out = os.path.join(tempfile.mkdtemp(), "win32-mode1-avx")
        with open(out + ".status", "w") as f:
            f.write("%s %d\n" % (status, 1 if err else 0))
        with open(out + ".program", "w") as f:
            f.write("mode/1: 2 blocks, avx lanes, 64 of 64 voices sounding\r\n")
        with open(out + ".counts", "w") as f:
            f.write("".join("%d\n" % c for c in counts))
        with open(out + ".err", "w") as f:
            f.write(err)
        return out

    def test_EachCaseIsHeldToTheGoalItself(self):
        for i686, x86_64, held, tail in [
            (1100, 1000, True, ": 1.100 times (goal at most 1.10): met"),
            (1101, 1000, True, ": 1.101 times (goal at most 1.10): MISSED"),  # (1.10 as two places round it)
            (900, 1000, True, ": 0.900 times (goal at most 1.10): met"),
            (1300, 1000, False, ": 1.300 times")]:  # (one voice: the increment's base, no goal)
            with self.subTest(i686=i686, held=held):
                line, ok = render_count.verdict_line("mode 1 (Double BL x8)", i686, x86_64, held)
                self.assertTrue(line.endswith(tail), line)
                self.assertEqual(ok, not tail.endswith("MISSED"))
                self.assertIn("i686 %s, x86_64 %s instructions a block" % (format(i686, ","), format(x86_64, ",")),
                              line)

    def test_ARunsCountIsTheMeanOfItsBlocks(self):
        self.assertEqual(render_count.result(self.run_of(0, [10415452, 10415710])), (10415581, None))

    def test_AFailedProgramOrCountIsNamed(self):
        for status, counts, err, said in [
            (1, [5, 5], "", "the program ended with 1: mode/1: 2 blocks, avx lanes, 64 of 64 voices sounding"),
            (0, [5], "", "no count (1 blocks counted of 2)"),
            (0, [], "emulatorLogCount: 3 executions of blocks never listed (the first at 0x401000)",
             "no count (emulatorLogCount: 3 executions of blocks never listed (the first at 0x401000))")]:
            with self.subTest(said=said):
                self.assertEqual(render_count.result(self.run_of(status, counts, err)), (None, said))


class Refused(unittest.TestCase):
    def test_AKernelThatRefusesTheNamespacesIsNotRunAndSaysWhy(self):
        work = tempfile.mkdtemp()
        for build in ("win32", "win64"):
            os.makedirs(os.path.join(work, build, "tests"))
            open(os.path.join(work, build, "tests", "renderCount.exe"), "w").close()
        stand_ins = os.path.join(work, "bin")
        os.makedirs(stand_ins)
        with open(os.path.join(stand_ins, "unshare"), "w") as f:
            f.write("#!/bin/sh\necho 'unshare: unshare failed: Operation not permitted' >&2\nexit 1\n")
        os.chmod(os.path.join(stand_ins, "unshare"), 0o755)
        env = dict(os.environ, PATH=stand_ins + os.pathsep + os.environ["PATH"],
                   EMULATE_I686_DIR=os.path.join(work, "emulate"))
        run = subprocess.run([sys.executable, SCRIPT, "--counter", "/bin/true", os.path.join(work, "win32"),
                              os.path.join(work, "win64")], env=env, capture_output=True, text=True, timeout=60)
        self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
        self.assertEqual(run.stdout.strip(), "== instructions, i686 against x86_64: NOT RUN, user namespaces are"
                         " not allowed here (unshare: unshare failed: Operation not permitted)")

    def test_AProgramNotBuiltFailsTheCount(self):
        work = tempfile.mkdtemp()
        run = subprocess.run([sys.executable, SCRIPT, "--counter", "/bin/true", os.path.join(work, "win32"),
                              os.path.join(work, "win64")], capture_output=True, text=True, timeout=60)
        self.assertEqual(run.returncode, 1)
        self.assertIn("win32/tests/renderCount.exe is not built", run.stdout)


if __name__ == "__main__":
    run_suite(unittest.defaultTestLoader.loadTestsFromModule(sys.modules[__name__]), "RenderCount")
