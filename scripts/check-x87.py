#!/usr/bin/env python3
"""Checks that the render of the i686 programs runs no x87 code.

Usage: check-x87.py [--list] [--render DESCRIPTION] I686_PROGRAM...

The 32-bit build computes in SSE registers (-msse2 -mfpmath=sse), yet the compiler still reaches for
the x87 unit in a few places: an absolute value of a double that lives in memory (fldl, fabs, fstpl),
a double converted to a 64-bit integer (fnstcw, fldcw, fistpll: the control word changed twice), a
64-bit integer converted to a double (fildll). On the render each such round trip through memory
costs time, so none is allowed in any function the render runs. What the 32-bit calling convention
itself needs is allowed: a function returns a float or a double in st(0) (a load just before it
returns), and its caller stores that value (a store-and-pop just after the call).

The render's functions are read from the linked program itself, as it ships, with the cross
toolchain's objdump (no 32-bit support needed): those reached from the entries (where the audio thread
enters the program: each driver's loop or timer, the block callback and the MIDI clock it runs, the
client's callback) by calls and jumps, by the routines whose addresses a function reached takes, and
through the routine tables at fixed addresses that a function reached names (the routines the table's
data holds, and, in writable data, those whose addresses the functions that name it take: its
installers). A program without the entries (the benchmark program) is read from the engine's functions
the client's callback calls.

What the program alone cannot tell is in the render's description (tests/render/x87Render.txt, or
DESCRIPTION), held to the program:
  entry NAME                  each entry of the audio thread
  engine NAME                 each function of the sound core (source/) that the client's callback calls
  stdcall NAME: WHY           a function of the tree with the system's calling convention that
                              scripts/check-stack.py cannot place on the render's stack rule or the
                              program's, and why that is safe (it fails on any other)
  carries NAME: WHY           a function of the render whose i686 loops carry more values through the
                              stack than its x86_64 twin's, and why that is the faster form
                              (scripts/check-stack.py reports it with the reason; NAME without its
                              return type and "(anonymous namespace)::")
  calls NAME: HOW             each function of the render that calls through a pointer, and where
                              its routines come from: "table" (a routine table at a fixed address,
                              which it must name), "passed" (routines its callers pass), "host" and
                              the routines, by name, that a call between the audio layers' objects
                              (a device's, the host's, the client's) reaches (the names followed;
                              none: a call out of the program, to the system or a driver), or
                              the installers, by name, whose taken routines and the routines of the
                              tables they name the engine keeps in its records
  file PATH                   each source file of the tree that the render reaches
A function is named as the source writes it, without its parameters. In a program with the entries
every line must hold: an entry or a routine or installer named that is not in the program, a call
through a pointer not described, a description of a call that is not made, an engine function the
client's callback does not call or one it calls that is not named, a file the render no longer reaches
or one not named: each is a fault. So is every call the render makes to a routine of the C library that
runs x87 arithmetic (in itself or in what it calls: the 32-bit runtime's pow, exp2, log, fmod, fmodf,
fmin, lround, sin and the like), named with its caller and its call sites; the render calls the sound
core's own (engine/renderMath.h) instead. --list prints the functions read.

A fault is one line "program: function (file): address: instruction", or a line that says what does
not hold. Exits 1 on any fault, 2 on wrong usage or an unreadable program or description; with none
it prints one line of what it read.
"""
import bisect
import collections
import os
import re
import shutil
import struct
import subprocess
import sys

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
DESCRIPTION = os.path.join(ROOT, "tests/render/x87Render.txt")
OBJDUMP = "i686-w64-mingw32-objdump"
# The x87 instructions the 32-bit calling convention needs: a float or double return value is loaded
# into st(0) (from memory or as the constant 0 or 1) on the way out, and stored, or dropped, by the
# caller; the compiler may load a return value early and drop it on the other way out. Only these
# moves between st(0) and memory are allowed; any arithmetic, comparison, conversion or control-word
# change on the x87 unit is a fault.
CONVENTION = {"fld", "flds", "fldl", "fldz", "fld1", "fst", "fsts", "fstl", "fstp", "fstps", "fstpl", "fxch"}
# Where the routines of a call through a pointer come from: a word, and the names after it (the routines
# a call between the audio host and its client reaches; the installers, whose word is "installers").
HOWS = ("table", "passed", "host")


def usage():
    print(__doc__.split("\n\n")[1], file=sys.stderr)
    return 2


def unreadable(message):
    print(f"check-x87: {message}", file=sys.stderr)
    sys.exit(2)


def render_option(args):
    """Takes "--render DESCRIPTION" out of args: the description named, the tree's by default, None
    when the option lacks its value."""
    if "--render" not in args:
        return DESCRIPTION
    i = args.index("--render")
    if i + 1 >= len(args):
        return None
    description = args[i + 1]
    del args[i:i + 2]
    return description


def described(path):
    """The render's description: {"entry": [...], "engine": [...], "calls": {name: (how, names)}, "file": set}."""
    out = {"entry": [], "engine": [], "carries": {}, "stdcall": {}, "calls": {}, "file": set()}
    try:
        with open(path) as f:
            lines = f.read().splitlines()
    except OSError as error:
        unreadable(f"{path}: {error.strerror}")
    for number, line in enumerate(lines, 1):
        if not line.strip() or line.startswith("#"):
            continue
        kind, _, rest = line.partition(" ")
        rest = rest.strip()
        if kind == "calls" and ": " in rest:
            name, _, how = rest.rpartition(": ")
            word, _, names = how.strip().partition(" ")
            if word not in HOWS:
                word, names = "installers", how
            elif word in ("table", "passed") and names:
                unreadable(f"{path}:{number}: \"{word}\" names no routines: {line}")
            out["calls"][name] = (word, tuple(n.strip() for n in names.split(",") if n.strip()))
        elif kind in ("carries", "stdcall") and ": " in rest:
            name, _, why = rest.partition(": ")
            out[kind][name.strip()] = why.strip()
        elif kind in ("entry", "engine") and rest:
            out[kind].append(rest)
        elif kind == "file" and rest:
            out["file"].add(rest)
        else:
            unreadable(f"{path}:{number}: not a line of the description: {line}")
    if not out["entry"]:
        unreadable(f"{path}: names no entry")
    return out


def objdump(program, *args):
    try:
        out = subprocess.run([OBJDUMP, *args, program], capture_output=True, text=True, check=False)
    except OSError as error:
        unreadable(f"{OBJDUMP}: {error.strerror}")
    if out.returncode:
        unreadable(f"{program}: {OBJDUMP} {' '.join(args)} failed: {out.stderr.strip()}")
    return out.stdout


def demangled(names):
    tool = shutil.which("i686-w64-mingw32-c++filt") or shutil.which("c++filt")
    if not tool or not names:
        return {n: n for n in names}
    out = subprocess.run([tool, "-_"], input="\n".join(names), capture_output=True, text=True, check=False)
    lines = out.stdout.splitlines()
    return dict(zip(names, lines)) if out.returncode == 0 and len(lines) == len(names) else {n: n for n in names}


def bare(name):
    """A demangled name without its parameters, clone suffixes and const: as the description names it."""
    name = re.sub(r"( \[clone [^\]]*\])+$", "", name)
    name = re.sub(r"\) const$", ")", name)
    if not name.endswith(")"):
        return name
    depth = 0
    for i in range(len(name) - 1, 0, -1):
        depth += {")": 1, "(": -1}.get(name[i], 0)
        if depth == 0:
            return name[:i]
    return name


def is_x87(mnemonic):
    return mnemonic.startswith("f") and not mnemonic.startswith(("fxsave", "fxrstor"))


# objdump shows a ".file" name of 15 to 18 characters (what the symbol's own record holds) cut to its
# first 14; longer names, kept in the string table, come whole.
SHOWN, INLINE = 14, 18


def tree_sources():
    """The tree's C and C++ sources: {basename: [paths from the root]}."""
    tree = collections.defaultdict(list)
    for folder, subfolders, files in os.walk(ROOT):
        subfolders[:] = [d for d in subfolders if not d.startswith((".", "build"))]
        for f in files:
            if f.endswith((".c", ".cpp")):
                tree[f].append(os.path.relpath(os.path.join(folder, f), ROOT))
    return tree


SECTIONS = re.compile(r"^\s*(\d+) (\S+)\s+([0-9a-f]+)\s+([0-9a-f]+)\s+[0-9a-f]+\s+([0-9a-f]+)", re.M)
SYMBOL = re.compile(r"^\[\s*\d+\]\(sec\s+(-?\d+)\)\(fl 0x[0-9a-f]+\)\(ty\s+([0-9a-f]+)\)\(scl\s+(\d+)\)"
                    r" \(nx \d+\) 0x([0-9a-f]+) (.+)$", re.M)
LABEL = re.compile(r"^([0-9a-f]+) <(.+)>:$", re.M)
INSN = re.compile(r"^[ \t]+([0-9a-f]+):[ \t]+(\S+)[ \t]*(.*)$", re.M)
BRANCH = re.compile(r"^([0-9a-f]+) <")
IMMEDIATE = re.compile(r"\$0x([0-9a-f]+)")
ADDRESS = re.compile(r"0x([0-9a-f]{6,8})\b")
SLOT = re.compile(r"\*0x([0-9a-f]+)(\(,%\w+,4\))?$")
DATA = (".data", ".rdata", ".bss")


class Program:
    """A program's functions (their source files and instructions) and its data objects."""

    def __init__(self, path, tree):
        self.path = path
        # Sections by the symbol table's number (objdump -h's index + 1): name, size, address, file offset.
        self.sections = {int(m.group(1)) + 1: (m.group(2), *(int(m.group(i), 16) for i in (3, 4, 5)))
                         for m in SECTIONS.finditer(objdump(path, "-h"))}
        self.data = [s for s in self.sections.values() if s[0] in DATA]
        self.imports = [s for s in self.sections.values() if s[0] == ".idata"]
        self.contents = {}
        with open(path, "rb") as f:
            for name, size, start, offset in self.data:
                if name != ".bss":
                    f.seek(offset)
                    self.contents[start] = f.read(size)
        # Each function's source file (the ".file" entry before it); the symbols of the data sections,
        # which bound its objects.
        shown = {}
        marks = []
        current = None
        # (and, for scripts/check-stack.py, each function's file by its address, the import address table's
        # slots by the routine's name, and the symbols of the data sections and of the C runtime's tables)
        self.shown_at, self.import_slots, self.data_marks = {}, {}, []
        for m in SYMBOL.finditer(objdump(path, "-t")):
            section, kind, storage, value, name = m.groups()
            name = name.strip()
            if storage == "103":
                current = name
                continue
            section = self.sections.get(int(section))
            if not section:
                continue
            if name.startswith("__imp_") and section[0] == ".idata":
                self.import_slots[section[2] + int(value, 16)] = name[len("__imp_"):]
                continue
            if kind == "20" and current is not None:
                shown.setdefault(name, current)
                self.shown_at.setdefault(section[2] + int(value, 16), current)
                continue
            if section[0] in DATA:
                marks.append((section[2] + int(value, 16), name))
            if section[0] in (*DATA, ".CRT", ".tls"):
                self.data_marks.append((section[2] + int(value, 16), name))
        marks.sort()
        self.marks = [a for a, _ in marks]
        self.mark_names = [n for _, n in marks]
        self.file = self.resolved(shown, tree)
        # Each function's text in the disassembly, from its label to the next.
        self.text = objdump(path, "-d", "-j", ".text", "--no-show-raw-insn")
        labels = list(LABEL.finditer(self.text))
        self.body, self.at = {}, {}
        for i, m in enumerate(labels):
            self.body[m.group(2)] = (m.end(), labels[i + 1].start() if i + 1 < len(labels) else len(self.text))
            self.at[int(m.group(1), 16)] = m.group(2)
        self.starts = sorted(self.at)
        # Names as the source writes them (a C name without the underscore that i686 symbols add, a stdcall
        # one without the bytes of its arguments, "@N").
        plain = {n: re.sub(r"@\d+$", "", n) for n in self.body}
        shown = demangled(sorted(set(plain.values())))
        self.names = {n: shown[p][1:] if shown[p] == p and p.startswith("_") else shown[p] for n, p in plain.items()}
        self.parsed, self.tables, self._naming = {}, {}, None

    def resolved(self, shown, tree):
        """Each function's source file as (name, of the tree): the tree's path where the tree has it (a
        name cut short stands for the one file it starts), else the name the symbols give (the
        toolchain's libraries)."""
        whole = {}
        for name in set(shown.values()):
            found = [b for b in tree if b.startswith(name) and len(b) <= INLINE] if len(name) == SHOWN else [name]
            if len(found) > 1:
                unreadable(f"{self.path} names a file {name!r}, which could be any of {', '.join(sorted(found))}")
            paths = tree.get(found[0], []) if found else []
            whole[name] = (paths[0] if len(paths) == 1 else (found or [name])[0], bool(paths))
        return {function: whole[name] for function, name in shown.items()}

    def own(self, function):
        """True for a function of the tree's sources (not of the toolchain's libraries)."""
        return self.file.get(function, ("", False))[1]

    def source(self, function):
        return self.file.get(function, ("?", False))[0]

    def where(self, function):
        return f"{self.names[function]} ({os.path.basename(self.source(function))})"

    def section_of(self, address, sections):
        for section in sections:
            if section[2] <= address < section[2] + section[1]:
                return section
        return None

    def words(self, start, end):
        """The 32-bit words of the program's data in [start, end) (none in .bss)."""
        section = self.section_of(start, self.data)
        if not section or section[2] not in self.contents:
            return ()
        data = self.contents[section[2]]
        first = start - section[2]
        last = min(end - section[2], len(data))
        return struct.unpack_from(f"<{max(0, (last - first) // 4)}I", data, first)

    def object_at(self, address):
        """The named data object that holds an address: (start, end), or None."""
        if not self.section_of(address, self.data):
            return None
        i = bisect.bisect_right(self.marks, address) - 1
        if i < 0 or self.mark_names[i].startswith("."):  # a section's own symbol names no object
            return None
        return self.marks[i], self.marks[i + 1] if i + 1 < len(self.marks) else address + 4

    def function_at(self, address):
        i = bisect.bisect_right(self.starts, address) - 1
        return self.at[self.starts[i]] if i >= 0 else None

    def instructions(self, function):
        start, end = self.body[function]
        return [m.groups() for m in INSN.finditer(self.text, start, end)]

    def parse(self, function):
        """What a function reaches: (the functions it calls or jumps to, by call sites; the functions
        whose addresses it takes; the data objects it names; the addresses of its calls through a
        pointer)."""
        if function in self.parsed:
            return self.parsed[function]
        calls, taken, objects, pointer = collections.Counter(), set(), set(), []
        for address, mnemonic, operands in self.instructions(function):
            if mnemonic == "call" or mnemonic.startswith("j"):
                m = BRANCH.match(operands)
                if m:
                    target = self.function_at(int(m.group(1), 16))
                    if target and target != function:
                        calls[target] += 1
                    continue
                if operands.startswith("*") and not self.fixed(function, mnemonic, operands):
                    pointer.append(address)
            for value in IMMEDIATE.findall(operands):
                target = self.at.get(int(value, 16))
                if target:
                    taken.add(target)
            for value in ADDRESS.findall(operands):
                found = self.object_at(int(value, 16))
                if found:
                    objects.add(found)
        self.parsed[function] = (calls, taken, objects, pointer)
        return self.parsed[function]

    def fixed(self, function, mnemonic, operands):
        """A call through an import slot, or a jump through the function's own switch table."""
        m = SLOT.match(operands)
        if not m:
            return False
        slot = int(m.group(1), 16)
        if self.section_of(slot, self.imports):
            return True
        first = self.words(slot, slot + 4)
        return mnemonic == "jmp" and m.group(2) is not None and bool(first) and self.function_at(first[0]) == function

    def naming(self, start, end):
        """The functions whose instructions name an address in [start, end)."""
        if self._naming is None:  # one pass over the whole text: each address named, by whom
            self._naming = collections.defaultdict(set)
            for name, (first, last) in self.body.items():
                for value in set(ADDRESS.findall(self.text, first, last)):
                    self._naming[int(value, 16)].add(name)
            self._named = sorted(self._naming)
        lo, hi = bisect.bisect_left(self._named, start), bisect.bisect_left(self._named, end)
        return set().union(*(self._naming[a] for a in self._named[lo:hi]))

    def table(self, found):
        """The routines a data object holds: those whose addresses its data holds, and, in writable data,
        those whose addresses the functions that name it take (its installers; nothing is installed into
        read-only data, where the literals after a constant share its bounds)."""
        if found not in self.tables:
            start, end = found
            routines = {self.at[w] for w in self.words(start, min(end, start + 65536)) if w in self.at}
            for function in self.naming(start, end) if self.section_of(start, self.data)[0] != ".rdata" else ():
                routines |= self.parse(function)[1]
            self.tables[found] = routines
        return self.tables[found]


def reached(program, roots, installed):
    """The functions reached from the roots: by calls, taken addresses, the tables they name, and the
    routines of the installers described for their calls through a pointer."""
    seen = set(roots)
    todo = list(roots)
    while todo:
        function = todo.pop()
        calls, taken, objects, _ = program.parse(function)
        routines = set(calls) | taken | installed.get(bare(program.names[function]), set())
        for found in objects:
            routines |= program.table(found)
        for target in routines - seen:
            seen.add(target)
            todo.append(target)
    return seen


def x87_faults(program, function):
    """A function's x87 instructions beyond the calling convention's, and the count of the allowed ones."""
    faults, allowed = [], 0
    for address, mnemonic, operands in program.instructions(function):
        if not is_x87(mnemonic):
            continue
        if mnemonic in CONVENTION:
            allowed += 1
        else:
            faults.append((address, f"{mnemonic} {operands.split('<')[0].strip()}".rstrip()))
    return faults, allowed


def installed_routines(program, named, render, faults, held):
    """The routines the description names for each caller's calls through a pointer: the host's and the
    client's routines themselves, and what each installer takes or names in a routine table; with the
    description held (a program with the entries), a name not in the program is a fault."""
    installed = {}
    for caller, (how, names) in render["calls"].items():
        installed[caller] = set()
        for name in names:
            if held and name not in named:
                kind = "installer" if how == "installers" else "routine"
                faults.append(f"{program.path}: {name}, the {kind} described for {caller}, is not in the program")
            for f in named.get(name, ()):
                if how != "installers":
                    installed[caller].add(f)
                    continue
                _, taken, objects, _ = program.parse(f)
                installed[caller] |= taken.union(*(program.table(o) for o in objects))
    return installed


def pointer_faults(program, own, render):
    """Each call through a pointer that the description does not name or names wrongly; and the names of
    the functions that make one."""
    faults, making = [], set()
    for function in own:
        _, _, objects, pointer = program.parse(function)
        if not pointer:
            continue
        name = bare(program.names[function])
        making.add(name)
        how = render["calls"].get(name)
        if how is None:
            faults.append(f"{program.path}: {program.where(function)}: {pointer[0]}: a call through a pointer that"
                          f" the description does not name (a line \"calls {name}: ...\")")
        elif how[0] == "table" and not any(program.table(o) for o in objects):
            faults.append(f"{program.path}: {program.where(function)}: names no routine table, which its"
                          " description says it calls through")
    return faults, making


def held_faults(program, own, entry, making, render):
    """What the description says of a program with the entries that does not hold."""
    path, said = program.path, "which the description"
    faults = [f"{path}: the render makes no call through a pointer in {name}, {said} names"
              for name in sorted(set(render["calls"]) - making)]
    # The entries' calls into the sound core (source/, outside the entries' own files): the client's.
    client = {program.source(f) for f in entry}
    engine = {bare(program.names[c]) for f in own if program.source(f) in client for c in program.parse(f)[0]
              if program.source(c).startswith("source/") and program.source(c) not in client}
    named = set(render["engine"])
    faults += [f"{path}: the audio callback calls {e}, {said} does not name" for e in sorted(engine - named)]
    faults += [f"{path}: the audio callback does not call {e}, {said} names" for e in sorted(named - engine)]
    files = {program.source(f) for f in own}
    faults += [f"{path}: the render no longer reaches {f}, {said} names" for f in sorted(render["file"] - files)]
    faults += [f"{path}: the render reaches {f}, {said} does not name" for f in sorted(files - render["file"])]
    return faults


def library_faults(program, own):
    """The render's calls to the C library's routines that run x87 arithmetic (in themselves or in what
    they call): one fault for each routine and caller, "program: caller (file): calls the C library's
    routine, x87 code (n calls)"."""
    library = collections.defaultdict(dict)
    for function in own:
        for callee, sites in program.parse(function)[0].items():
            if not program.own(callee):
                library[callee][function] = sites
    faults = []
    for routine in sorted(library, key=lambda r: program.names[r]):
        if any(x87_faults(program, f)[0] for f in reached(program, [routine], {}) if not program.own(f)):
            for caller, n in sorted(library[routine].items(), key=lambda c: program.names[c[0]]):
                faults.append(f"{program.path}: {program.where(caller)}: calls the C library's"
                              f" {bare(program.names[routine])}, x87 code ({n} call{'s' if n > 1 else ''})")
    return faults


def render_functions(program, render):
    """The render's functions in a program, as this check reads them: (the entries found, the functions of
    the tree's sources reached, by name, the faults of the description met on the way); None when the
    program has neither an entry nor an engine function. scripts/check-stack.py reads the same."""
    named = collections.defaultdict(list)
    for function in program.body:
        named[bare(program.names[function])].append(function)
    entry = [f for e in render["entry"] for f in named.get(e, [])]
    roots = entry or [f for e in render["engine"] for f in named.get(e, [])]
    if not roots:
        return None
    faults = [f"{program.path}: {e}, an entry the description names, is not in the program"
              for e in render["entry"] if entry and e not in named]
    functions = reached(program, roots, installed_routines(program, named, render, faults, bool(entry)))
    own = sorted((f for f in functions if program.own(f)), key=lambda f: program.names[f])
    return entry, own, faults


def check(path, tree, render, listing):
    """The faults of one program and its figures: (functions, source files, allowed loads and stores); no
    figures when it has neither an entry nor an engine function."""
    program = Program(path, tree)
    read = render_functions(program, render)
    if read is None:
        return [f"check-x87: {path}: neither the audio thread's entries ({', '.join(render['entry'])}) nor an"
                " engine function the client's callback calls found (no symbol table?)"], None
    entry, own, faults = read
    allowed = 0
    for function in own:
        found, n = x87_faults(program, function)
        allowed += n
        faults += [f"{path}: {program.where(function)}: {address}: {insn}" for address, insn in found]
    faults += library_faults(program, own)
    pointers, making = pointer_faults(program, own, render)
    faults += pointers
    if entry:
        faults += held_faults(program, own, entry, making, render)
    if listing:
        for function in own:
            print(f"  {program.names[function]}")
    files = len({program.source(f) for f in own})
    return faults, (len(own), files, allowed)


def main(argv):
    args = list(argv)
    listing = "--list" in args
    args = [a for a in args if a != "--list"]
    description = render_option(args)
    if description is None or not args or any(p.startswith("-") for p in args):
        return usage()
    render = described(description)
    tree = tree_sources()
    status = 0
    for program in args:
        if not os.path.isfile(program):
            print(f"check-x87: {program}: no such program", file=sys.stderr)
            return 2
        faults, figures = check(program, tree, render, listing)
        for fault in faults:
            print(fault)
        status = 1 if faults else status
        if figures is None:
            continue
        functions, files, allowed = figures
        said = f"{program}: {len(faults)} faults in" if faults else f"{program}: none in"
        print(f"x87 code on the sound path: {said} {functions} functions from {files} source files"
              f" ({allowed} loads and stores of float and double return values, as the calling convention wants)")
    return status


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
