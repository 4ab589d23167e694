#!/usr/bin/env python3
"""The instructions the i686 render executes against the x86_64 render's, counted from the Windows
programs themselves under QEMU's user-mode emulator, on every machine (one that runs 32-bit programs
too): the same method wherever it runs.

Usage: render-count.py [--jobs N] [--cases CASE:LANES,...] [--counter PROGRAM] [WIN32_FOLDER WIN64_FOLDER]
       (default build/win32 and build/win64, every case; the counter built natively, by default
       build/bench/tests/emulatorLogCount)

Each build's renderCount.exe (tests/perf/renderCount.cpp: the budget's rig, cases and sub-blocks, a call
of renderCountMark before each block and after the last) runs under QEMU with its log of the blocks it
translates and executes (-d in_asm,exec,nochain); emulatorLogCount (tests/perf/count) sums the
instructions executed between two marks, per block. The i686 program runs as the emulated step's do
(scripts/emulate-i686.sh: 32-bit Wine, its every i386 process under qemu-i386, in namespaces of their
own), the x86_64 one in the same namespaces under the same QEMU's qemu-x86_64. Only the program's own
code is logged and counted: the C and C++ libraries linked into it (libmingwex, libstdc++: the sine and
power the waves are made with, which the render never calls) and the DLLs (Wine's) are left out (a call
or jump into a DLL, memset or memcpy, counts as its one instruction), and so is the set-up's code that
costs the log most (the sound core's objects whose source file the render never reaches, by the
render's description, and the rig's sample making), which the counted blocks do not run. Each case renders its rig's notes'
block and three more, then counts two blocks, whose mean counts: from the fifth block on, a case's blocks
count within a tenth of a percent of each other (the granular grains' within 4 %, the worst case's 1 %,
the same blocks in both builds); the panners glide on to the 188th block.

A line per case: each build's instructions per block, their ratio and the verdict against the goal
(the i686 count at most 1.10 times the x86_64 one); the typical voice's per-voice increment is
(count at 16 voices - count at 1) / 15. Exits 1 when a ratio misses the goal or a count fails, 0 with a
NOT RUN line where the emulation cannot run here (its reason; scripts/emulate-i686.sh --check).

What the count cannot show: it counts instructions, not time. A stall (a load waiting on a store
through the stack, a dependency chain, a cache miss), a misaligned load, an instruction that takes many
cycles (the x87 moves a float or double return value costs the i686 build: one each, as any other) or
two that the processor runs at once: each counts one. The timed budget (scripts/perf.sh) shows them,
where the machine runs 32-bit programs.
"""
import json
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
sys.path.insert(0, os.path.join(ROOT, "scripts"))
from runsup.timeFactor import time_factor  # noqa: E402

GOAL = 1.10
SETTLE = 3  # blocks rendered after the notes' block before the count (the first four differ from the
# rest: the notes' block and the next two, then the block where the restart ramp ends)
BLOCKS = 2  # blocks counted; their mean counts
CASES = ["typical/1 avx", "typical/16 avx", "typical/1 sse2", "typical/16 sse2"] + \
    ["mode/%d avx" % m for m in range(7)] + ["worst avx"]
MODE_NAMES = ["Single BL x8", "Double BL x8", "FM x8", "Ringmod x8", "Sample stereo", "Granular stereo 8",
              "Fractalize BL 7"]
# The libraries whose code is left out of the count (the link map names each piece's archive).
LEFT_OUT = re.compile(r"/lib(mingwex|stdc\+\+)\.a\(")
# The sound core's library, whose objects' own code (not the inline functions they hold) is left out
# where the render reaches no function of their source file (the render's description names each file
# it reaches, held to the program by scripts/check-x87.py): the set-up's, such as the factory waves.
CORE = re.compile(r"^source/libmorvane_core\.a\(([^)]+)\.obj\)$")
DESCRIPTION = os.path.join(ROOT, "tests/render/x87Render.txt")
# The rig's own set-up that costs the log most: the ten seconds of sample it makes for "Sample" and
# "Granular" (BudgetRig::installSample, out of line), by its piece's name.
SET_UP = ".text$_ZN9BudgetRig13installSample"


def render_files():
    """The names (without folders) of the source files the render reaches, from its description."""
    with open(DESCRIPTION) as f:
        return {os.path.basename(line.split()[1]) for line in f if line.startswith("file ")}
# A run's bound against a hang, in seconds on a quiet machine (times the time factor): the heaviest
# case took 40 s here.
RUN_LIMIT = 300
TOOLS = {"win32": ("i686-w64-mingw32-", "_renderCountMark"), "win64": ("x86_64-w64-mingw32-", "renderCountMark")}


def text_ranges(build):
    """The address ranges of renderCount.exe's code that the count logs, as QEMU's -dfilter takes them:
    its code section but the pieces of the left-out libraries (from the link map)."""
    prefix = TOOLS[build["kind"]][0]
    exe = build["exe"]
    head = subprocess.run([prefix + "objdump", "-h", exe], capture_output=True, text=True, check=True).stdout
    m = re.search(r"^\s*\d+ \.text\s+([0-9a-f]+)\s+([0-9a-f]+)", head, re.M)
    with open(os.path.join(os.path.dirname(exe), "renderCount.map")) as f:
        return logged_ranges(int(m.group(2), 16), int(m.group(2), 16) + int(m.group(1), 16), f.read(),
                             render_files())


def logged_ranges(start, end, link_map, render):
    """The code section [start, end) less the pieces the link map (ld's -Map) places from a left-out
    library, and the sound core's objects' own code (.text, .text.startup, .text.unlikely; not an inline
    function's .text$ piece) where RENDER, the names of the render's source files, has not their
    source, as -dfilter's ranges ("0xA..0xB", inclusive, by commas). A piece's line gives its section,
    address, size and input file, or its section alone when the name is long, the rest on the next
    line; a piece at address 0 was discarded."""
    out, section = [], None
    for line in link_map.splitlines():
        alone = re.match(r"^ (\.text\S*)\s*$", line)
        if alone:
            section = alone.group(1)
            continue
        m = re.match(r"^ (\.text\S*)?\s+0x([0-9a-f]+)\s+0x([0-9a-f]+) (\S.*)$", line) if (
            section or line.startswith(" .text")) else None
        name = (m.group(1) or section) if m else None
        section = None
        if not m or not int(m.group(2), 16) or not int(m.group(3), 16):
            continue
        core = CORE.match(m.group(4))
        if LEFT_OUT.search(m.group(4)) or name.startswith(SET_UP) or (
                core and not name.startswith(".text$") and core.group(1) not in render):
            out.append((int(m.group(2), 16), int(m.group(2), 16) + int(m.group(3), 16)))
    ranges, at = [], start
    for a, b in sorted(out):
        if a > at:
            ranges.append((at, a))
        at = max(at, b)
    if at < end:
        ranges.append((at, end))
    return ",".join("0x%x..0x%x" % (a, b - 1) for a, b in ranges)


def mark_address(build):
    prefix, name = TOOLS[build["kind"]]
    nm = subprocess.run([prefix + "nm", build["exe"]], capture_output=True, text=True, check=True).stdout
    for line in nm.splitlines():
        f = line.split()
        if len(f) == 3 and f[2] == name:
            return f[0]
    raise RuntimeError("%s: no %s in its symbols" % (build["exe"], name))


# ------------------------------------------------------------------------------- in the namespaces
def run_one(run, limit):
    """One case of one build counted: its per-block counts and the program's line in run["out"]."""
    fifo = run["out"] + ".log"
    os.mkfifo(fifo)
    # (read and written: the log is opened by each of the i386 processes Wine's start goes through,
    # each after the last has closed it, so the reader's own end keeps it open to the end)
    log = os.open(fifo, os.O_RDWR)
    with open(run["out"] + ".counts", "w") as counts, open(run["out"] + ".err", "w") as err:
        counter = subprocess.Popen([run["counter"], run["mark"]], stdin=log, stdout=counts, stderr=err)
    os.close(log)
    env = dict(os.environ, WINEDEBUG="-all")
    args = [run["exe"], run["case"], run["lanes"], str(BLOCKS), str(SETTLE)]
    if run["kind"] == "win64":
        env["WINELOADERNOEXEC"] = "1"  # (Wine's preloader would run natively, out of the emulator)
        command = [run["qemu64"], "-d", "in_asm,exec,nochain", "-dfilter", run["ranges"], "-D", fifo,
                   "/usr/lib/wine/wine64"] + args
    else:
        env.update(QEMU_LOG="in_asm,exec,nochain", QEMU_DFILTER=run["ranges"], QEMU_LOG_FILENAME=fifo)
        command = ["wine"] + args
    with open(run["out"] + ".program", "w") as program:
        try:
            status = subprocess.run(command, env=env, stdin=subprocess.DEVNULL, stdout=program,
                                    stderr=subprocess.STDOUT, timeout=limit).returncode
        except subprocess.TimeoutExpired:
            status = "a hang: no end in %d s" % limit
    with open(fifo, "w") as f:
        f.write("#end\n")
    counter.wait()
    os.unlink(fifo)
    with open(run["out"] + ".status", "w") as f:
        f.write("%s %d\n" % (status, counter.returncode))


def inside(plan_path):
    with open(plan_path) as f:
        plan = json.load(f)
    os.environ.update(WINEPREFIX=plan["prefix"], WINEARCH="win64", WINEDLLOVERRIDES="mscoree,mshtml=")
    subprocess.run(["wineserver", "-p"], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
    runs = list(plan["runs"])
    lock = threading.Lock()

    def worker():
        while True:
            with lock:
                if not runs:
                    return
                run = runs.pop(0)
            run_one(run, plan["limit"])

    threads = [threading.Thread(target=worker) for _ in range(plan["jobs"])]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    subprocess.run(["wineserver", "-k"], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)


# ------------------------------------------------------------------------------------------ outside
def result(out):
    """(mean instructions per block, None) or (None, why)."""
    try:
        status, counter = open(out + ".status").read().split(" ", 1) if os.path.exists(out + ".status") else ("?", "?")
    except ValueError:
        status, counter = "?", "?"
    said = open(out + ".program", errors="replace").read().replace("\r", "").strip() if os.path.exists(
        out + ".program") else ""
    if status != "0":
        return None, "the program ended with %s: %s" % (status, said.splitlines()[-1] if said else "no output")
    try:
        counts = [int(x) for x in open(out + ".counts").read().split()]
    except (OSError, ValueError):
        counts = []
    if counter.strip() != "0" or len(counts) != BLOCKS:
        err = open(out + ".err", errors="replace").read().strip() if os.path.exists(out + ".err") else ""
        return None, "no count (%s)" % (err or "%d blocks counted of %d" % (len(counts), BLOCKS))
    return statistics.mean(counts), None


def verdict_line(what, i686, x86_64, held=True):
    """The line of a case and whether it meets the goal; a case not held to it (held false) says its ratio
    alone."""
    r = i686 / x86_64
    ok = r <= GOAL or not held  # (exact counts: held to the goal itself, not to its rounding)
    line = "  %s: i686 %s, x86_64 %s instructions a block: %.3f times" % (
        what, format(round(i686), ","), format(round(x86_64), ","), r)
    if held:
        line += " (goal at most %.2f): %s" % (GOAL, "met" if ok else "MISSED")
    return line, ok


def main(argv):
    if argv[:1] == ["--inside"]:
        inside(argv[1])
        return 0
    jobs, cases, folders = 4, CASES, []
    counter = os.path.join(ROOT, "build/bench/tests/emulatorLogCount")
    i = 0
    while i < len(argv):
        if argv[i] == "--jobs":
            jobs, i = int(argv[i + 1]), i + 2
        elif argv[i] == "--cases":
            cases, i = [c.replace(":", " ") for c in argv[i + 1].split(",")], i + 2
        elif argv[i] == "--counter":
            counter, i = argv[i + 1], i + 2
        elif argv[i] in ("-h", "--help"):
            print(__doc__)
            return 0
        else:
            folders.append(argv[i])
            i += 1
    win32, win64 = (folders + ["build/win32", "build/win64"][len(folders):])[:2]
    builds = [{"kind": "win32", "exe": os.path.join(win32, "tests/renderCount.exe")},
              {"kind": "win64", "exe": os.path.join(win64, "tests/renderCount.exe")}]
    for b in builds:
        if not os.path.isfile(b["exe"]):
            print("render-count: %s is not built" % b["exe"])
            return 1
    if not os.access(counter, os.X_OK):
        print("render-count: %s is not built" % counter)
        return 1
    emulate = os.path.join(ROOT, "scripts/emulate-i686.sh")
    check = subprocess.run([emulate, "--check"], capture_output=True, text=True)
    if check.returncode == 3:
        print("== instructions, i686 against x86_64: NOT RUN, %s" % check.stdout.strip())
        return 0
    setup = subprocess.run([emulate, "--setup-only"], capture_output=True, text=True)
    if setup.returncode == 3:
        print("== instructions, i686 against x86_64: NOT RUN, %s" % setup.stdout.strip())
        return 0
    if setup.returncode != 0:
        print("render-count: the emulation's set-up failed: %s" % (setup.stdout + setup.stderr).strip()[-400:])
        return 1
    state = os.environ.get("EMULATE_I686_DIR", os.path.join(ROOT, "build/emulate-i686"))
    prefix = next((p for p in (os.path.join(state, "wineprefix"), os.path.join(win32, "wineprefix"))
                   if os.path.exists(os.path.join(p, ".morvane-ready"))), None)
    if prefix is None:
        print("render-count: no Wine folder with its 32-bit half (the emulated step's, %s/wineprefix, or the"
              " i686 build's, %s/wineprefix)" % (state, win32))
        return 1
    for b in builds:
        b["exe"] = os.path.abspath(b["exe"])
        b["mark"], b["ranges"] = mark_address(b), text_ranges(b)
    work = tempfile.mkdtemp(prefix="count-", dir=os.path.join(ROOT, "build"))
    # The folder's owners (the i686 build's tests, the emulated step) may be using it beside the count:
    # the count's Wine server (in the emulation's namespaces, with a /tmp of its own) works in a copy.
    shown = "a copy of %s/wineprefix" % os.path.basename(os.path.dirname(prefix))
    copy = os.path.join(work, "wineprefix")
    subprocess.run(["cp", "-a", prefix, copy], check=True)
    prefix = copy
    factor = time_factor()
    runs = []
    for c in cases:
        case, lanes = c.split()
        for b in builds:
            runs.append(dict(b, case=case, lanes=lanes, counter=os.path.abspath(counter),
                             qemu64=os.path.join(state, "qemu/usr/bin/qemu-x86_64"),
                             out=os.path.join(work, "%s-%s-%s" % (b["kind"], case.replace("/", ""), lanes))))
    # the heaviest first, so the last to end is a short one
    runs.sort(key=lambda r: r["case"].startswith("typical"))
    plan = os.path.join(work, "plan.json")
    with open(plan, "w") as f:
        json.dump({"runs": runs, "jobs": jobs, "prefix": os.path.abspath(prefix), "limit": RUN_LIMIT * factor}, f)
    t0 = time.time()
    subprocess.run([emulate, sys.executable, os.path.abspath(__file__), "--inside", plan], cwd=ROOT)
    seconds = time.time() - t0
    shutil.rmtree(copy, ignore_errors=True)
    print("== instructions per block, i686 against x86_64, under QEMU (%s, %d cases, %d at a time, %.0f s; time"
          " factor %d)" % (shown, len(cases), jobs, seconds, factor))
    counts, status = {}, 0
    for r in runs:
        counts[(r["kind"], r["case"], r["lanes"])] = result(r["out"])
    lines = []
    for c in cases:
        case, lanes = c.split()
        i686, why32 = counts[("win32", case, lanes)]
        x64, why64 = counts[("win64", case, lanes)]
        if case.startswith("typical"):
            what = "typical voice, %s voice%s (%s lanes)" % (case[8:], "" if case[8:] == "1" else "s", lanes)
        elif case.startswith("mode"):
            what = "mode %s (%s)" % (case[5:], MODE_NAMES[int(case[5:])])
        else:
            what = "worst case"
        if why32 or why64:
            lines.append("  %s: FAILED, %s" % (what, "; ".join(w for w in (why32 and "i686: " + why32,
                                                                             why64 and "x86_64: " + why64) if w)))
            status = 1
            continue
        line, ok = verdict_line(what, i686, x64, case != "typical/1")  # (one voice: the increment's base)
        lines.append(line)
        status |= 0 if ok else 1
        if case == "typical/16":
            one32 = counts.get(("win32", "typical/1", lanes), (None, ""))
            one64 = counts.get(("win64", "typical/1", lanes), (None, ""))
            if one32[0] and one64[0]:
                line, ok = verdict_line("typical voice, each voice more (%s lanes)" % lanes,
                                        (i686 - one32[0]) / 15, (x64 - one64[0]) / 15)
                lines.append(line)
                status |= 0 if ok else 1
    print("\n".join(lines))
    if status:
        print("render-count: FAILED (its runs' output in %s)" % work)
    else:
        shutil.rmtree(work, ignore_errors=True)
    return status


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
