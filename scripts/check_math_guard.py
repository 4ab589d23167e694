#!/usr/bin/python3
"""Holds that source/engine/renderMath.cpp's guard stops a build that would break its exact arithmetic.

    check_math_guard.py BUILD_DIR COMPILER STAMP

Takes the command the build compiles renderMath.cpp with (BUILD_DIR/compile_commands.json, from COMPILER
on: no compiler launcher) and runs it for syntax only: as it is it must pass, and with each option of the
table below added it must fail with the guard's #error. On success it touches STAMP (the build runs it
whenever renderMath.cpp, its header or this script changes); on a failure it names the option and the
compiler's first lines, and exits 1, failing the build.
"""
import json
import os
import shlex
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

SOURCE = "source/engine/renderMath.cpp"
GUARD = "renderMath.cpp needs IEEE double arithmetic as written"
# Each option that changes what the exact sums and products compute (the parts of -ffast-math that
# do, and x87 arithmetic); -fassociative-math takes effect only with signed zeros and traps given up.
OPTIONS = [
    ["-ffast-math"],
    ["-Ofast"],
    ["-ffinite-math-only"],
    ["-fassociative-math", "-fno-signed-zeros", "-fno-trapping-math"],
    ["-freciprocal-math"],
    ["-funsafe-math-optimizations"],
    ["-fno-signed-zeros"],
    ["-mfpmath=387"],
]


def own_command(build_dir, compiler):
    """(folder, arguments): renderMath.cpp's compile command for syntax only."""
    with open(os.path.join(build_dir, "compile_commands.json")) as f:
        entries = json.load(f)
    for e in entries:
        path = os.path.normpath(os.path.join(e["directory"], e["file"]))
        if path.replace(os.sep, "/").endswith(SOURCE):
            break
    else:
        sys.exit(f"check_math_guard.py: no compile command of {SOURCE} in {build_dir}/compile_commands.json")
    args = e.get("arguments") or shlex.split(e["command"])
    name = os.path.basename(compiler)
    starts = [i for i, a in enumerate(args) if a == compiler or os.path.basename(a) == name]
    if not starts:
        sys.exit(f"check_math_guard.py: {compiler} is not in {SOURCE}'s compile command: {args}")
    out, skip = [], False
    for a in args[starts[0]:]:
        if skip:
            skip = False
        elif a in ("-o", "-MT", "-MF", "-MQ"):
            skip = True
        elif a in ("-c", "-MD", "-MMD") or os.path.normpath(os.path.join(e["directory"], a)) == path:
            continue
        else:
            out.append(a)
    return e["directory"], out + ["-fsyntax-only", path]


def run(folder, args):
    p = subprocess.run(args, cwd=folder, capture_output=True, text=True)
    return p.returncode, p.stdout + p.stderr


def main():
    if len(sys.argv) != 4:
        print(__doc__.split("\n\n")[1], file=sys.stderr)
        return 2
    build_dir, compiler, stamp = sys.argv[1:]
    folder, args = own_command(build_dir, compiler)
    # (each option last: an earlier one would give way to the build's own, -O2 after -Ofast)
    tries = [[]] + OPTIONS
    with ThreadPoolExecutor(max_workers=4) as pool:
        results = list(pool.map(lambda o: run(folder, args[:-1] + o + args[-1:]), tries))
    faults = []
    status, text = results[0]
    if status != 0:
        faults.append(f"as the build compiles it, it does not compile for syntax only (status {status}):\n{text}")
    for option, (status, text) in zip(OPTIONS, results[1:]):
        if status == 0 or GUARD not in text:
            first = "".join("\n  " + line for line in text.splitlines()[:4])
            faults.append(f"with {' '.join(option)} it {'compiles' if status == 0 else 'fails without the guard'}{first}")
    if faults:
        for f in faults:
            print(f"check_math_guard.py: {SOURCE} {f}", file=sys.stderr)
        return 1
    with open(stamp, "w") as f:
        f.write("the guard stops " + ", ".join(" ".join(o) for o in OPTIONS) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
