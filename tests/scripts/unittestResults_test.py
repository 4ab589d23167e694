#!/usr/bin/env python3
"""The Python suites' results writer (tests/scripts/unittestResults.py): a failing subTest is a failed
case of its own in the results file, named after its test and its row's parameters; a case that hangs
is failed as "hung" at its bound, its run ended, and the suite goes on to write every other verdict.

  unittestResults_test.py [RESULTS]   Google Test style results go to RESULTS when named
"""
import io
import os
import re
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ElementTree

from unittestResults import Noted, run_suite, time_factor, write_results

HERE = os.path.dirname(os.path.abspath(__file__))
# A suite with a case that hangs (what it started, in a session of its own, and itself), between a case
# that passes, one that fails and one after it; each case bounded by 1 s times the time factor.
PLANTED = """
import os, subprocess, sys, time, unittest
sys.path.insert(0, %r)
from unittestResults import run_suite

class Planted(unittest.TestCase):
    def test_Passes(self):
        pass

    def test_Fails(self):
        self.fail("planted")

    def test_Hangs(self):
        child = subprocess.Popen(["sleep", "600"], start_new_session=True)
        with open(sys.argv[2], "w") as f:
            f.write("%%d %%s" %% (child.pid, open("/proc/%%d/stat" %% child.pid).read().rsplit(")", 1)[1].split()[19]))
        time.sleep(600)

    def test_ZAfterIt(self):
        pass

run_suite(unittest.defaultTestLoader.loadTestsFromTestCase(Planted), "Planted", case_limit=1)
""" % HERE


class ResultsFile(unittest.TestCase):
    def test_AFailingSubTestIsAFailedCase(self):
        """A table whose second row fails and third raises: each is a failed case in the results file,
        named after the test and the row's parameters; the test itself is not called passed."""
        class Planted(unittest.TestCase):
            def test_Passes(self):
                pass

            def test_Table(self):
                for n in (1, 2, 3):
                    with self.subTest(n=n):
                        self.assertNotEqual(n, 2, "planted")
                        if n == 3:
                            raise KeyError("planted")

        result = unittest.TextTestRunner(stream=io.StringIO(), resultclass=Noted).run(
            unittest.defaultTestLoader.loadTestsFromTestCase(Planted))
        with tempfile.TemporaryDirectory(prefix="run-start-") as folder:
            path = os.path.join(folder, "results.xml")
            write_results(path, "Planted", result.verdicts)
            root = ElementTree.parse(path).getroot()
        cases = {case.get("name"): case.find("failure") is not None for case in root.iter("testcase")}
        self.assertEqual(cases, {"Passes": False, "Table (n=2)": True, "Table (n=3)": True})
        self.assertEqual(root.get("failures"), "2")

    def test_AHungCaseCostsOnlyItself(self):
        """The planted suite ends soon after the hung case's bound, with the other cases' verdicts and the
        hung case named in its results file; what the hung case started has ended."""
        factor = time_factor()
        with tempfile.TemporaryDirectory(prefix="hung-") as folder:
            script, path, started = (os.path.join(folder, n) for n in ("planted.py", "results.xml", "started"))
            with open(script, "w") as f:
                f.write(PLANTED)
            done = subprocess.run([sys.executable, script, path, started], capture_output=True, text=True,
                                  timeout=15 * factor)
            root = ElementTree.parse(path).getroot()
            with open(started) as f:
                child, start = f.read().split()
        cases = {case.get("name"): (case.find("failure").get("message") if case.find("failure") is not None else None)
                 for case in root.iter("testcase")}
        self.assertEqual(done.returncode, 1, done.stderr)
        self.assertEqual(sorted(cases), ["Fails", "Hangs", "Passes", "ZAfterIt"], done.stderr)
        self.assertIsNone(cases["Passes"])
        self.assertIsNone(cases["ZAfterIt"])
        self.assertIn("planted", cases["Fails"])
        # (the suite takes its factor as it starts, a moment after this test took its own: the load may
        # have moved it between the two)
        bound = re.fullmatch(r"hung: still running after its bound of (\d+) s \(1 s times the time factor (\d+)\); "
                             r"its run is ended", cases["Hangs"] or "")
        self.assertTrue(bound and bound[1] == bound[2], cases["Hangs"])
        try:
            with open("/proc/%s/stat" % child) as f:
                fields = f.read().rsplit(")", 1)[1].split()
                still = fields[19] == start and fields[0] not in ("Z", "X")  # (a zombie has ended)
        except OSError:
            still = False
        self.assertFalse(still, "what the hung case started runs on")


if __name__ == "__main__":
    run_suite(unittest.defaultTestLoader.loadTestsFromModule(sys.modules[__name__]), "UnittestResults", case_limit=20)
