"""The machine's time factor: how many times its quiet-machine time a wait of the run is given now. The
rule is scripts/time-factor.sh's (the test command's form), worked out here in the supervisor itself:
a busy machine may take seconds to start a program, and the waits that need the factor most would go
without it. tests/scripts/testLib_test.sh holds both forms to one table of cases."""
import math
import os
import re

FLOOR_WORDS = "MORVANE_TIMEOUT_SCALE: a whole number from 1 to 99"


def run_cores(environ=os.environ):
    """The run's cores, as nproc counts them: the processors this process may run on (its CPU affinity),
    or OMP_NUM_THREADS where it is set (its first number), at most OMP_THREAD_LIMIT."""
    try:
        count = len(os.sched_getaffinity(0))
    except (AttributeError, OSError):
        count = os.cpu_count() or 1
    wanted = environ.get("OMP_NUM_THREADS", "").split(",")[0].strip()
    if wanted.isdigit() and int(wanted) > 0:
        count = int(wanted)
    limit = environ.get("OMP_THREAD_LIMIT", "").strip()
    if limit.isdigit() and int(limit) > 0:
        count = min(count, int(limit))
    return count


def online_cores():
    """The machine's online cores (getconf _NPROCESSORS_ONLN)."""
    return os.sysconf("SC_NPROCESSORS_ONLN")


def given_floor(environ=os.environ):
    """The floor MORVANE_TIMEOUT_SCALE gives (1 when it is unset or empty); ValueError, in the test
    command's words, when it is no whole number from 1 to 99."""
    given = environ.get("MORVANE_TIMEOUT_SCALE", "")
    if not given:
        return 1
    if not re.fullmatch(r"[1-9][0-9]?", given):
        raise ValueError("%s (not '%s')" % (FLOOR_WORDS, given))
    return int(given)


def factor_of(load, cores, jobs, floor):
    """The factor for a load average LOAD on CORES online cores, a run of JOBS cores and the floor FLOOR:
    the load per core rounded up (at least 1), twice that with fewer than 4 cores of the run, at least
    FLOOR, at most 99."""
    factor = max(1, math.ceil(load / cores))
    if jobs < 4:
        factor *= 2
    return min(99, max(factor, floor))


def time_factor():
    """The machine's time factor now: its load average (/proc/loadavg) on its online cores, the run's
    cores nproc's count, MORVANE_TIMEOUT_SCALE its floor. (One that is no factor sets no floor here:
    run.sh and the test command refuse it before anything runs.)"""
    try:
        with open("/proc/loadavg") as f:
            load = float(f.read().split()[0])
    except (OSError, IndexError, ValueError):
        load = 0.0
    try:
        floor = given_floor()
    except ValueError:
        floor = 1
    return factor_of(load, online_cores(), run_cores(), floor)
