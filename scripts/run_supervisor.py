#!/usr/bin/env python3
"""run.sh's supervisor: builds Morvane, sets up its Wine folder, starts it and closes it, with every
Ctrl+C, TERM and closed terminal counted and acted on at any moment.

run.sh starts it (with the options it was given) in a session of its own, so that no signal of the
terminal reaches it or anything it starts; run.sh counts every signal it gets and writes their history
("ITI...", one letter each) as a line on the channel descriptor (--signals FD). This supervisor tells
run.sh (USR1 to --run-pid) that it runs, and writes its exit status on --status FD as the last thing it
does, after clearing NOFLSH on its terminal when run.sh set it (--noflsh-set). The parts (runsup/, each
named in runsup/__init__.py): the event core where every wait happens (events.py), the options
(options.py), the start's steps in their order (start.py), each command of the start run and waited for
(steps.py), the build (build.py), the display (display.py), the Wine server, folder and desktop (wine.py)
and the close of a running Morvane (close.py, over its channel channel.py).
"""
import os
import signal
import sys


def fd_option(argv, name):
    """The number given to `name` in run.sh's options, None without it."""
    if name in argv[:-1]:
        value = argv[argv.index(name) + 1]
        if value.isdigit():
            return int(value)
    return None


def tell_run_sh(argv):
    """run.sh is told (USR1) that this supervisor runs, in a session of its own: from here on it says
    how the run ends. (A signal before that could end it silently: run.sh then says the line itself.)
    Done before anything else is loaded, to keep that moment short."""
    pid = fd_option(argv, "--run-pid")
    if pid:
        try:
            os.kill(pid, signal.SIGUSR1)
        except OSError:
            pass


def tell_status(argv, status):
    """run.sh's status pipe (--status FD) is told how the run ends."""
    fd = fd_option(argv, "--status")
    if fd is not None:
        try:
            os.write(fd, b"%d\n" % status)
        except OSError:
            pass


def restore_terminal(argv):
    """The terminal's mode as run.sh found it, when run.sh set NOFLSH on it (--noflsh-set): cleared as this
    supervisor ends, whatever its end (run.sh clears it too as it ends: whichever ends last leaves it so)."""
    if "--noflsh-set" in argv:
        try:
            from runsup.events import clear_noflsh
            clear_noflsh()
        except Exception:  # (a part that failed to load: the fault is said already)
            pass


def run(argv):
    from runsup.options import parse
    from runsup.start import main
    return main(parse(argv))


def say_fault(error):
    """A fault of the supervisor before the start's own handling (in loading its parts, in reading its
    options, in setting up its event core), or in that handling itself: one line, never a traceback. What
    the start had started by then is in run.state, for the next start to end."""
    from runsup import FAULT_LINE, NOT_STARTED
    try:
        sys.stderr.write(FAULT_LINE % (type(error).__name__, error, NOT_STARTED) + "\n")
        sys.stderr.flush()
    except OSError:
        pass


if __name__ == "__main__":
    tell_run_sh(sys.argv[1:])
    try:
        code = run(sys.argv[1:])
    except SystemExit as leave:
        code = leave.code
    except BaseException as error:  # (INT and TERM are handled, never raised: this is a fault)
        say_fault(error)
        code = 1
    code = code if isinstance(code, int) else 1
    restore_terminal(sys.argv[1:])
    tell_status(sys.argv[1:], code)
    sys.exit(code)
