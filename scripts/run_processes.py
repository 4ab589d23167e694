#!/usr/bin/env python3
"""A run's processes, found in one pass over /proc, and their end.

A run's processes are those below its top process and those whose environment carries its mark (a
NAME=VALUE that the run exports: a process whose parent was ended has left the run's tree, not its mark).
One look reads each process's stat and environment once: at a thousand processes it takes 0.1-0.3 s
(load 22), where a bash loop over the environments took seconds on a busy machine. A process is named by
its number and its start time (field 22 of its stat): one given the same number later is another.

  run_processes.py list [--mark NAME=VALUE] [--top PID] [--except PID]...
      prints "PID START" of each of the run's processes (the top and the exceptions left out)
  run_processes.py stop --what WORDS [--mark NAME=VALUE] [--top PID] [--except PID]...
      ends them: stopped (STOP) as they are found, look after look until one finds none new, then TERM,
      and KILL to each still there half a second after its TERM came to it, and to those left after
      the grace (2 s); then looked for again, since one may start another as TERM ends it. A dpkg at work in the run (unpacking or configuring a package) is not cut in
      half: it and what it runs are left to finish (said in one line), and so is the apt-get that
      started it, for as long as it lives, with what it runs: apt runs dpkg more than once (unpack, then
      configure, a few ms apart), and each of its dpkg runs is waited for as the first; so is an apt-get
      that holds dpkg's frontend lock and has handed dpkg's own to dpkg (the gap between its dpkg runs;
      never its download, which loses nothing). The rest is
      ended once none is left; a further INT, TERM, HUP or USR1 ends them at once (said).
      WORDS: what the run is, for those lines ("test.sh").
"""
import argparse
import contextlib
import os
import signal
import sys
import time

GRACE = 2.0  # between TERM and KILL at most (the stop is to end within seconds on a busy machine)
SETTLE = 0.5  # between TERM's coming to a process (it has run since) and KILL
HOLDERS = ("apt-get", "apt")  # the installers that run dpkg: left to finish with it
PRIORITY = -15  # the stop's niceness, where it may take one


class Process:
    __slots__ = ("pid", "ppid", "start", "state", "comm", "marked")

    def __init__(self, pid, ppid, start, state, comm, marked):
        self.pid, self.ppid, self.start, self.state, self.comm, self.marked = pid, ppid, start, state, comm, marked


def stat_of(pid, proc="/proc"):
    """(ppid, start, state, comm) of process PID from its stat; None once it has ended. (PROC: the folder
    read for /proc, a test's copy.)"""
    try:
        with open("%s/%d/stat" % (proc, pid), "rb") as f:
            stat = f.read()
    except OSError:
        return None
    close = stat.rfind(b")")
    fields = stat[close + 2:].split()
    if len(fields) < 20:
        return None
    return int(fields[1]), int(fields[19]), fields[0].decode(), stat[stat.find(b"(") + 1:close].decode(errors="replace")


def look(mark=None, proc="/proc"):
    """Every process now: {pid: Process}, each with whether its environment carries MARK (NAME=VALUE)."""
    wanted = mark and mark.encode()
    found = {}
    for name in os.listdir(proc):
        if not name.isdigit():
            continue
        pid = int(name)
        stat = stat_of(pid, proc)
        if stat is None:
            continue
        marked = False
        if wanted:
            with contextlib.suppress(OSError), open("%s/%d/environ" % (proc, pid), "rb") as f:
                marked = wanted in f.read().split(b"\0")
        found[pid] = Process(pid, *stat, marked)
    return found


def of_run(found, mark=None, top=None, leave=()):
    """The run's processes among FOUND (a look): below TOP, or marked; TOP and LEAVE left out (and
    zombies, which are ended already). Each before those below it."""
    below = {}
    for p in found.values():
        below.setdefault(p.ppid, []).append(p.pid)
    picked, order = set(), []

    def walk(pid):
        for kid in below.get(pid, ()):
            if kid not in picked:
                picked.add(kid)
                order.append(kid)
                walk(kid)
    if top is not None:
        walk(top)
    if mark:
        for p in found.values():
            if p.marked and p.pid not in picked:
                picked.add(p.pid)
                order.append(p.pid)
    skip = set(leave) | {top, os.getpid()}
    return [found[pid] for pid in order if pid not in skip and found[pid].state not in ("Z", "X")]


def alive(pid, start):
    stat = stat_of(pid)
    return stat is not None and stat[1] == start and stat[2] not in ("Z", "X")


def send(pids, sig):
    for pid, start in pids:
        if alive(pid, start):
            with contextlib.suppress(OSError):
                os.kill(pid, sig)


def lock_held(pid, proc="/proc"):
    """Whether process PID holds dpkg's frontend lock but not dpkg's own (DPKG_ADMINDIR's lock-frontend and
    lock): apt holds both while it downloads, and hands dpkg's own to dpkg from its first dpkg run to its
    end. A lock held: a "lock:" line in the fdinfo of a descriptor it has open on that file (as /proc/locks
    shows it; fcntl, the way apt takes it, or flock)."""
    admin, held = os.environ.get("DPKG_ADMINDIR") or "/var/lib/dpkg", set()
    try:
        fds = os.listdir("%s/%d/fd" % (proc, pid))
    except OSError:
        return False
    for fd in fds:
        with contextlib.suppress(OSError):
            opened = os.stat("%s/%d/fd/%s" % (proc, pid, fd))
            name = next((name for name in ("lock-frontend", "lock")
                         if os.path.samestat(opened, os.stat(os.path.join(admin, name)))), None)
            if name:
                with open("%s/%d/fdinfo/%s" % (proc, pid, fd)) as f:
                    if any(line.split()[:1] == ["lock:"] for line in f):
                        held.add(name)
    return held == {"lock-frontend"}


def held_by_dpkg(found, run, installers, proc="/proc"):
    """What a stop leaves to finish among RUN (the run's processes in the look FOUND, of the folder PROC),
    by the rule of scripts/dpkg-step.sh (dpkg_step_below; one table of cases holds both,
    tests/scripts/dpkgStep_cases.txt): each dpkg of the run at work and what it runs; each installer of the
    run (HOLDERS) that holds dpkg's frontend lock and has handed dpkg's own to dpkg (lock_held: its dpkg
    runs, unpack then configure, and the gap between them; never its download), with all it runs; and each one seen running a dpkg,
    by this look or an earlier one, for as long as it lives, with all it runs. INSTALLERS ({pid: start})
    is the stop's note of those seen, added to here."""
    below = {}
    for p in found.values():
        below.setdefault(p.ppid, []).append(p.pid)
    ours = {p.pid for p in run}
    held = set()

    def walk(pid):
        held.add(pid)
        for kid in below.get(pid, ()):
            if kid not in held:
                walk(kid)
    for p in run:
        if p.comm == "dpkg":
            walk(p.pid)
            parent = found.get(p.ppid)
            if parent is not None and parent.comm in HOLDERS and parent.pid in ours:
                installers[parent.pid] = parent.start
        elif p.comm in HOLDERS and lock_held(p.pid, proc):
            walk(p.pid)
    for pid, start in installers.items():
        p = found.get(pid)
        if p is not None and p.start == start and p.state not in ("Z", "X"):
            walk(pid)
    return held


def hasten(pids):
    """PIDS ((pid, start) each) ahead of the machine's other work, as the stop is: on a busy machine a
    process at the common priority takes seconds to be given the moment its end needs. One that leads a
    session of its own (a display or a Wine server started apart) has its session put ahead as well: the
    scheduler shares the processor among sessions (autogroups) before it looks at a process's niceness."""
    for pid, start in pids:
        if alive(pid, start):
            try:
                os.setpriority(os.PRIO_PROCESS, pid, PRIORITY)
                if os.getsid(pid) == pid:
                    with open("/proc/%d/autogroup" % pid, "w") as f:
                        f.write("%d" % PRIORITY)
            except OSError:
                pass


def term_pending(pid):
    """Whether a TERM sent to process PID has yet to come to it (it has not run since)."""
    try:
        with open("/proc/%d/status" % pid) as f:
            status = dict(line.split(":", 1) for line in f if ":" in line)
        pending = int(status["SigPnd"], 16) | int(status["ShdPnd"], 16)
    except (OSError, KeyError, ValueError):
        return False
    return bool(pending & (1 << (signal.SIGTERM - 1)))


def end_all(pids):
    """TERM (with CONT, for those stopped) to PIDS ((pid, start) each), then KILL to each still there a
    moment (SETTLE) after its TERM came to it, and to those left after the grace; returns once none is
    left or the grace is over. (One that has taken TERM and goes on, as a script that passes it on does,
    is not waited for the whole grace: on a busy machine that was 2 s of every stop. The grace is for
    those not yet given the moment their end needs.)"""
    hasten(pids)
    send(pids, signal.SIGTERM)
    send(pids, signal.SIGCONT)
    now = time.monotonic()
    end = now + GRACE
    came = {}  # (pid, start) -> when TERM was seen to have come to it
    killed = set()
    left = pids
    while left and now < end:
        time.sleep(0.05)
        now = time.monotonic()
        left = [p for p in left if alive(*p)]
        for p in left:
            if p not in came and not term_pending(p[0]):
                came[p] = now
        late = [p for p in left if p not in killed and now - came.get(p, now) >= SETTLE]
        send(late, signal.SIGKILL)
        killed.update(late)
    send([p for p in left if p not in killed], signal.SIGKILL)


def _test_looked():
    """A test's seam, read only with the test marker MORVANE_TEST_RUN: with MORVANE_TEST_STOP_LOOKED=FILE,
    after its first look the stop makes FILE and waits until FILE is gone (30 s at most): a known moment
    for a test's process to start another that the look did not see."""
    global _looked
    path = os.environ.get("MORVANE_TEST_STOP_LOOKED") if os.environ.get("MORVANE_TEST_RUN") else None
    if not path or _looked:
        return
    _looked = True
    try:
        open(path, "w").close()
    except OSError:
        return
    end = time.monotonic() + 30
    while os.path.exists(path) and time.monotonic() < end:
        time.sleep(0.01)


_looked = False


def stop(what, mark=None, top=None, leave=()):
    # Ahead of the machine's other work (as root: a stop beside a hundred busy processes would otherwise
    # take a twelfth of a core and half a minute), in a session of its own put ahead (the scheduler shares
    # the processor among sessions before it looks at a process's niceness): that session ends with the
    # stop, so whatever ends the run, the session it was started from (a terminal's) is left as it was.
    # What asked for it, which ends the rest, is put ahead by its niceness alone.
    try:
        os.setsid()
    except OSError:
        pass  # (it leads its process group: it stays in its caller's session, at its niceness alone)
    hasten([(os.getpid(), stat_of(os.getpid())[1])])
    try:
        os.setpriority(os.PRIO_PROCESS, os.getppid(), PRIORITY)
    except OSError:
        pass
    further = []
    for sig in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP, signal.SIGUSR1):
        signal.signal(sig, lambda number, _: further.append(number))
    ended = {}  # pid -> start
    installers = {}  # pid -> start: those seen running a dpkg (held_by_dpkg)
    dpkgs = set()  # the dpkg runs and installers held ((name, pid)), named in the line said (one may
    # have ended before it is said)
    said = False
    while True:
        # Everything but what dpkg's work holds (all of it, once a further signal came), ended.
        held = {}
        for _ in range(10):  # (a process may start another as TERM ends it: it is looked for again)
            stopped = {}
            for _ in range(50):  # (until a look finds none new: none of them starts another meanwhile)
                found = look(mark)
                run = of_run(found, mark, top, leave)
                keep = set() if further else held_by_dpkg(found, run, installers)
                held.update((p.pid, p.start) for p in run if p.pid in keep)
                dpkgs.update((p.comm, p.pid) for p in run if p.pid in keep and p.comm in ("dpkg",) + HOLDERS)
                # (one stopped by an earlier look that has since started a dpkg goes on with it)
                send([(pid, stopped.pop(pid)) for pid in list(stopped) if pid in keep], signal.SIGCONT)
                new = [p for p in run if p.pid not in keep and stopped.get(p.pid) != p.start
                       and ended.get(p.pid) != p.start]
                _test_looked()
                if not new:
                    break
                send([(p.pid, p.start) for p in new], signal.SIGSTOP)
                stopped.update((p.pid, p.start) for p in new)
            if not stopped:
                break
            end_all(list(stopped.items()))
            ended.update(stopped)
        if not held:
            break
        if not said:
            dpkg = ", ".join(str(pid) for name, pid in sorted(dpkgs) if name == "dpkg")
            apt = ", ".join(str(pid) for name, pid in sorted(dpkgs) if name != "dpkg")
            if dpkg:
                print("%s: dpkg (%s) is installing packages: it and its apt-get are left to finish (each dpkg run "
                      "apt-get starts meanwhile too); a further Ctrl+C or TERM stops them at once." % (what, dpkg),
                      flush=True)
            else:  # (an installer between its dpkg runs, holding dpkg's lock)
                print("%s: apt-get (%s) holds dpkg's lock, installing packages: it is left to finish (each dpkg run "
                      "it starts meanwhile too); a further Ctrl+C or TERM stops it at once." % (what, apt), flush=True)
            said = True
        # Looked at again each round: while any of what is held is there (a held apt-get among them,
        # with the next dpkg run it starts), the wait goes on; once none is, a whole look finds any dpkg of
        # the run started meanwhile, held as the first was. Once none is held (or a further signal came),
        # what is left is ended as above.
        while not further:
            time.sleep(0.1)
            if any(alive(pid, start) for pid, start in held.items()):
                continue
            found = look(mark)
            run = of_run(found, mark, top, leave)
            keep = held_by_dpkg(found, run, installers)
            if not keep:
                break
            held = {p.pid: p.start for p in run if p.pid in keep}
    if said and further:
        print("%s: dpkg is stopped in its step, as asked: `dpkg --configure -a` finishes what it left." % what,
              flush=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("action", choices=("list", "stop"))
    parser.add_argument("--mark")
    parser.add_argument("--top", type=int)
    parser.add_argument("--except", dest="leave", type=int, action="append", default=[])
    parser.add_argument("--what", default="the run")
    args = parser.parse_args()
    if args.action == "list":
        for p in of_run(look(args.mark), args.mark, args.top, args.leave):
            print(p.pid, p.start)
    else:
        stop(args.what, args.mark, args.top, args.leave)


if __name__ == "__main__":
    sys.exit(main())
