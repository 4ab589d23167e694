#!/usr/bin/env python3
"""Checks that the sound path of the i686 programs runs no x87 code.

Usage: check-x87.py [--list] I686_PROGRAM...

The 32-bit build computes in SSE registers (-msse2 -mfpmath=sse), yet the compiler still reaches for
the x87 unit in a few places: an absolute value of a double that lives in memory (fldl, fabs, fstpl),
a double converted to a 64-bit integer (fnstcw, fldcw, fistpll: the control word changed twice), a
64-bit integer converted to a double (fildll). On the sound path each such round trip through memory
costs the render time, so none is allowed there, in any function the render runs per block or per
sample. What the 32-bit calling convention itself needs is allowed: a function returns a float or a
double in st(0) (a load just before it returns), and its caller stores that value (a store-and-pop
just after the call).

Which functions belong to the sound path is written once, below (SOUND_PATH): the source files whose
functions they are. The program's symbol table says which source file each function came from (its
".file" entries), so the check reads the linked program itself, as it ships, and needs no 32-bit
support: the disassembler is the cross toolchain's objdump.

A fault is one line "program: function (file): address: instruction". Exits 1 on any fault, 2 on
wrong usage or an unreadable program; with none it prints one line of what it read.
"""
import glob
import os
import re
import shutil
import subprocess
import sys

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))

# The sound path: every source file of the sound core's folders (the render's code, and the few
# routines beside it that edits and displays share), and the files of the audio client and the
# recorder that the audio thread runs.
SOUND_PATH = [
    "source/engine",
    "source/oscillators",
    "source/modules",
    "source/audioPath/clientSubBlock.cpp",  # the audio client's 128-frame sub-blocks
    "source/audioPath/recorderTap.cpp",     # the recorder's tap of the first two outputs
]

OBJDUMP = "i686-w64-mingw32-objdump"
# The x87 instructions the 32-bit calling convention needs: a float or double return value is loaded
# into st(0) (from memory or as the constant 0 or 1) on the way out, and stored, or dropped, by the
# caller; the compiler may load a return value early and drop it on the other way out. Only these
# moves between st(0) and memory are allowed; any arithmetic, comparison, conversion or control-word
# change on the x87 unit is a fault.
CONVENTION = {"fld", "flds", "fldl", "fldz", "fld1", "fst", "fsts", "fstl", "fstp", "fstps", "fstpl", "fxch"}


def sound_path_files():
    """The basenames of the sound path's sources; a basename found in two places is a usage error."""
    files = {}
    for entry in SOUND_PATH:
        path = os.path.join(ROOT, entry)
        found = sorted(glob.glob(os.path.join(path, "*.cpp")) + glob.glob(os.path.join(path, "*.c"))) \
            if os.path.isdir(path) else [path]
        if not found or not all(os.path.isfile(f) for f in found):
            sys.exit(f"check-x87: {entry}: no such source")
        for f in found:
            name = os.path.basename(f)
            if name in files and files[name] != entry:
                sys.exit(f"check-x87: {name} stands in {files[name]} and {entry}: a program's symbols"
                         " name a file by its basename alone")
            files[name] = entry
    return files


def objdump(program, *args):
    try:
        out = subprocess.run([OBJDUMP, *args, program], capture_output=True, text=True, check=False)
    except OSError as error:
        raise SystemExit(f"check-x87: {OBJDUMP}: {error.strerror}") from None
    if out.returncode:
        print(f"check-x87: {program}: {OBJDUMP} {' '.join(args)} failed: {out.stderr.strip()}", file=sys.stderr)
        sys.exit(2)
    return out.stdout


SYMBOL = re.compile(r"^\[\s*\d+\]\(sec\s+(-?\d+)\)\(fl 0x[0-9a-f]+\)\(ty\s+([0-9a-f]+)\)\(scl\s+(\d+)\)"
                    r" \(nx \d+\) 0x[0-9a-f]+ (.+)$")


def functions_by_file(program):
    """Each function symbol of the program and the source file (basename) its object was made from."""
    owner = {}
    current = None
    for line in objdump(program, "-t").splitlines():
        m = SYMBOL.match(line)
        if not m:
            continue
        section, kind, storage, name = m.groups()
        if storage == "103":  # a ".file" entry: the symbols after it are that file's
            current = name.strip()
        elif kind == "20" and current is not None:  # a function
            owner.setdefault(name.strip(), current)
    return owner


LABEL = re.compile(r"^[0-9a-f]+ <(.+)>:$")
INSN = re.compile(r"^\s+([0-9a-f]+):\s+(\S+)\s*(.*)$")


def is_x87(mnemonic):
    return mnemonic.startswith("f") and not mnemonic.startswith(("fxsave", "fxrstor"))


def disassembly(program):
    """Each function's instructions, (address, mnemonic, operands), by its symbol."""
    functions = {}
    body = None
    for line in objdump(program, "-d", "-j", ".text", "--no-show-raw-insn").splitlines():
        m = LABEL.match(line)
        if m:
            body = functions.setdefault(m.group(1), [])
            continue
        m = INSN.match(line)
        if m and body is not None:
            body.append((m.group(1), m.group(2), m.group(3).split("<")[0].strip()))
    return functions


def demangled(names):
    tool = shutil.which("i686-w64-mingw32-c++filt") or shutil.which("c++filt")
    if not tool or not names:
        return {n: n for n in names}
    out = subprocess.run([tool, "-_"], input="\n".join(names), capture_output=True, text=True, check=False)
    lines = out.stdout.splitlines()
    return dict(zip(names, lines)) if out.returncode == 0 and len(lines) == len(names) else {n: n for n in names}


# objdump shows a ".file" name of 15 to 18 characters (what the symbol's own record holds) cut to its
# first 14; longer names, kept in the string table, come whole.
SHOWN, INLINE = 14, 18


def resolved(owner, sources):
    """Each function's file as the tree names it: a name cut short stands for the one file it starts."""
    tree = set()
    for folder, subfolders, files in os.walk(ROOT):
        subfolders[:] = [d for d in subfolders if not d.startswith((".", "build"))]
        tree.update(f for f in files if f.endswith((".c", ".cpp")))
    names = {}
    for shown in set(owner.values()):
        whole = [b for b in tree if b.startswith(shown) and len(b) <= INLINE] if len(shown) == SHOWN else [shown]
        if len(whole) > 1 and any(b in sources for b in whole):
            sys.exit(f"check-x87: the program names a file {shown!r}, which could be any of {', '.join(sorted(whole))}")
        names[shown] = whole[0] if whole else shown
    return {function: names[shown] for function, shown in owner.items()}


def check(program, sources, listing):
    owner = resolved(functions_by_file(program), sources)
    functions = disassembly(program)
    read = [name for name in functions if owner.get(name) in sources]
    names = demangled(read)
    faults = []
    allowed = 0
    for name in read:
        body = functions[name]
        for address, mnemonic, operands in body:
            if not is_x87(mnemonic):
                continue
            if mnemonic in CONVENTION:
                allowed += 1
                continue
            faults.append(f"{program}: {names[name]} ({owner[name]}): {address}: {mnemonic} {operands}".rstrip())
    if listing:
        for name in sorted(names.values()):
            print(f"  {name}")
    files = len({owner[name] for name in read})
    return faults, len(read), files, allowed


def main(argv):
    listing = "--list" in argv
    programs = [a for a in argv if a != "--list"]
    if not programs or any(p.startswith("-") for p in programs):
        print(__doc__.split("\n\n")[1], file=sys.stderr)
        return 2
    sources = sound_path_files()
    status = 0
    for program in programs:
        if not os.path.isfile(program):
            print(f"check-x87: {program}: no such program", file=sys.stderr)
            return 2
        faults, functions, files, allowed = check(program, set(sources), listing)
        if functions == 0:
            print(f"check-x87: {program}: no function of the sound path found (no symbol table?)")
            status = 1
            continue
        for fault in faults:
            print(fault)
        if faults:
            status = 1
            fns = len({f.split(": ")[1] for f in faults})
            print(f"x87 code on the sound path: {program}: {len(faults)} x87 instructions in {fns} of its"
                  f" {functions} sound-path functions ({files} source files)")
        else:
            print(f"x87 code on the sound path: {program}: none in {functions} functions from {files} source files"
                  f" ({allowed} loads and stores of float and double return values, as the calling convention"
                  " wants)")
    return status


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
