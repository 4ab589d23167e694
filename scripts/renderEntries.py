"""The render's entries in an i686 program: its functions compiled on the rule that the stack is 16-byte
aligned at every call (the render's sources, MORVANE_RENDER_SOURCES in the top-level CMakeLists.txt) that
code compiled on the 32-bit convention's own rule (the rest of the program, the toolchain's libraries) or
the system may enter. That code is promised only 4 bytes where the system calls in and realigns only where
it needs the alignment itself, so it may call on with a stack 4 mod 16: scripts/check-stack.py holds each
entry to realign its stack on entry (GP_RENDER_ENTRY, gp/src/Common/GPRenderEntry.h), or to reach, through
the render's own direct calls and jumps, no instruction that needs a 16-byte aligned operand (wherever the
operand points: a vector on the stack read through a register stepped over it is one) and no call through
a pointer (not followed).

The rule each function was compiled on: the build's compile commands (compile_commands.json of the build
folder that holds the program) give each source file's ("-mincoming-stack-boundary=4" is the render's), and
the program's symbol table places each function in the source file of the object the linker took it from
(its ".file" record): an inline function or a template that files of both rules compile lies where the
program's copy came from. The toolchain's libraries keep the convention's rule.

A function of the render is entered from outside it where:
- a function outside the render calls it or jumps to it;
- a function outside the render takes its address (an immediate of its code), or names a data object
  that holds it (directly, or through a data object that holds the first one's address: a table of
  records, an object's virtual table); the program's header names it (its entry point, an export, a TLS
  callback), or the C runtime's lists of static constructors and destructors hold it;
- the render takes its address (an immediate, or a data object only the render names) and it is none of
  the routines of the render's own calls through a pointer that the render's description gives
  (tests/render/x87Render.txt, "calls": the routine tables they name, the routines their callers pass,
  the installers' routines): a routine the render hands anywhere else (to the system, the C runtime or
  code outside the render) is an entry;
- it has the system's calling convention (a C name with "@N").
A function of the tree with the system's calling convention that cannot be placed (its source file in no
compile command, or in two of different rules) fails, unless the description says why ("stdcall NAME:
WHY"); so does any other file of the tree that cannot be placed.
"""
import bisect
import collections
import importlib.util
import json
import os
import re
import shlex
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
_spec = importlib.util.spec_from_file_location("check_stack", os.path.join(HERE, "check-stack.py"))
stack = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(stack)
x87 = stack.x87

# The render's rule, as its compile commands give it (cmake/Morvane.cmake, morvane_render_rule).
RULE = "-mincoming-stack-boundary=4"
COMMANDS = "compile_commands.json"
# The sections that hold the program's data, records and tables (the C runtime's tables in .CRT and .tls).
DATA = (".data", ".rdata", ".CRT", ".tls")
# The C runtime's lists of static constructors and destructors, which the linker puts in the text: each
# begins with -1 and ends with 0.
LISTS = {"___CTOR_LIST__": "the C runtime's list of static constructors",
         "___DTOR_LIST__": "the C runtime's list of static destructors"}
STDCALL = re.compile(r"@\d+$")
# The instructions that fault on a memory operand that is not 16-byte aligned: the aligned and
# non-temporal moves (the compiler's aligned moves the assembler writes as the unaligned ones, with
# -Wa,-muse-unaligned-vector-move, but not the non-temporal stores), fxsave and fxrstor, and the packed
# SSE instructions without VEX with a 16-byte memory operand (but the unaligned loads and stores and
# those that read 4 or 8 bytes). Wherever the operand points: a vector on the stack read through a
# register stepped over it is one.
ALIGNED = re.compile(r"^v?(movaps|movapd|movdqa(32|64)?|movnt\w+)$|^fxsave|^fxrstor")
UNALIGNED = re.compile(r"^(movups|movupd|movdqu|lddqu|movlp[sd]|movhp[sd]|movq|movd|movs[sd]|movss|cvtps2pd"
                       r"|cvtdq2pd|cvtpi2p[sd]|pmov[sz]x\w+|insertps|pinsr\w|pextr\w|extractps|movddup|movsh\w+"
                       r"|maskmov\w+|movnti)$")


def needs_alignment(mnemonic, operands):
    """Whether an instruction needs its memory operand 16-byte aligned (with one)."""
    ops = stack.operands_of(operands.split("<")[0])
    if not any(stack.memory_of(o) for o in ops):
        return False
    if ALIGNED.match(mnemonic):
        return True
    if mnemonic.startswith(("v", "f")) or UNALIGNED.match(mnemonic) or not any(o.startswith("%xmm") for o in ops):
        return False
    return stack.width_of(mnemonic, ops) == 16


class Pe:
    """What a program's header says of where the system calls in: the entry point, the exports, the TLS
    callbacks; and the bytes at an address."""

    def __init__(self, path):
        with open(path, "rb") as f:
            self.image = f.read()
        at = struct.unpack_from("<I", self.image, 0x3C)[0]
        if self.image[at:at + 4] != b"PE\0\0":
            raise ValueError("not a PE program")
        sections, optional_size = struct.unpack_from("<H12xH", self.image, at + 6)
        optional = at + 24
        wide = struct.unpack_from("<H", self.image, optional)[0] == 0x20B
        self.base = struct.unpack_from("<Q" if wide else "<I", self.image, optional + (24 if wide else 28))[0]
        self.entry = self.base + struct.unpack_from("<I", self.image, optional + 16)[0]
        directories = optional + (112 if wide else 96)
        count = struct.unpack_from("<I", self.image, directories - 4)[0]
        self.directory = [struct.unpack_from("<II", self.image, directories + 8 * k) for k in range(count)]
        self.sections = []
        for k in range(sections):
            name, size, rva, raw_size, raw = struct.unpack_from("<8sIIII", self.image,
                                                                 optional + optional_size + 40 * k)
            self.sections.append((name.rstrip(b"\0").decode(errors="replace"), rva, max(size, raw_size), raw,
                                  raw_size))
        self.word = 8 if wide else 4

    def read(self, address, size):
        """The program's bytes at an address (b"" where the file holds none: .bss, or past a section)."""
        rva = address - self.base
        for _, start, size_in_memory, raw, raw_size in self.sections:
            if start <= rva < start + size_in_memory:
                first = rva - start
                return self.image[raw + first:raw + min(raw_size, first + size)] if first < raw_size else b""
        return b""

    def words(self, address, count):
        data = self.read(address, count * self.word)
        n = len(data) // self.word
        return struct.unpack_from(f"<{n}{'Q' if self.word == 8 else 'I'}", data) if n else ()

    def exports(self):
        rva, size = self.directory[0] if self.directory else (0, 0)
        if not size:
            return []
        count, functions = struct.unpack_from("<I4xI", self.read(self.base + rva + 20, 12))
        return [self.base + r for r in struct.unpack_from(f"<{count}I", self.read(self.base + functions, 4 * count))
                if r and not rva <= r < rva + size]   # (an export into the export table is a forward)

    def tls_callbacks(self):
        rva, size = self.directory[9] if len(self.directory) > 9 else (0, 0)
        if not size:
            return []
        table = self.words(self.base + rva, 4)
        found = []
        if len(table) == 4 and table[3]:
            for k in range(256):
                word = self.words(table[3] + k * self.word, 1)
                if not word or not word[0]:
                    break
                found.append(word[0])
        return found



def compile_rules(program):
    """The rule each source file of the build that made a program was compiled on: ({file name: {"render",
    "outside"}}, the compile commands' path), from the compile commands of the build folder that holds the
    program (the nearest folder at or above the program's with compile commands or a CMake cache); (None,
    the path looked for) where it has none."""
    folder = os.path.dirname(os.path.abspath(program))
    while not any(os.path.isfile(os.path.join(folder, f)) for f in (COMMANDS, "CMakeCache.txt")):
        if os.path.dirname(folder) == folder:
            return None, None
        folder = os.path.dirname(folder)
    path = os.path.join(folder, COMMANDS)
    if not os.path.isfile(path):
        return None, path
    with open(path) as f:
        commands = json.load(f)
    rules = collections.defaultdict(set)
    for command in commands:
        words = command.get("arguments") or shlex.split(command.get("command", ""))
        rules[os.path.basename(command["file"])].add("render" if RULE in words else "outside")
    return rules, path


def placed(shown, rules):
    """A source file's rule by the name the program's symbols give it ("render" or "outside"), or None where
    no compile command compiles a file of that name, or two of different rules do (a name cut to 14
    characters stands for every file it starts)."""
    if shown in rules:
        found = rules[shown]
    elif len(shown) == x87.SHOWN:
        found = set().union(*(r for name, r in rules.items() if name.startswith(shown) and len(name) <= x87.INLINE))
    else:
        found = set()
    return next(iter(found)) if len(found) == 1 else None


def realigns(lines):
    """Whether a function realigns its stack to 16 bytes or more on entry, before its first call, jump,
    branch or return."""
    for _, mnemonic, operands in lines:
        ops = stack.operands_of(operands)
        if mnemonic.startswith("and") and len(ops) == 2 and ops[0].startswith("$") and \
                stack.FAMILY.get(ops[1][1:]) == "sp":
            return stack.immediate(ops[0], 32) <= -16
        if mnemonic.startswith(("call", "j", "ret", "loop")) or mnemonic in ("ud2", "hlt", "int3"):
            return False
    return False


class Reading:
    """The render's entries in an i686 program (a scripts/check-x87.py Program), as the module's docstring
    says: each function's rule, and for each function of the render, how code outside it may enter it."""

    def __init__(self, program, rules, render):
        self.program, self.render = program, render
        self.pe = Pe(program.path)
        self.address = {label: a for a, label in program.at.items()}
        self.rule, self.unplaced = {}, collections.defaultdict(list)
        for a, label in program.at.items():
            shown = program.shown_at.get(a)
            rule = placed(shown, rules) if shown is not None else "outside"
            if rule is None:
                if program.own(label):
                    self.unplaced[program.source(label)].append(label)
                rule = "outside"
            self.rule[label] = rule
        self.inside = {label for label, rule in self.rule.items() if rule == "render"}
        self.ways = collections.defaultdict(list)   # a render function -> [(how, ...), ...]
        self.taken = collections.defaultdict(list)  # a render function -> [(taker, address)]
        self.callers = collections.defaultdict(set)
        self._marks = sorted(program.data_marks)
        self._mark_at = [a for a, _ in self._marks]
        self._holders = None
        self._needs = {}

    # -- data

    def sections(self):
        return [s for s in self.program.sections.values() if s[0] in DATA]

    def object_at(self, address):
        """The data object that holds an address: (its symbol's address, the next symbol's), or None."""
        if not any(s[2] <= address < s[2] + s[1] for s in self.sections()):
            return None
        i = bisect.bisect_right(self._mark_at, address) - 1
        if i < 0:
            return None
        end = self._mark_at[i + 1] if i + 1 < len(self._mark_at) else address + 4
        return self._mark_at[i], max(end, address + 4)

    def symbol(self, found):
        """A data object's name as the source writes it (a COMDAT section's, ".rdata$NAME", by its NAME)."""
        lo, hi = bisect.bisect_left(self._mark_at, found[0]), bisect.bisect_right(self._mark_at, found[0])
        names = sorted((n for _, n in self._marks[lo:hi]), key=lambda n: n.startswith("."))
        name = names[0] if names else ""
        if not name:
            return hex(found[0])
        name = "_" + name.split("$", 1)[1] if "$" in name else name
        shown = x87.demangled([name])[name]
        return shown[1:] if shown == name and name.startswith("_") else shown

    def words(self):
        """Every aligned word of the program's data: (its address, its value)."""
        for name, size, start, _ in self.sections():
            data = self.pe.read(start, size)
            for k, value in enumerate(struct.unpack_from(f"<{len(data) // 4}I", data)):
                yield start + 4 * k, value

    def holders(self, found):
        """The data objects that hold an address within a data object."""
        if self._holders is None:
            self._holders = sorted((value, at) for at, value in self.words() if self.object_at(value))
            self._values = [v for v, _ in self._holders]
        lo, hi = bisect.bisect_left(self._values, found[0]), bisect.bisect_left(self._values, found[1])
        return {h for h in (self.object_at(at) for _, at in self._holders[lo:hi]) if h and h != found}

    def namers(self, found):
        """The functions that name a data object, or an object that holds its address (and so on)."""
        names, seen, todo = set(), {found}, [found]
        while todo:
            o = todo.pop()
            names |= self.program.naming(*o)
            for h in self.holders(o) - seen:
                seen.add(h)
                todo.append(h)
        return names

    # -- the reading

    def read(self):
        program = self.program
        for label in program.body:
            outside = label not in self.inside
            for address, mnemonic, operands in program.instructions(label):
                if mnemonic == "call" or mnemonic.startswith("j"):
                    m = x87.BRANCH.match(operands)
                    if m:
                        callee = program.at.get(int(m.group(1), 16))
                        if callee and callee != label:
                            self.callers[callee].add(label)
                            if outside and callee in self.inside:
                                self.ways[callee].append(("call", label, int(address, 16), mnemonic == "call"))
                        continue
                if "$0x" not in operands or mnemonic.startswith(("cmp", "test")):
                    continue
                for value in x87.IMMEDIATE.findall(operands):
                    callee = program.at.get(int(value, 16))
                    if callee in self.inside:
                        self.taken[callee].append((label, int(address, 16)))
        described = self.described()
        for callee, takers in self.taken.items():
            for taker, address in takers:
                if taker not in self.inside:
                    self.ways[callee].append(("taken", taker, address))
                elif callee not in described:
                    self.ways[callee].append(("own", taker, address))
        held = collections.defaultdict(set)
        for at, value in self.words():
            callee = program.at.get(value)
            if callee in self.inside:
                found = self.object_at(at)
                if found:
                    held[found].add(callee)
        for found, callees in held.items():
            namers = self.namers(found)
            strangers = sorted(namers - self.inside)
            for callee in sorted(callees):
                if strangers:
                    self.ways[callee].append(("held", found, strangers[0]))
                elif not namers:
                    self.ways[callee].append(("unnamed", found))
                elif callee not in described:
                    self.ways[callee].append(("held own", found, sorted(namers)[0]))
        for what, addresses in (("the program's entry point", [self.pe.entry]), ("exported", self.pe.exports()),
                                ("a TLS callback", self.pe.tls_callbacks())):
            for a in addresses:
                if program.at.get(a) in self.inside:
                    self.ways[program.at[a]].append(("header", what))
        for label, what in LISTS.items():
            start = self.address.get(label)
            for value in (self.pe.words(start + 4, 4096) if start else ()):
                if not value:
                    break
                if program.at.get(value) in self.inside:
                    self.ways[program.at[value]].append(("header", what))
        for label in self.inside:
            if STDCALL.search(label):
                self.ways[label].append(("stdcall",))
        return self

    def described(self):
        """The routines of the render's calls through a pointer, as the description gives them: those of the
        routine tables each caller names, those the callers of a function that calls routines passed to it
        take, and the installers' (and the host's named routines)."""
        program, render = self.program, self.render
        named = collections.defaultdict(list)
        for label in program.body:
            named[x87.bare(program.names[label])].append(label)
        installed = x87.installed_routines(program, named, render, [], False)
        routines = set().union(*installed.values())
        for caller, (how, _) in render["calls"].items():
            for f in named.get(caller, ()):
                if how == "table":
                    for found in program.parse(f)[2]:
                        routines |= program.table(found)
                elif how == "passed":   # (self.callers is read with the calls, before this)
                    for g in self.callers.get(f, ()):
                        routines |= program.parse(g)[1]
        return routines

    # -- what an entry relies on

    def needs(self, label):
        """What a function of the render relies on of the 16-byte rule in itself: its first instruction that
        needs an aligned operand, or its first call through a pointer (not followed: into code that may rely
        on it), as (address, text); or None."""
        if label not in self._needs:
            found = None
            for address, mnemonic, operands in self.program.instructions(label):
                pointer = (mnemonic.startswith("call") or mnemonic.startswith("j")) and operands.startswith("*") \
                    and not self.program.fixed(label, mnemonic, operands)
                if pointer or needs_alignment(mnemonic, operands):
                    found = (int(address, 16), f"{mnemonic} {operands.split('<')[0].strip()}".strip())
                    break
            self._needs[label] = found
        return self._needs[label]

    def relies(self, entry):
        """What an entry of the render reaches, through the render's own direct calls and jumps, that relies
        on the 16-byte rule: (the instruction, the chain of functions to it), or None. Code outside the
        render that it calls keeps the convention's rule (and what that calls in the render is another way
        in)."""
        parent = {entry: None}
        todo = collections.deque([entry])
        while todo:
            f = todo.popleft()
            found = self.needs(f)
            if found:
                chain = []
                while f is not None:
                    chain.append(f)
                    f = parent[f]
                return found, chain[::-1]
            for g in sorted(self.program.parse(f)[0]):   # (its calls and jumps to other functions)
                if g in self.inside and g not in parent:
                    parent[g] = f
                    todo.append(g)
        return None

    # -- what it says

    def where(self, label):
        return self.program.where(label)

    def said(self, way):
        """How code outside the render enters a function, said."""
        kind = way[0]
        if kind == "call":
            _, caller, address, call = way
            return f"{self.where(caller)}, outside the render, {'calls' if call else 'jumps to'} it at {address:x}"
        if kind == "taken":
            _, taker, address = way
            return f"{self.where(taker)}, outside the render, takes its address at {address:x}"
        if kind == "own":
            _, taker, address = way
            return (f"{self.where(taker)} takes its address at {address:x}, and it is none of the routines of the"
                    " render's calls through a pointer that the description gives")
        if kind == "held":
            _, found, namer = way
            return f"{self.symbol(found)} holds its address, and {self.where(namer)}, outside the render, names it"
        if kind == "unnamed":
            return f"{self.symbol(way[1])} holds its address, and no function of the program names it"
        if kind == "held own":
            _, found, namer = way
            return (f"{self.symbol(found)}, which {self.where(namer)} names, holds its address, and it is none of"
                    " the routines of the render's calls through a pointer that the description gives")
        if kind == "header":
            return way[1]
        return "it has the system's calling convention"


def check(program, render):
    """The render's entries of an i686 program (a scripts/check-x87.py Program) held to realign on entry:
    (the faults, the summary's figures, a line per entry). Unreadable (ValueError, with why) without the
    build's compile commands."""
    rules, commands = compile_rules(program.path)
    if rules is None:
        raise ValueError(f"{program.path}: no {COMMANDS} in its build folder"
                         f"{f' ({os.path.dirname(commands)})' if commands else ' (none found above it)'}: the"
                         " build's compile commands say the rule each source was compiled on")
    reading = Reading(program, rules, render).read()
    path = program.path
    faults, lines = [], []
    realigning = plain = 0
    for label in sorted(reading.ways, key=lambda f: (program.names[f], f)):
        ways = reading.ways[label]
        more = f" (and {len(ways) - 1} more)" if len(ways) > 1 else ""
        if realigns(program.instructions(label)):
            realigning += 1
            lines.append(f"{reading.where(label)}: realigns its stack on entry; {reading.said(ways[0])}{more}")
            continue
        found = reading.relies(label)
        if found is None:
            plain += 1
            lines.append(f"{reading.where(label)}: relies on nothing of the 16-byte rule; {reading.said(ways[0])}{more}")
            continue
        (address, text), chain = found
        where = f" in {reading.where(chain[-1])}" if chain[-1] != label else ""
        through = f", through {', '.join(x87.bare(program.names[g]) for g in chain[1:-1])}" if len(chain) > 2 else ""
        what = ("a call through a pointer, not followed" if text.startswith(("call", "j"))
                else "an instruction that needs its operand 16-byte aligned")
        for way in ways:
            faults.append(f"{path}: {reading.where(label)}: compiled on the render's 16-byte stack rule, and entered"
                          f" from outside it without realigning its stack: {reading.said(way)}; and it reaches"
                          f" {address:x}: {text}{where}{through} ({what})")
    # What cannot be placed: a function of the tree with the system's calling convention (unless the
    # description says why), and each other file of the tree.
    reasons = render.get("stdcall", {})
    excused = set()
    for source, labels in sorted(reading.unplaced.items()):
        calls = [f for f in labels if STDCALL.search(f)]
        for f in calls:
            name = x87.bare(program.names[f])
            if name in reasons:
                excused.add(name)
                lines.append(f"{reading.where(f)}: has the system's calling convention and cannot be placed: {reasons[name]}")
            else:
                faults.append(f"{path}: {reading.where(f)}: has the system's calling convention, and its source file"
                              f" cannot be placed on either rule (no compile command of {commands} compiles it, or two"
                              " of different rules do)")
        if len(calls) < len(labels):
            faults.append(f"{path}: {source}: cannot be placed on either rule (no compile command of {commands}"
                          f" compiles it, or two of different rules do): {len(labels) - len(calls)} functions")
    faults += [f"{path}: {name}: the description says why it cannot be placed, and it can (or it is gone)"
               for name in sorted(set(reasons) - excused)]
    files = {program.source(f) for f in reading.inside}
    figures = (len(reading.inside), len(files), len(reading.rule) - len(reading.inside), len(reading.ways),
               realigning, plain, commands)
    return faults, figures, lines


def said(figures, failed):
    """The summary's words."""
    render, files, outside, entries, realigning, plain, commands = figures
    return (f"{render} functions compiled on the render's 16-byte stack rule, from {files} source files"
            f" ({commands}), {outside} on the 32-bit convention's own; {entries} entered from outside the render:"
            f" {realigning} realign their stack on entry, {plain} rely on nothing of the rule, {failed} fail")
