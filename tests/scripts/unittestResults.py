"""Runs a Python unittest suite and writes its verdicts as Google Test style results, which the test
command's summary reads as it reads the C++ tests' (scripts/test-summary.py); and the factor a suite's
waits take from the machine as it is when the suite starts (runsup.timeFactor). A suite's temporary
files and folders (tempfile's, and TMPDIR's for what it starts) live in a work folder of its own in the
build folder, never in /tmp (work_folder).

Each case runs in a process of its own under its own bound (run_suite's case_limit times the time
factor): a case that outlives it is failed as "hung", every process of its run is ended (those below
it and those that carry its mark, MORVANE_CASE_RUN, in their environment), and the suite goes on: a hung
case costs only its own verdict."""
import json
import os
import select
import shutil
import signal
import sys
import tempfile
import time
import unittest
from xml.sax.saxutils import quoteattr

SCRIPTS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts")
sys.path.insert(0, SCRIPTS)
import run_processes  # noqa: E402
from runsup import timeFactor  # noqa: E402


def time_factor():
    """The factor every wait and bound of a suite is multiplied by: the machine's as it is now, at least
    MORVANE_TIMEOUT_SCALE (runsup.timeFactor, scripts/time-factor.sh's rule). One that cannot be had (a
    bad MORVANE_TIMEOUT_SCALE) ends the suite: the line the test command says, status 2."""
    try:
        timeFactor.given_floor()
    except ValueError as error:
        sys.stderr.write("%s\n" % error)
        sys.exit(2)
    return timeFactor.time_factor()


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
    """VERDICTS: (case, why) each, the case a test or its name."""
    failed = sum(1 for _, why in verdicts if why)
    os.makedirs(os.path.dirname(path) or ".", exist_ok=True)
    with open(path, "w") as f:
        f.write('<?xml version="1.0" encoding="UTF-8"?>\n')
        f.write('<testsuites tests="%d" failures="%d" disabled="0" errors="0" name="%s">\n'
                % (len(verdicts), failed, suite_name))
        f.write('<testsuite name="%s" tests="%d" failures="%d" disabled="0" errors="0">\n'
                % (suite_name, len(verdicts), failed))
        for test, why in verdicts:
            name = quoteattr(test if isinstance(test, str) else case_name(test))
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


def cases_of(suite):
    for test in suite:
        if isinstance(test, unittest.TestSuite):
            yield from cases_of(test)
        else:
            yield test


def end_run(pid, mark):
    """Ends process PID and every process of its run (below it, or carrying MARK), look after look until
    none is left."""
    for _ in range(50):
        found = run_processes.look(mark)
        run = run_processes.of_run(found, mark, pid)
        if pid in found and found[pid].state not in ("Z", "X"):
            run.append(found[pid])
        if not run:
            return
        run_processes.send([(p.pid, p.start) for p in run], signal.SIGKILL)
        time.sleep(0.02)


def run_case(test, limit, factor, stream):
    """Runs TEST in a process of its own, bounded by LIMIT seconds: its verdicts ((name, why) each; a
    subTest's its own), a hung one's "hung" and one for a case that ended without its verdict."""
    reader, writer = os.pipe()
    mark = "MORVANE_CASE_RUN=%d-%s" % (os.getpid(), test.id())
    sys.stdout.flush()
    sys.stderr.flush()
    pid = os.fork()
    if pid == 0:  # the case: each verdict goes to the suite as a line as soon as it is known
        status = 1
        try:
            os.close(reader)
            os.environ["MORVANE_CASE_RUN"] = mark.split("=", 1)[1]
            out = os.fdopen(writer, "w")

            class Told(Noted):
                def __init__(self, *args, **kwargs):
                    super().__init__(*args, **kwargs)
                    self.verdicts = Told.Said(self.verdicts)

                class Said(list):
                    def append(self, verdict):
                        super().append(verdict)
                        out.write(json.dumps([case_name(verdict[0]), verdict[1]]) + "\n")
                        out.flush()
            result = Told(unittest.runner._WritelnDecorator(stream), True, 2)
            test(result)
            result.printErrors()
            stream.flush()
            out.write("null\n")  # (its end: a skipped case has no verdict)
            out.flush()
            status = 0
        finally:
            os._exit(status)
    os.close(writer)
    verdicts, pending, end, hung, done = [], b"", time.monotonic() + limit, False, False
    while True:
        left = end - time.monotonic()
        if left <= 0:
            hung = True
            break
        if not select.select([reader], [], [], left)[0]:
            continue
        data = os.read(reader, 65536)
        if not data:
            break
        pending += data
        *lines, pending = pending.split(b"\n")
        for said in (json.loads(line) for line in lines if line):
            if said is None:
                done = True
            else:
                verdicts.append(tuple(said))
    if hung:
        end_run(pid, mark)
    os.close(reader)
    _, status = os.waitpid(pid, 0)
    name = case_name(test)
    if hung:
        why = ("hung: still running after its bound of %g s (%g s times the time factor %d); its run is ended"
               % (limit, limit / factor, factor))
        stream.write("%s ... HUNG\n%s\n" % (name, why))
        verdicts.append((name, why))
    elif not done:
        why = "ended without its verdict (%s)" % (
            "signal %d" % os.WTERMSIG(status) if os.WIFSIGNALED(status) else "status %d" % os.WEXITSTATUS(status))
        stream.write("%s ... %s\n" % (name, why))
        verdicts.append((name, why))
    return verdicts


def run_cases(suite, case_limit, stream=sys.stderr):
    """Runs each case of SUITE (run_case), its class's set-up and tear-down in this process (the cases
    inherit what they set up); returns every verdict."""
    factor = time_factor()
    limit = case_limit * factor
    verdicts, cls, cls_fault = [], None, None

    def class_step(name):
        step = getattr(cls, name, None)
        if cls is None or step is None or getattr(cls, "__unittest_skip__", False):
            return None
        try:
            step()
        except Exception as error:  # noqa: BLE001 (said as the verdict of each of its cases)
            return "%s.%s failed: %r" % (cls.__name__, name, error)
        return None
    began = time.monotonic()
    for test in cases_of(suite):
        if type(test) is not cls:
            fault = class_step("tearDownClass")
            if fault:
                verdicts.append((cls.__name__ + ".tearDownClass", fault))
            cls = type(test)
            cls_fault = class_step("setUpClass")
        if cls_fault:
            verdicts.append((case_name(test), cls_fault))
            continue
        verdicts += run_case(test, limit, factor, stream)
    fault = class_step("tearDownClass")
    if fault:
        verdicts.append((cls.__name__ + ".tearDownClass", fault))
    failed = sum(1 for _, why in verdicts if why)
    stream.write("\n%s\nRan %d cases in %.3fs\n\n%s\n" % ("-" * 70, len(verdicts), time.monotonic() - began,
                                                            "FAILED (failures=%d)" % failed if failed else "OK"))
    return verdicts


def run_suite(suite, suite_name, case_limit=60):
    """Runs `suite`, each case bounded by CASE_LIMIT seconds times the time factor (run_cases); its
    results go to the file named as the first argument, when one is. Exits with 0 when every case
    passed, else 1. Its temporary folders are made in its work folder, cleared as it starts (what a run
    killed at its limit left) and removed at its end: a KILL, which skips every clean-up of the suite's
    own, leaves nothing in /tmp."""
    cwd = os.getcwd()
    work = work_folder(sys.argv[1] if len(sys.argv) > 1 else None)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    tempfile.tempdir = work
    os.environ["TMPDIR"] = work
    try:
        verdicts = run_cases(suite, case_limit)
    finally:
        os.chdir(cwd)  # (a case may leave another folder current)
        shutil.rmtree(work, ignore_errors=True)
    if len(sys.argv) > 1:
        write_results(sys.argv[1], suite_name, verdicts)
    sys.exit(1 if any(why for _, why in verdicts) else 0)
