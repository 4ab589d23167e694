#!/usr/bin/env python3
"""The tests' time limits:
- every test of a build folder has one (TIMEOUT), as ctest lists them: a test without runs unbounded
  in a plain ctest run, and a hang there is never reported;
- MORVANE_TIMEOUT_SCALE multiplies each (cmake/test-limits.cmake, over a small ctest project), and a
  value that is no whole number from 1 to 99 stops ctest before any test runs, in the line
  scripts/time-factor.sh refuses it with;
- test.sh's ctest run (scripts/ctest-run.sh) hands the tests the factor it took, the given one its floor.

  testLimits_test.py RESULTS BUILD_FOLDER   Google Test style results go to RESULTS
"""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "tests", "scripts"))
from unittestResults import run_suite  # noqa: E402

BUILD = sys.argv[2] if len(sys.argv) > 2 else os.path.join(ROOT, "build", "native")


def listed(build, env=None):
    """ctest's status, its output and the tests of BUILD it lists (name -> properties; None if none)."""
    run = subprocess.run(["ctest", "--test-dir", build, "--show-only=json-v1"], capture_output=True, text=True,
                         env=env, timeout=120)
    try:
        tests = {t["name"]: {p["name"]: p["value"] for p in t.get("properties", [])}
                 for t in json.loads(run.stdout)["tests"]}
    except ValueError:
        tests = None
    return run.returncode, run.stdout + run.stderr, tests


class EveryTest(unittest.TestCase):
    def test_HasATimeLimit(self):
        status, out, tests = listed(BUILD)
        self.assertEqual(status, 0, out)
        self.assertTrue(tests, "ctest lists no test in " + BUILD)
        self.assertEqual([name for name, props in tests.items() if not props.get("TIMEOUT")], [],
                         "tests without a TIMEOUT")


class TheFactor(unittest.TestCase):
    """Over a ctest project of two tests with limits of 7 and 11 s and cmake/test-limits.cmake; each
    notes the MORVANE_TIMEOUT_SCALE it was given."""

    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp()
        src = os.path.join(cls.tmp, "src")
        os.mkdir(src)
        cls.ran = os.path.join(cls.tmp, "ran")
        with open(os.path.join(src, "note.sh"), "w") as f:
            f.write('echo "${MORVANE_TIMEOUT_SCALE-unset}" >>"$1"\n')
        with open(os.path.join(src, "CMakeLists.txt"), "w") as f:
            f.write(f"""cmake_minimum_required(VERSION 3.20)
project(limits NONE)
enable_testing()
set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES {ROOT}/cmake/test-limits.cmake)
add_test(NAME first COMMAND sh {src}/note.sh {cls.ran})
add_test(NAME second COMMAND sh {src}/note.sh {cls.ran})
set_tests_properties(first PROPERTIES TIMEOUT 7 ENVIRONMENT "A=1;B=2")
set_tests_properties(second PROPERTIES TIMEOUT 11)
""")
        cls.build = os.path.join(cls.tmp, "build")
        subprocess.run(["cmake", "-S", src, "-B", cls.build, "-G", "Ninja"], check=True, capture_output=True,
                       timeout=120)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tmp)

    def test_MultipliesEveryLimit(self):
        for scale, want in ((None, (7, 11)), ("", (7, 11)), ("1", (7, 11)), ("3", (21, 33)), ("99", (693, 1089))):
            with self.subTest(scale=scale):
                env = {k: v for k, v in os.environ.items() if k != "MORVANE_TIMEOUT_SCALE"}
                if scale is not None:
                    env["MORVANE_TIMEOUT_SCALE"] = scale
                status, out, tests = listed(self.build, env)
                self.assertEqual(status, 0, out)
                self.assertEqual((tests["first"]["TIMEOUT"], tests["second"]["TIMEOUT"]), want)
                self.assertEqual(tests["first"]["ENVIRONMENT"], ["A=1", "B=2"])   # (a list stays one)

    def test_AWrongFactorStopsCtestInTimeFactorsWords(self):
        for scale in ("0", "100", "x", "1.5", " 3", "-2", "07"):
            with self.subTest(scale=scale):
                if os.path.exists(self.ran):
                    os.remove(self.ran)
                env = {**os.environ, "MORVANE_TIMEOUT_SCALE": scale}
                said = subprocess.run(["bash", os.path.join(ROOT, "scripts", "time-factor.sh")], capture_output=True,
                                      text=True, env=env, timeout=60)
                self.assertEqual(said.returncode, 2, said.stdout + said.stderr)
                line = said.stderr.strip()
                self.assertTrue(line.startswith("MORVANE_TIMEOUT_SCALE: a whole number from 1 to 99"), line)
                run = subprocess.run(["ctest", "--test-dir", self.build], capture_output=True, text=True, env=env,
                                     timeout=120)
                out = run.stdout + run.stderr
                self.assertNotEqual(run.returncode, 0, out)
                self.assertIn("\n  " + line + "\n", out)
                self.assertFalse(os.path.exists(self.ran), "a test ran:\n" + out)

    def test_TestShsRunHandsItsFactorToTheTests(self):
        # (floor given, the run's cores, the least factor then): a floor far above any load per core
        # here is the factor; with 2 cores the load's factor is doubled, above a floor of 1.
        for floor, jobs, least in (("37", "8", 37), ("1", "2", 2)):
            with self.subTest(floor=floor, jobs=jobs):
                if os.path.exists(self.ran):
                    os.remove(self.ran)
                env = {**os.environ, "MORVANE_TIMEOUT_SCALE": floor, "JOBS": jobs}
                run = subprocess.run(["bash", "-c", 'source scripts/ctest-run.sh && ctest_run "$1" 1', "-", self.build],
                                     cwd=ROOT, capture_output=True, text=True, env=env, timeout=120)
                self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
                with open(self.build + "-ctest.log") as f:
                    log = f.read()
                m = re.match(r"time limits x([0-9]+) \(load ", log)
                self.assertTrue(m, log)
                factor = int(m.group(1))
                self.assertGreaterEqual(factor, least)
                if floor == "37":
                    self.assertEqual(factor, 37)
                with open(self.ran) as f:
                    self.assertEqual(f.read().split(), [str(factor)] * 2, "the factors the tests were given")
                with open(self.build + ".counts") as f:
                    self.assertEqual(f.read().split()[:2], ["0", "0"])   # (the tests write no results)

if __name__ == "__main__":
    run_suite(unittest.defaultTestLoader.loadTestsFromModule(sys.modules[__name__]), "TestLimits")
