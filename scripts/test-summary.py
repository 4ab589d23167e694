#!/usr/bin/env python3
"""Names every failed test of a test run, a line each: the "failed test cases:" block of test.sh.

Usage: test-summary.py PATH...

Each PATH is a file, or a folder whose *.xml files are taken; what a file holds tells its kind:
  - Google Test results (<testsuites>, build/<build>/test-results/<program>.xml): each failed case,
    "  <build>: <program>: <class>.<case>: <start of its message>".
  - ctest's JUnit file (<testsuite>, ctest --output-junit, in the build folder): each test ctest
    failed whose own results name no failed case (it ran out of its time limit, crashed, or ended
    before writing them), with the reason and its last output lines. A Windows program whose output
    holds Wine's line on a crash ("wine: Unhandled page fault on ..." and the like) is named crashed,
    with that line, whatever ctest's word.
  - ctest's console output (text with a "Test project <build folder>" line): the reason ctest gave
    (Timeout, SEGFAULT, ...), which its JUnit file leaves out, and the programs that test.sh's count
    found without results although ctest called them passed: those are named too, with what their
    rerun alone said when it failed (scripts/ctest-run.sh). A log without ctest's totals line (ctest
    stopped before its tests' end, or ran none) is named with its last lines: test.sh counts it failed;
    so is each test the log calls failed that no JUnit file names.
A missing or unreadable file gets a note instead; the exit status is 0 unless the usage is wrong.
"""
import os
import re
import sys
import xml.etree.ElementTree as ET

MESSAGE_CHARS = 600   # of a failed case's message
LAST_LINES = 12       # of a failed test's output
LINE_CHARS = 300      # of each of those lines
NO_RESULTS = "no results"   # the verdict of a test that ctest passed but that wrote no results
TOTALS = re.compile(r"[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+")   # ctest's last word on a run
# Wine's line as a Windows program crashes ("wine: Unhandled page fault on execute access to 00000000 at
# address 00000000 (thread 0024), starting debugger..."; "wine: Unhandled exception 0x... in thread ...";
# other faults end with the same words), written before it would start a crash debugger.
WINE_CRASH = re.compile(r"^wine: (?:Unhandled .*|.*, starting debugger\.\.\.)$")

notes = []


def note(path, what):
    notes.append(f"  note: {path}: {what}")


def read_bytes(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except OSError as e:
        note(path, e.strerror or str(e))
        return None


def build_and_program(path):
    """build/win64/test-results/voice_test.xml -> ("win64", "voice_test")."""
    folder = os.path.dirname(os.path.abspath(path))
    if os.path.basename(folder) == "test-results":
        folder = os.path.dirname(folder)
    return os.path.basename(folder), os.path.splitext(os.path.basename(path))[0]


def one_line(text):
    return re.sub(r"\r\n|\r|\n", " | ", text or "")


def failed_cases(path, root):
    """The build, the program and a line for each failure of a Google Test results file."""
    build, program = build_and_program(path)
    lines = []
    for case in root.iter("testcase"):
        for failure in case.iter("failure"):
            message = one_line(failure.get("message"))[:MESSAGE_CHARS]
            lines.append(f"  {build}: {program}: {case.get('classname', '')}.{case.get('name', '')}: {message}")
    return build, program, lines


def ctest_verdicts(text):
    """Test name -> ctest's word for its failure, from the "The following tests FAILED:" lists: the
    run's own, then those of test.sh's reruns of programs that it passed without their results."""
    verdicts = {}
    listing = False
    for line in text.splitlines():
        if line.startswith("The following tests FAILED:"):
            listing = True
            continue
        m = re.match(r"\s*\d+ - (.+) \(([^()]+)\)\s*$", line) if listing else None
        if m:
            verdicts.setdefault(m.group(1), m.group(2))   # the first word stands: a later list changes nothing
        else:
            listing = False
    # A program that ctest called passed but that wrote no results (test.sh's count says so), unless
    # its rerun alone failed: that verdict says more.
    for name in re.findall(r"^count: no test results from (\S+)\.xml:", text, re.M):
        verdicts.setdefault(name, NO_RESULTS)
    return verdicts


def unfinished(build, text):
    """The lines for a ctest log without its run's totals (those of test.sh's reruns, after its first
    "count:" line, are not the run's)."""
    run = re.split(r"^count: ", text, maxsplit=1, flags=re.M)[0]
    if TOTALS.search(run):
        return []
    tail = last_lines(run)
    head = f"  {build}: ctest ended without its totals line (its run stopped short, or found no tests)"
    return [head + ("; its last lines:" if tail else ", no output")] + ["      " + line for line in tail]


def log_build(path, text):
    m = re.search(r"^Test project (.+?)\s*$", text, re.M)
    if m:
        return os.path.basename(m.group(1).rstrip("/"))
    name = os.path.basename(path)
    return re.sub(r"(-ctest)?\.log$", "", name)


def ended(verdict, secs, message):
    """How a run of a test ended, in words, from ctest's verdict (secs: its time, None when unknown)."""
    if verdict == "Timeout":
        return "ran out of its time limit" + (f" ({secs} s)" if secs is not None else "")
    if message:   # a PASS_ or FAIL_REGULAR_EXPRESSION verdict
        return f"failed ({one_line(message)})"
    if verdict == "Failed":
        return "ended with a failing exit status"
    if verdict == "Not Run":
        return "did not run"
    if verdict:   # SEGFAULT, ILLEGAL, Subprocess aborted, SIGHUP, ...: a signal ended it
        return f"ended by a signal ({verdict})"
    return f"ctest called it failed after {secs} s"


def wine_crash(output):
    """Wine's line on the program's first crash in its output (without the words on the debugger it would
    start), None without one."""
    for line in (output or "").splitlines():
        line = line.strip()
        if WINE_CRASH.match(line):
            return re.sub(r", starting debugger\.\.\.$", "", line)[:LINE_CHARS]
    return None


def crashed(line, verdict, secs):
    """A crash, in words, from Wine's line on it and ctest's verdict."""
    said = f'crashed ("{line}")'
    if verdict == "Timeout":   # (held after the crash: by a crash debugger, in a Wine folder with one)
        said += ", then ran out of its time limit" + (f" ({secs} s)" if secs is not None else "")
    return said


def why(case, verdict, output, rerun=False):
    """Why a test counts as failed, in words (`output`: that of the run that failed; `rerun`: it is the
    output of test.sh's rerun alone)."""
    status = case.get("status")
    try:
        secs = round(float(case.get("time", "")))
    except ValueError:
        secs = "?"
    failure = case.find("failure")
    message = (failure.get("message") if failure is not None else "") or ""
    crash = wine_crash(output)
    if status == "fail" and crash:
        return crashed(crash, verdict, secs)
    if status == "notrun":
        skipped = case.find("skipped")
        return f"did not run ({skipped.get('message') if skipped is not None else verdict or 'no reason given'})"
    if verdict == NO_RESULTS:
        return "ended without writing its results, although ctest called it passed"
    if status == "run":   # passed without results, then failed when run again alone (its time is the first run's)
        return "ctest called it passed but it wrote no results; run again alone, it " + (
            crashed(crash, verdict, None) if crash and rerun else ended(verdict, None, ""))
    return ended(verdict, secs, message)


def last_lines(output):
    lines = [line.rstrip() for line in (output or "").splitlines()]
    return [line[:LINE_CHARS] for line in lines if line][-LAST_LINES:]


def results_said(build, name, with_results):
    return ", its results name no failed case" if (build, name) in with_results else " without results"


def log_only_failures(build, verdicts, covered, named, with_results):
    """The lines for each test that a ctest log calls failed but no JUnit file lists (ctest stopped
    before writing it)."""
    lines = []
    for name, verdict in verdicts.items():
        if (build, name) in covered or (build, name) in named:
            continue
        if verdict == NO_RESULTS:
            said = "ended without writing its results"
        else:
            said = ended(verdict, None, "") + results_said(build, name, with_results)
        lines.append(f"  {build}: {name}: {said} (from ctest's log)")
    return lines


def rerun_output(junit_path, name):
    """The output of test.sh's rerun alone of `name` (its own JUnit file, ctest-rerun-NAME.xml beside the
    run's), None without one."""
    data = read_bytes(os.path.join(os.path.dirname(junit_path), "ctest-rerun-%s.xml" % name))
    try:
        root = ET.fromstring(data) if data else None
    except (ET.ParseError, ValueError, LookupError):
        return None
    for case in root.iter("testcase") if root is not None else ():
        if case.get("name") == name:
            return case.findtext("system-out") or ""
    return None


def ctest_failures(build, root, verdicts, named, with_results, junit_path=""):
    """The lines for each test of a ctest JUnit file that failed and is not named by its own cases. A
    program run again alone is named by its rerun, the run that failed, and quoted from it."""
    lines = []
    for case in root.iter("testcase"):
        status = case.get("status")
        skipped = case.find("skipped")
        if status == "notrun" and skipped is not None and skipped.get("message", "").startswith("SKIP_"):
            continue   # skipped on purpose (SKIP_RETURN_CODE, SKIP_REGULAR_EXPRESSION)
        name = case.get("name", "")
        verdict = verdicts.get(name)
        # ctest called it passed, and test.sh's count found no results: still none after a rerun alone
        # (NO_RESULTS), or the rerun failed (its verdict). Either way a failure counted.
        passed_bare = status == "run" and verdict is not None
        if status not in ("fail", "notrun") and not passed_bare:
            continue
        if (build, name) in named:
            continue
        results = "" if status == "notrun" or verdict == NO_RESULTS else results_said(build, name, with_results)
        again = rerun_output(junit_path, name) if passed_bare else None
        output = case.findtext("system-out") if again is None else again
        tail = last_lines(output)
        head = f"  {build}: {name}: {why(case, verdict, output, again is not None)}{results}"
        lines.append(head + ("; its last lines:" if tail else ", no output"))
        lines.extend("      " + line for line in tail)
    return lines


def main(argv):
    if not argv or argv[0] in ("-h", "--help"):
        print(__doc__.strip(), file=sys.stderr if not argv else sys.stdout)
        return 2 if not argv else 0
    files = []
    for path in argv:
        if os.path.isdir(path):
            try:
                files += [os.path.join(path, f) for f in sorted(os.listdir(path)) if f.endswith(".xml")]
            except OSError as e:
                note(path, e.strerror or str(e))
        elif os.path.exists(path):
            files.append(path)
        else:
            note(path, "missing")

    gtest, junit, verdicts, seen = [], [], {}, set()
    lines, unfinished_lines = {}, {}   # build -> its lines
    for path in files:
        if os.path.realpath(path) in seen:
            continue
        seen.add(os.path.realpath(path))
        data = read_bytes(path)
        if data is None:
            continue
        if not data.lstrip(b"\xef\xbb\xbf \t\r\n").startswith(b"<"):
            text = data.decode("utf-8", errors="replace")
            build = log_build(path, text)
            verdicts.setdefault(build, {}).update(ctest_verdicts(text))
            unfinished_lines.setdefault(build, []).extend(unfinished(build, text))
            continue
        lines.setdefault(build_and_program(path)[0], [])   # the builds in the order given
        try:
            root = ET.fromstring(data)
        except (ET.ParseError, ValueError, LookupError) as e:   # cut short, or no XML at all
            note(path, f"not readable as XML ({e})")
            continue
        if root.tag == "testsuites":
            gtest.append((path, root))
        elif root.tag == "testsuite":
            junit.append((path, root))
        else:
            note(path, f"neither Google Test nor ctest results (<{root.tag}>)")

    named, with_results = set(), set()   # (build, program): its results name a failed case / exist
    for path, root in gtest:
        build, program, cases = failed_cases(path, root)
        with_results.add((build, program))
        if cases:
            named.add((build, program))
        lines.setdefault(build, []).extend(cases)
    for path, root in junit:
        build = build_and_program(path)[0]
        lines.setdefault(build, []).extend(ctest_failures(build, root, verdicts.get(build, {}), named, with_results,
                                                          path))
    covered = {(build_and_program(path)[0], case.get("name", "")) for path, root in junit for case in root.iter("testcase")}
    for build, build_verdicts in verdicts.items():
        lines.setdefault(build, []).extend(log_only_failures(build, build_verdicts, covered, named, with_results))
    for build, build_lines in unfinished_lines.items():
        lines.setdefault(build, []).extend(build_lines)

    for build_lines in lines.values():
        for line in build_lines:
            print(line)
    for line in notes:
        print(line)
    return 0


if __name__ == "__main__":
    sys.stdout.reconfigure(errors="replace")
    sys.exit(main(sys.argv[1:]))
