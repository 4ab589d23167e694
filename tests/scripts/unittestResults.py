"""Runs a Python unittest suite and writes its verdicts as Google Test style results, which the test
command's summary reads as it reads the C++ tests' (scripts/test-summary.py); and the factor a suite's
waits take from the machine as it is when the suite starts (scripts/time-factor.sh). A suite's temporary
files and folders (tempfile's, and TMPDIR's for what it starts) live in a work folder of its own in the
build folder, never in /tmp (work_folder)."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest
from xml.sax.saxutils import quoteattr

TIME_FACTOR_SH = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "time-factor.sh")


def time_factor():
    """The factor every wait and bound of a suite is multiplied by: the machine's as it is now, at least
    MORVANE_TIMEOUT_SCALE. One that cannot be had (a bad MORVANE_TIMEOUT_SCALE) ends the suite: the
    script's line, status 2."""
    done = subprocess.run(["bash", TIME_FACTOR_SH], stdin=subprocess.DEVNULL, capture_output=True, text=True)
    factor = done.stdout.strip()
    if done.returncode != 0 or not factor.isdigit():
        sys.stderr.write(done.stderr or "scripts/time-factor.sh ended with status %d\n" % done.returncode)
        sys.exit(2)
    return int(factor)


class Noted(unittest.TextTestResult):
    """Also keeps each case's verdict (None: passed, else the failure's text), in the order run; a failing
    subTest is a case of its own (a test whose subTests fail is not called passed)."""

    def __init__(self, *args, **kwargs):
        super().__init__(*args, **kwargs)
        self.verdicts = []

    def addSuccess(self, test):
        super().addSuccess(test)
        self.verdicts.append((test, None))

    def addFailure(self, test, err):
        super().addFailure(test, err)
        self.verdicts.append((test, self.failures[-1][1]))

    def addError(self, test, err):
        super().addError(test, err)
        self.verdicts.append((test, self.errors[-1][1]))

    def addSubTest(self, test, subtest, err):
        super().addSubTest(test, subtest, err)
        if err is not None:
            noted = self.failures if issubclass(err[0], test.failureException) else self.errors
            self.verdicts.append((subtest, noted[-1][1]))


def case_name(test):
    """A case's name in the results: its test's, without "test_", and a subTest's parameters after it
    ("Name (n=2)")."""
    whole = getattr(test, "test_case", test)  # (a subTest's test)
    name = whole.id().rsplit(".", 1)[-1]
    name = name[5:] if name.startswith("test_") else name
    return name + test.id()[len(whole.id()):]


def write_results(path, suite_name, verdicts):
    failed = sum(1 for _, why in verdicts if why)
    os.makedirs(os.path.dirname(path) or ".", exist_ok=True)
    with open(path, "w") as f:
        f.write('<?xml version="1.0" encoding="UTF-8"?>\n')
        f.write('<testsuites tests="%d" failures="%d" disabled="0" errors="0" name="%s">\n'
                % (len(verdicts), failed, suite_name))
        f.write('<testsuite name="%s" tests="%d" failures="%d" disabled="0" errors="0">\n'
                % (suite_name, len(verdicts), failed))
        for test, why in verdicts:
            name = quoteattr(case_name(test))
            if why:
                f.write('<testcase name=%s classname="%s"><failure message=%s/></testcase>\n'
                        % (name, suite_name, quoteattr(why[-600:])))
            else:
                f.write('<testcase name=%s classname="%s"/>\n' % (name, suite_name))
        f.write("</testsuite></testsuites>\n")


def work_folder(results):
    """The suite's work folder: test-work/NAME in the build folder, beside the folder of its results file
    `results` (NAME that file's); without one, the source tree's build/ and the script's name. As the shell
    tests' (tests/scripts/testLib.sh, work_folder_open)."""
    if results:
        build = os.path.dirname(os.path.dirname(os.path.abspath(results)))
        name = os.path.basename(results)
    else:
        build = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "build")
        name = os.path.basename(sys.argv[0])
    return os.path.normpath(os.path.join(build, "test-work", os.path.splitext(name)[0]))


def run_suite(suite, suite_name):
    """Runs `suite`; its results go to the file named as the first argument, when one is. Exits with
    0 when every case passed, else 1. Its temporary folders are made in its work folder, cleared as it
    starts (what a run killed at its limit left) and removed at its end: a KILL, which skips every
    clean-up of the suite's own, leaves nothing in /tmp."""
    cwd = os.getcwd()
    work = work_folder(sys.argv[1] if len(sys.argv) > 1 else None)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    tempfile.tempdir = work
    os.environ["TMPDIR"] = work
    try:
        result = unittest.TextTestRunner(verbosity=2, resultclass=Noted).run(suite)
    finally:
        os.chdir(cwd)  # (a case may leave another folder current)
        shutil.rmtree(work, ignore_errors=True)
    if len(sys.argv) > 1:
        write_results(sys.argv[1], suite_name, result.verdicts)
    sys.exit(0 if result.wasSuccessful() else 1)
