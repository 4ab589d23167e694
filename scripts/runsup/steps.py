"""A command of the start: run in a session of its own and waited for, each signal meanwhile ending it
and the start (StartStopped); one that fails, or cannot be started at all, ends the start with one line
naming it (StartFailed). The start's parts (start.py, build.py, wine.py) run their commands through one
Steps.
"""
import os
import shlex
import subprocess
import tempfile
from dataclasses import dataclass
from typing import IO, Optional

from runsup.events import Child, Events, say

WHERE_BEFORE = "before Morvane was started"


@dataclass
class Step:
    """A command of the start under way: its child, its name in the lines, whether its output is kept;
    the file its error output goes to, if kept, and (a Wine command) whether it runs once more should it
    fail."""
    child: Child
    what: str
    capture: bool
    errors: Optional[IO] = None
    again: bool = False


class StartStopped(Exception):
    """A signal came before Morvane ran."""


class StartFailed(Exception):
    """A command of the start failed; the message says which."""


def unwritable(what, path, error=None):
    """A folder the run needs cannot be written: said in one line, and the run ends with status 1."""
    reason = " (%s)" % (error.strerror or error) if error is not None else ""
    say("run.sh: cannot write the %s %s%s; check its permissions." % (what, path, reason), err=True)
    raise SystemExit(1)


class Steps:
    """The start's commands, waited for in the event core `ev`. `words(errors)`: what a failed command's
    kept error output adds to its line (Wine's last words)."""

    def __init__(self, ev: Events, words=lambda errors: ""):
        self.ev = ev
        self.words = words

    def check_stop(self):
        if self.ev.signals:
            raise StartStopped()

    def step(self, argv, what=None, quiet=False, hide_stdout=False, capture=False, may_fail=False, keep=()):
        """Runs a command of the start in a session of its own and waits for it; a signal meanwhile ends
        it and the start. A status but 0 ends the start (StartFailed) unless `may_fail`, and so does a
        command that cannot be started. `keep`: descriptors the command inherits. Returns the status, or
        (status, stdout) with `capture`."""
        return self.end_step(self.begin_step(argv, what, quiet, hide_stdout, capture, keep), may_fail)

    def begin_step(self, argv, what=None, quiet=False, hide_stdout=False, capture=False, keep=(), errors=False):
        """Starts a command of the start, as step() does, and returns it (a Step) for end_step to wait for:
        the start goes on meanwhile. With `errors` its error output is kept (in a file without a name)."""
        self.check_stop()
        what = what or shlex.join(argv)
        out = subprocess.PIPE if capture else subprocess.DEVNULL if (quiet or hide_stdout) else None
        errors = tempfile.TemporaryFile() if errors else None
        try:
            child = Child(argv, stdin=subprocess.DEVNULL if quiet else None, stdout=out,
                          stderr=errors or (subprocess.DEVNULL if quiet else None), pass_fds=keep)
        except OSError as error:
            if errors:
                errors.close()
            raise StartFailed("%s could not be started: %s" % (what, error.strerror or error))
        self.ev.watch(child)
        return Step(child, what, capture, errors=errors)

    def end_step(self, step, may_fail=False):
        """Waits for a command begin_step started, as step() does."""
        child, what, capture = step.child, step.what, step.capture
        output = b""
        while not child.done:
            if self.ev.signals:
                self.ev.stop_process(child, cause=0)  # (the first signal: any later one KILLs it at once)
                raise StartStopped()
            ready = self.ev.poll(None, [child.process.stdout.fileno()] if capture and child.process.stdout else [])
            if ready:
                chunk = os.read(ready[0], 65536)
                output += chunk
                if not chunk:
                    child.process.stdout.close()
                    child.process.stdout = None
        if capture and child.process.stdout:
            output += child.process.stdout.read()
            child.process.stdout.close()
        failed = "%s ended with status %d%s" % (what, child.status, self.words(step.errors)) if child.status else ""
        if step.errors:
            step.errors.close()
        if failed and not may_fail:
            raise StartFailed(failed)
        return (child.status, output.decode("utf-8", "replace")) if capture else child.status
