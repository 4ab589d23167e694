#!/usr/bin/env python3
"""The Python suites' results writer (tests/scripts/unittestResults.py): a failing subTest is a failed
case of its own in the results file, named after its test and its row's parameters.

  unittestResults_test.py [RESULTS]   Google Test style results go to RESULTS when named
"""
import io
import os
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ElementTree

from unittestResults import Noted, run_suite, write_results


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


if __name__ == "__main__":
    run_suite(unittest.defaultTestLoader.loadTestsFromModule(sys.modules[__name__]), "UnittestResults")
