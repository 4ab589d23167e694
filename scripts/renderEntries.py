"""The functions the system calls in an i686 program, found from the program alone, and what each needs of
the stack it is given: scripts/check-stack.py holds them to the 32-bit build's stack rule.

The system calls in where the program hands it a function (an entry):
- the program's entry point, its exports and its TLS callbacks, which its header names;
- a function whose address reaches an imported routine (as SetTimer's routine, qsort's comparison,
  _beginthreadex's start, _onexit's handler) or a call through a pointer to a callee that pops its
  arguments (a driver's or a COM object's method: a C function called through a pointer is the
  program's own), as an argument or in memory the call is given: a record on the stack (a window class),
  a record or table in the program's data (the C runtime's initialiser tables, given to _initterm) or a
  record in an object of the calling function's own class (`this` and an offset: the driver's callback
  record).
An address is followed through one function's registers (the vector registers too, where lanes are put
together), its stack slots, its loads from the program's data (a word, or a table of routines alone at
an index) and its stores into its own object (by class and offset) or the program's data; and from
function to function through the parameters of the program's own functions, each read once for where
each parameter goes (the C runtime's atexit hands its routine on to _onexit).
"""
import bisect
import collections
import importlib.util
import os
import re
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
_spec = importlib.util.spec_from_file_location("check_stack", os.path.join(HERE, "check-stack.py"))
stack = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(stack)
x87 = stack.x87

# The sections the program's records and tables live in (the C runtime's tables in .CRT and .tls).
DATA = (".data", ".rdata", ".bss", ".CRT", ".tls")
# How far a record handed on by its address reaches (bytes from that address).
RECORD = 256
# The C runtime's routines that take a routine, and how many arguments each takes (the others take none
# to follow; an imported routine with the system's calling convention says its count, "@N").
ROUTINE_TAKERS = {"qsort": 4, "bsearch": 5, "_lfind": 5, "_lsearch": 5, "qsort_s": 5, "bsearch_s": 6,
                  "signal": 2, "atexit": 1, "_onexit": 1, "__dllonexit": 3, "_beginthread": 3,
                  "_beginthreadex": 6, "set_terminate": 1, "set_unexpected": 1, "_set_new_handler": 1,
                  "_set_invalid_parameter_handler": 1, "_set_purecall_handler": 1, "__setusermatherr": 1,
                  "_initterm": 2, "_initterm_e": 2, "_set_security_error_handler": 1,
                  "_register_onexit_function": 2, "_crt_atexit": 1, "_crt_at_quick_exit": 1, "at_quick_exit": 1,
                  "_set_thread_local_invalid_parameter_handler": 1,
                  "_register_thread_local_exe_atexit_callback": 1}
WIDEST = 8   # a value that may be more addresses than this is only the functions and parameters it holds
VECTOR = re.compile(r"^%[xy]mm(\d+)$")
MMX = re.compile(r"^%mm(\d)$")
ABSOLUTE = re.compile(r"^\*?(?:%\w+:)?(0x[0-9a-f]+)$")
# Moves of a whole register or memory value; the vector instructions that put lanes of two registers
# together (the result holds what both held); those that copy one register's lanes around.
MOVES = re.compile(r"^(mov|movl|movd|movq|movdqa|movdqu|movaps|movups|movapd|movupd|movntdq|movntps|lddqu)$")
COMBINES = re.compile(r"^(punpck\w+|unpck\w+|shufp[sd]|movlhps|movhlps|pinsr\w|insertps|movs[sd]|blend\w+|por"
                      r"|orp[sd]|palignr|movlp[sd]|movhp[sd])$")
COPIES = re.compile(r"^(pshuf[dhlw]\w*|movddup|movs[hl]dup)$")
ZEROES = re.compile(r"^(pxor|xorps|xorpd|psub\w|pcmpgt\w)$")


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


def owner(name):
    """The class (or namespace) a function's name puts it in: what is before its last "::", outside
    template arguments and parameters ("" for none)."""
    bare = x87.bare(name)
    depth, cut = 0, -1
    for i, c in enumerate(bare):
        depth += {"<": 1, ">": -1, "(": 1, ")": -1}.get(c, 0)
        if depth == 0 and bare.startswith("::", i):
            cut = i
    return bare[:cut] if cut > 0 else ""


class Program:
    """An i686 program's functions by address, its imports, data and what its header says."""

    def __init__(self, program, tree):
        self.program = program   # (a scripts/check-x87.py Program)
        self.pe = Pe(program.path)
        text = program.text
        labels = list(x87.LABEL.finditer(text))
        self.spans = {}   # address -> (label, start in the text, end)
        for i, m in enumerate(labels):
            self.spans[int(m.group(1), 16)] = (m.group(2), m.end(), labels[i + 1].start() if i + 1 < len(labels)
                                               else len(text))
        self.starts = sorted(self.spans)
        self.files = program.resolved({a: n for a, n in program.shown_at.items() if a in self.spans}, tree)
        self.data = [s for s in program.sections.values() if s[0] in DATA]
        self.marks = sorted(program.data_marks)
        self.mark_at = [a for a, _ in self.marks]
        self.imports = program.import_slots
        self._lines, self._thunks, self._pops, self._tables = {}, {}, {}, {}

    # -- functions

    def name(self, address):
        label = self.spans[address][0]
        return self.program.names.get(label, label)

    def source(self, address):
        return self.files.get(address, ("?", False))[0]

    def own(self, address):
        return self.files.get(address, ("", False))[1]

    def where(self, address):
        return f"{self.name(address)} ({os.path.basename(self.source(address))})"

    def function_at(self, address):
        """The start of the function that holds an address (None outside the text)."""
        i = bisect.bisect_right(self.starts, address) - 1
        return self.starts[i] if i >= 0 else None

    def lines(self, address):
        if address not in self._lines:
            _, start, end = self.spans[address]
            self._lines[address] = [m.groups() for m in x87.INSN.finditer(self.program.text, start, end)]
        return self._lines[address]

    def thunk(self, address):
        """The imported routine a function only jumps to (its import thunk), or None."""
        if address not in self._thunks:
            lines = [line for line in self.lines(address) if not line[1].startswith("nop") and line[1] != "xchg"]
            found = None
            if len(lines) == 1 and lines[0][1] == "jmp":
                m = ABSOLUTE.match(lines[0][2].split()[0]) if lines[0][2] else None
                found = self.imports.get(int(m.group(1), 16)) if m else None
            self._thunks[address] = found
        return self._thunks[address]

    def pops(self, address):
        """The bytes of arguments a function of the program pops as it returns."""
        if address not in self._pops:
            returns = [o for _, m, o in self.lines(address) if m.startswith("ret")]
            self._pops[address] = max((int(o.strip()[1:], 16) for o in returns if o.strip().startswith("$")),
                                      default=0)
        return self._pops[address]

    # -- data

    def in_data(self, address):
        return self.section(address) is not None

    def section(self, address):
        """The data section that holds an address (its name), or None."""
        return next((s[0] for s in self.data if s[2] <= address < s[2] + s[1]), None)

    def object_at(self, address):
        """The data object (its symbol's address to the next symbol's) that holds an address, or None."""
        if not self.in_data(address):
            return None
        i = bisect.bisect_right(self.mark_at, address) - 1
        if i < 0 or self.marks[i][1].startswith("."):   # (a section's own symbol names no object)
            return None
        end = self.mark_at[i + 1] if i + 1 < len(self.mark_at) else address + 4
        return self.mark_at[i], max(end, address + 4)

    def held(self, address, indexed):
        """The function a load from the program's data may read, as values: the word at the address; from
        a table at an index, any of the functions from there on up to the first word that is not one (a
        table of routines alone)."""
        if not indexed:
            word = self.pe.words(address, 1)
            return frozenset({("f", word[0])}) if word and word[0] in self.spans else EMPTY
        if address not in self._tables:
            run = []
            for w in self.pe.words(address, 1024):
                if w not in self.spans:
                    break
                run.append(("f", w))
            self._tables[address] = frozenset(run)
        return self._tables[address]

    def vtable(self, found):
        """Whether a data object is a class's table of virtual functions (which only its objects point to)."""
        i = bisect.bisect_left(self.mark_at, found[0])
        return i < len(self.marks) and self.mark_at[i] == found[0] and "_ZTV" in self.marks[i][1]

    def functions_in(self, found):
        """The functions whose addresses a data object's words hold."""
        start, end = found
        return [w for w in self.pe.words(start, max(0, min(end - start, 65536)) // 4) if w in self.spans]


# ---- Where the addresses go in one function

EMPTY = frozenset()
# What a value may be (each a tuple): ("f", address) a function of the program; ("d", address) an address
# in its data; ("s", space, offset) an address in the stack (as scripts/check-stack.py counts spaces:
# 0 the stack the function is given, one more at each realignment); ("t", offset) the function's own
# object (its `this`) and an offset; ("p", k) what parameter k held (its stack argument k, or the register
# "a", "c" or "d"); ("r", first, last) the data between two addresses handed to one routine; ("i", name)
# an imported routine's address.
HELD = ("f", "p")          # what a store into memory is followed for
HANDED = ("f", "d", "t", "p")


def family(operand):
    """The register an operand names, by family ("a" to "sp", "x0" to "x7", "m0" to "m7"), or None."""
    if not operand.startswith("%"):
        return None
    m = VECTOR.match(operand)
    if m:
        return "x" + m.group(1)
    m = MMX.match(operand)
    if m:
        return "m" + m.group(1)
    return stack.FAMILY.get(operand[1:])


def merged(a, b):
    """Two states met at a block's start: each register's and slot's values joined (what either path
    leaves there); a value that may be too many addresses keeps only its functions and parameters."""
    if a is None:
        return dict(b)
    out = dict(a)
    for key, values in b.items():
        joined = out.get(key, EMPTY) | values
        if len(joined) > WIDEST and key != "fresh":
            joined = frozenset(v for v in joined if v[0] in HANDED)
        out[key] = joined
    return out


def single(values):
    return next(iter(values)) if values and len(values) == 1 else None


def address(values):
    """The one address among values (a stack address, the object's, the data's), or None."""
    return single([v for v in values if v[0] in ("s", "t", "d")]) if values else None


class Flow:
    """Where the function's values go: a list of (value, sink), each sink ("escape", how, function) (an
    imported routine's argument, how ("import", name), or a call through a pointer's, ("pointer",)),
    ("call", function, k) (the program's own function's parameter k), ("field", class, offset) (a store
    into the function's own object), ("global", address) (a store into the program's data) or ("lost",)
    (a store through an address not followed)."""

    def __init__(self, program, address):
        self.program, self.address = program, address
        name = program.name(address)
        self.cls = owner(name)
        self.function = stack.Function(name, program.lines(address), 32, whole=True)
        self.inside = {insn.address for insn in self.function.insns}
        # A call through a pointer to a callee that pops its arguments (stdcall, thiscall): the caller
        # takes them back ("sub $N,%esp") before it next uses the stack pointer.
        insns = self.function.insns
        for k, insn in enumerate(insns):
            if insn.kind == "call" and insn.target is None:
                for after in insns[k + 1:k + 8]:
                    if after.mnemonic == "sub" and after.operands[1:] == ["%esp"] and after.operands[0][:1] == "$":
                        insn.pops = int(after.operands[0][1:], 16)
                        break
                    if after.kind != "plain" or "esp" in " ".join(after.operands) or \
                            after.mnemonic.startswith(("push", "pop", "leave", "enter")):
                        break
        self.params, self.spaces = 0, 0   # (the stack parameters it reads or writes)
        self.sinks = []

    def read(self):
        fn = self.function
        if not fn.insns:
            return self.sinks
        cfg, pred, order = fn.graph()
        succ = cfg["succ"]
        start = {"sp": frozenset({("s", 0, 0)}), "a": frozenset({("p", "a")}), "d": frozenset({("p", "d")}),
                 "c": frozenset({("p", "c")} | ({("t", 0)} if self.cls else set()))}
        for k in range(16):
            start[(0, 4 + 4 * k)] = frozenset({("p", k)})
        starts = {0: start}
        work, queued = collections.deque([0]), {0}
        limit = 30 * len(fn.blocks_) + 100
        while work and limit:
            limit -= 1
            b = work.popleft()
            queued.discard(b)
            state = dict(starts[b])
            s, e = fn.blocks_[b]
            for insn in fn.insns[s:e]:
                self.step(insn, state, None)
            for t in succ[b]:
                joined = merged(starts.get(t), state)
                if joined != starts.get(t):
                    starts[t] = joined
                    if t not in queued:
                        work.append(t)
                        queued.add(t)
        for b, (s, e) in enumerate(fn.blocks_):   # (the sinks, from the settled states; a block no jump
            state = dict(starts.get(b, {}))       # reaches, as a landing pad, with none known)
            for insn in fn.insns[s:e]:
                self.step(insn, state, self.sinks)
        return self.sinks

    # -- values

    def constant(self, value):
        if value in self.program.spans:
            return frozenset({("f", value)})
        if self.program.in_data(value):
            return frozenset({("d", value)})
        return EMPTY

    def locate(self, operand, state):
        """Where a memory operand points: ("stack", space, offset), ("field", offset), ("data", address),
        ("other",); None for a register or an immediate."""
        if operand.startswith(("$", "%")):
            return None
        m = ABSOLUTE.match(operand)
        if m:
            return ("data", int(m.group(1), 16))
        mem = stack.memory_of(operand)
        if mem is None:
            return ("other",)
        base, index, disp = mem
        if base is None:   # (an element of a table at an index)
            return ("table", disp) if self.program.in_data(disp) else ("other",)
        value = address(state.get(base))
        if value is None or index is not None and value[0] != "d":
            return ("other",)
        if value[0] == "s":
            return ("stack", value[1], value[2] + disp)
        if value[0] == "t":
            return ("field", value[1] + disp)
        if value[0] == "d":
            return ("data" if index is None else "table", value[1] + disp)
        return ("other",)

    def value(self, operand, state, width):
        """What an operand holds (the lanes of the stack slots it covers)."""
        if operand.startswith("$"):
            return self.constant(int(operand[1:], 16))
        fam = family(operand)
        if fam:
            return state.get(fam, EMPTY)
        where = self.locate(operand, state)
        if where and where[0] == "stack":
            _, space, offset = where
            if space == 0 and offset >= 4:
                self.params = max(self.params, (offset + width) // 4)
            values = EMPTY
            for k in range(max(1, width // 4)):
                values |= state.get((space, offset + 4 * k), EMPTY)
            return values
        if where and where[0] == "data" and where[1] in self.program.imports:   # (an imported routine's address)
            return frozenset({("i", self.program.imports[where[1]])})
        if where and where[0] in ("data", "table"):   # (a routine read from the program's data)
            return self.program.held(where[1], where[0] == "table")
        return EMPTY

    def store(self, where, values, width, state, sinks):
        if where is None:
            return
        if where[0] == "stack":
            _, space, offset = where
            if space == 0 and offset >= 4:
                self.params = max(self.params, (offset + width) // 4)
            for key in [k for k in state if isinstance(k, tuple) and k[0] == space and
                        k[1] < offset + max(width, 1) and offset < k[1] + 4]:
                del state[key]
            lanes = {(space, offset + 4 * k) for k in range(max(1, width // 4))}
            state["fresh"] = state.get("fresh", EMPTY) | lanes
            if values and width >= 4:
                for lane in lanes:
                    state[lane] = values
            return
        held = [v for v in values if v[0] in HELD]
        if sinks is None or not held:
            return
        sink = (("field", self.cls, where[1]) if where[0] == "field" else ("global", where[1])
                if where[0] in ("data", "table") else ("lost",))
        sinks.extend((v, sink) for v in held)

    def put(self, fam, values, state):
        if values:
            state[fam] = values
        else:
            state.pop(fam, None)

    def adjusted(self, values, amount):
        value = address(values)
        if value is None:
            return EMPTY
        if value[0] == "s":
            return frozenset({("s", value[1], value[2] + amount)})
        return frozenset({(value[0], value[1] + amount)})

    # -- calls

    def callee(self, insn, state):
        """("import", name), ("function", address) or ("pointer",)."""
        if insn.target is not None:
            if insn.target in self.program.spans:
                name = self.program.thunk(insn.target)
                return ("import", name) if name else ("function", insn.target)
            return ("pointer",)
        m = ABSOLUTE.match(insn.operands[0]) if insn.operands else None
        if m and int(m.group(1), 16) in self.program.imports:
            return ("import", self.program.imports[int(m.group(1), 16)])
        held = single(state.get(family(insn.operands[0][1:]))) if insn.operands else None
        if held and held[0] == "i":   # (an imported routine's address, read into a register first)
            return ("import", held[1])
        return ("pointer",)

    def call(self, insn, state, sinks, tail):
        """A call, or a jump to another function (which hands on the function's own arguments). Its
        stack arguments: as many as an imported routine takes; through a pointer, as many as the callee
        pops (the system's routines and a COM object's or driver's methods pop their arguments, and the
        caller takes them back after the call; a call to a C function through a pointer is the program's
        own, as std::function's); for the program's own function, the slots from the stack pointer up that
        the function wrote since its last call (the compiler writes each argument before each call: a
        callee may change its own), or, jumped to, the function's own parameters."""
        callee = self.callee(insn, state)
        sp = single(state.get("sp"))
        sp = sp if sp and sp[0] == "s" else None
        stdcall = re.search(r"@(\d+)$", callee[1]) if callee[0] == "import" else None
        if sinks is not None:
            handed = []   # (parameter, values)
            if sp:
                _, space, offset = sp
                first = offset + (4 if tail else 0)
                fresh = state.get("fresh", EMPTY)
                if callee[0] == "import":
                    count = int(stdcall.group(1)) // 4 if stdcall else ROUTINE_TAKERS.get(shown(callee[1]), 0)
                elif callee[0] == "pointer":
                    count = insn.pops // 4 if not tail else 0
                elif tail:
                    count = max(0, self.params - (first - 4) // 4) if space == 0 else 0
                else:
                    count = 0
                    while (space, first + 4 * count) in fresh:
                        count += 1
                for k in range(count):
                    values = state.get((space, first + 4 * k))
                    if values:
                        handed.append((k, values))
            if callee[0] == "function":
                handed += [(fam, state[fam]) for fam in ("a", "c", "d") if state.get(fam)]
            for k, values in handed:
                sink = ("call", callee[1], k) if callee[0] == "function" else ("escape", callee, self.address)
                sinks.extend((v, sink) for v in self.handed(values, state))
            # Two addresses in the program's data handed to one imported routine: the table between them
            # too (as _initterm's first and last).
            bounds = sorted(v[1] for _, values in handed for v in values if v[0] == "d" and len(values) == 1)
            if callee[0] == "import" and len(bounds) == 2 and 0 < bounds[1] - bounds[0] <= 4 * RECORD and \
                    self.program.section(bounds[0]) == self.program.section(bounds[1]):
                sinks.append((("r", bounds[0], bounds[1]), ("escape", callee, self.address)))
        for fam in [k for k in state if isinstance(k, str) and (k in ("a", "c", "d", "fresh") or k[0] in "xm")]:
            del state[fam]
        pops = (int(stdcall.group(1)) if stdcall else self.program.pops(callee[1]) if callee[0] == "function"
                else insn.pops)
        if sp and pops and not tail:
            state["sp"] = frozenset({("s", sp[1], sp[2] + pops)})

    def handed(self, values, state):
        """What a call is handed with values: each, and what lies in the stack where one points (a record
        there, to RECORD bytes on, within its locals)."""
        out = {v for v in values if v[0] in HANDED}
        for v in values:
            if v[0] == "s":   # (a record among the locals ends below the return address)
                end = v[2] + RECORD if v[1] or v[2] >= 0 else min(0, v[2] + RECORD)
                for key, held in state.items():
                    if isinstance(key, tuple) and key[0] == v[1] and v[2] <= key[1] < end:
                        out |= {h for h in held if h[0] in HANDED}
        return out

    # -- one instruction

    def step(self, insn, state, sinks):
        m, ops, kind = insn.mnemonic, insn.operands, insn.kind
        if kind in ("call", "jmp"):
            if kind == "jmp" and (insn.target in self.inside or insn.target is None and ops and
                                  stack.SWITCH.match(ops[0])):
                return
            self.call(insn, state, sinks, kind == "jmp")
            return
        if kind != "plain":
            return
        sp = single(state.get("sp"))
        dest = ops[-1] if ops else ""
        dest_fam = family(dest)
        width = insn.width() if insn.mems or any(ABSOLUTE.match(o) for o in ops if not o.startswith("$")) else 4
        width = width if width != stack.UNKNOWN_WIDTH else 4
        if m.startswith("push"):
            values = self.value(ops[0], state, 4) if ops else EMPTY
            if sp and sp[0] == "s":
                state["sp"] = frozenset({("s", sp[1], sp[2] - 4)})
                self.store(("stack", sp[1], sp[2] - 4), values, 4, state, sinks)
            else:
                state.pop("sp", None)
            return
        if m.startswith("pop"):
            values = EMPTY
            if sp and sp[0] == "s":
                values = self.value(f"0x0(%esp)", state, 4)
                state["sp"] = frozenset({("s", sp[1], sp[2] + 4)})
            else:
                state.pop("sp", None)
            if dest_fam:
                self.put(dest_fam, values, state)
            else:
                self.store(self.locate(dest, state), values, 4, state, sinks)
            return
        if m in ("leave", "leavel"):
            bp = single(state.get("bp"))
            if bp and bp[0] == "s":
                state["sp"] = frozenset({("s", bp[1], bp[2])})
                self.put("bp", self.value("0x0(%esp)", state, 4), state)
                state["sp"] = frozenset({("s", bp[1], bp[2] + 4)})
            else:
                state.pop("sp", None)
                state.pop("bp", None)
            return
        if m.startswith("enter"):
            state.pop("sp", None)
            state.pop("bp", None)
            return
        if stack.STRING.match(m):
            for fam in ("si", "di", "c", "a"):
                state.pop(fam, None)
            return
        for fam in stack.IMPLICIT.get(m, ()):
            state.pop(fam, None)
        if len(ops) == 2 and m.startswith("lea") and dest_fam:
            mem = stack.memory_of(ops[0])
            values = EMPTY
            if ABSOLUTE.match(ops[0]):
                values = self.constant(int(ABSOLUTE.match(ops[0]).group(1), 16))
            elif mem and mem[1] is None and mem[0] is not None:
                values = self.adjusted(state.get(mem[0], EMPTY), mem[2])
            elif mem and mem[0] is None and mem[1] is None:
                values = self.constant(mem[2])
            self.put(dest_fam, values, state)
            return
        if len(ops) == 2 and (MOVES.match(m) or m.startswith("cmov")):
            values = self.value(ops[0], state, width)
            if dest_fam:
                self.put(dest_fam, values | (state.get(dest_fam, EMPTY) if m.startswith("cmov") else EMPTY), state)
            else:
                self.store(self.locate(dest, state), values, width, state, sinks)
            return
        if len(ops) == 2 and dest_fam and m in ("add", "sub", "addl", "subl") and ops[0].startswith("$"):
            amount = stack.immediate(ops[0], 32) * (1 if m.startswith("add") else -1)
            self.put(dest_fam, self.adjusted(state.get(dest_fam, EMPTY), amount), state)
            return
        if len(ops) == 2 and dest_fam == "sp" and m.startswith("and") and ops[0].startswith("$"):
            self.spaces += 1
            state["sp"] = frozenset({("s", self.spaces, 0)})
            return
        if len(ops) >= 2 and dest_fam and (COMBINES.match(m) or COPIES.match(m)):
            values = self.value(ops[0], state, width)
            if COMBINES.match(m):
                values = values | state.get(dest_fam, EMPTY)
            self.put(dest_fam, values, state)
            return
        if len(ops) == 2 and dest_fam and ZEROES.match(m) and ops[0] == ops[1]:
            state.pop(dest_fam, None)
            return
        if m.startswith("xchg") and len(ops) == 2:
            a, b = family(ops[0]), family(ops[1])
            if a and b:
                va, vb = state.get(a, EMPTY), state.get(b, EMPTY)
                self.put(a, vb, state)
                self.put(b, va, state)
            else:
                for o in ops:
                    if family(o):
                        state.pop(family(o), None)
                    else:
                        self.store(self.locate(o, state), EMPTY, width, state, sinks)
            return
        # Anything else: the register it writes holds none of the values followed; memory it writes, none.
        if dest_fam and not (m.startswith(("cmp", "test", "bt")) or stack.READS.match(m) and
                             not m.startswith(("mul", "imul", "div", "idiv"))):
            state.pop(dest_fam, None)
        elif dest and not dest_fam and (stack.STORES.match(m) or stack.CHANGES.match(m)):
            self.store(self.locate(dest, state), EMPTY, width, state, sinks)
        if len(ops) <= 1 and m.startswith(("mul", "imul", "div", "idiv")) or m.startswith("cmpxchg"):
            state.pop("a", None)
            state.pop("d", None)


# ---- The entries of a program

NAMED = re.compile(r"(?<![$\w])0x([0-9a-f]{6,8})\b")


def shown(name):
    """An imported routine's name as its library gives it (a C name without the underscore that i686
    symbols add, a stdcall one without "@N")."""
    return re.sub(r"@\d+$", "", name[1:] if name.startswith("_") else name)


class Entries:
    """The functions the system calls in a program, each with how the program hands it over: {address:
    [how, ...]}, each how one of ("header", what), ("escape", callee, function, taken by), ("record",
    class, offset, callee, function), ("table", object, callee, function)."""

    def __init__(self, program):
        self.program = program
        self.flows = {}
        self.memo = {}
        self.found = collections.defaultdict(list)
        self.lost = set()
        # Each function's immediates that are functions (but in a comparison: a check of a pointer
        # against a function, as the compiler's guess of a virtual call) and the data addresses it names.
        self.takes, self.names = collections.defaultdict(set), collections.defaultdict(set)
        text = program.program.text
        for address, (_, start, end) in program.spans.items():
            for m in x87.INSN.finditer(text, start, end):
                operands = m.group(3)
                if "0x" not in operands:
                    continue
                if not m.group(2).startswith(("cmp", "test")):
                    for v in x87.IMMEDIATE.findall(operands):
                        if int(v, 16) in program.spans:
                            self.takes[address].add(int(v, 16))
                for v in NAMED.findall(operands.split("<")[0]):
                    if program.in_data(int(v, 16)):
                        self.names[address].add(int(v, 16))
        self.owners = None

    def flow(self, address):
        if address not in self.flows:
            self.flows[address] = Flow(self.program, address).read()
        return self.flows[address]

    def terminals(self, sink, active):
        """Where a sink leads: itself, or where the parameter of the program's function it is goes."""
        if sink[0] != "call":
            return {sink}
        key = (sink[1], sink[2])
        if key in self.memo:
            return self.memo[key]
        if key in active:
            return set()
        active.add(key)
        found = set()
        for value, inner in self.flow(sink[1]):
            if value == ("p", sink[2]):
                found |= self.terminals(inner, active)
        active.discard(key)
        self.memo[key] = frozenset(found)
        return self.memo[key]

    def read(self):
        program = self.program
        pe = program.pe
        header = collections.defaultdict(list)
        for what, addresses in (("the program's entry point", [pe.entry]), ("exported", pe.exports()),
                                ("a TLS callback", pe.tls_callbacks())):
            for a in addresses:
                if a in program.spans:
                    header[a].append(("header", what))
        # The data objects that hold functions (but the virtual tables, which only the program's objects
        # point to); the functions that take a function's address or name such an object are read, then
        # those of each class that keeps a function in its object and those naming an object that one is
        # stored into, until none is left.
        holding = set()
        for name, size, start, _ in (s for s in program.data if s[0] != ".bss"):
            for k, w in enumerate(pe.words(start, size // 4)):
                if w in program.spans:
                    found = program.object_at(start + 4 * k)
                    if found and not program.vtable(found):
                        holding.add(found)
        naming = collections.defaultdict(set)
        for f, addresses in self.names.items():
            for a in addresses:
                found = program.object_at(a)
                if found:
                    naming[found].add(f)
        todo = set(self.takes) | {f for o in holding for f in naming.get(o, ())}
        done = set()
        while todo:
            for f in sorted(todo):
                self.flow(f)
            done |= todo
            fields, stores, _, _ = self.resolve(done)
            more = {f for c in {c for c, _ in fields} for f in self.of_class(c)}
            more |= {f for a, _ in stores for f in naming.get(program.object_at(a), ())}
            todo = more - done
        fields, stores, classes, objects = self.resolve(done)
        for a, hows in header.items():
            self.found[a][:0] = hows
        for (cls, offset), held in fields.items():
            for start, callee, at in classes.get(cls, ()):
                if start <= offset < start + RECORD:
                    for f in held:
                        self.found[f].append(("record", cls, offset - start, callee, at))
        for found, hows in objects.items():   # (from the address handed on, to RECORD bytes on)
            for start, callee, at in hows:
                end = min(found[1], start + RECORD)
                held = set(program.functions_in((start, end)))
                held |= {f for a, f in stores if start <= a < end}
                for f in held:
                    self.found[f].append(("table", found, callee, at))
        return self

    def resolve(self, functions):
        """What the functions read so far hand on: (the functions kept in each class's objects, by class
        and offset; those stored into each data object, with where; the offsets of each class's objects
        handed to the system, with how; the data objects handed to it, with the address handed and how),
        recording the functions handed over themselves."""
        fields, stores = collections.defaultdict(set), set()
        classes, objects = collections.defaultdict(set), collections.defaultdict(set)
        self.found, self.lost = collections.defaultdict(list), set()
        for f in sorted(functions):
            for value, sink in self.flow(f):
                if value[0] == "p":
                    continue
                for end in self.terminals(sink, set()):
                    kind = end[0]
                    if value[0] == "f":
                        if kind == "escape":
                            self.found[value[1]].append(("escape", end[1], end[2], f))
                        elif kind == "field":
                            fields[(end[1], end[2])].add(value[1])
                        elif kind == "global":
                            stores.add((end[1], value[1]))
                        else:
                            self.lost.add(value[1])
                    elif kind == "escape" and value[0] == "d":
                        found = self.program.object_at(value[1])
                        if found and not self.program.vtable(found):
                            objects[found].add((value[1], end[1], end[2]))
                    elif kind == "escape" and value[0] == "r":
                        objects[(value[1], value[2])].add((value[1], end[1], end[2]))
                    elif kind == "escape" and value[0] == "t" and owner(self.program.name(f)):
                        classes[owner(self.program.name(f))].add((value[1], end[1], end[2]))
        return fields, stores, classes, objects

    def of_class(self, cls):
        if self.owners is None:
            self.owners = collections.defaultdict(list)
            for a in self.program.spans:
                self.owners[owner(self.program.name(a))].append(a)
        return self.owners.get(cls, []) if cls else []

    def symbol(self, found):
        i = bisect.bisect_left(self.program.mark_at, found[0])
        return self.program.marks[i][1] if i < len(self.program.marks) and self.program.mark_at[i] == found[0] else ""

    def how(self, how):
        """How the program hands an entry over, said."""
        kind = how[0]
        if kind == "header":
            return how[1]
        if kind == "escape":
            _, callee, at, taken = how
            by = self.program.name(at) + (f", from {self.program.name(taken)}" if taken != at else "")
            return f"{self.callee(callee)} by {x87.bare(by)}"
        if kind == "record":
            _, cls, offset, callee, at = how
            return (f"in a record of {cls}'s object (+{offset}) {self.callee(callee)} by"
                    f" {x87.bare(self.program.name(at))}")
        _, found, callee, at = how
        return (f"in {shown(self.symbol(found)) or hex(found[0])} {self.callee(callee)} by"
                f" {x87.bare(self.program.name(at))}")

    @staticmethod
    def callee(callee):
        return f"passed to {shown(callee[1])}" if callee[0] == "import" else "passed through a pointer"

    @staticmethod
    def first(hows):
        """How an entry is handed over, said first: its header; an imported routine; a record or table (the
        one it lies nearest the start of); a call through a pointer."""
        def rank(how):
            kind = how[0]
            return ((0, 0) if kind == "header" else (1 if how[1][0] == "import" else 3, 0) if kind == "escape"
                    else (2, how[2]) if kind == "record" else (2, 0))
        return min(hows, key=rank)

    def kind(self, hows):
        """What an entry is counted as: how it is handed over first (its header, an imported routine by
        name, in a record or table, a call through a pointer)."""
        how = self.first(hows)
        if how[0] == "header":
            return how[1]
        callee = how[1] if how[0] == "escape" else how[3] if how[0] == "record" else how[2]
        name = shown(callee[1]) if callee[0] == "import" else "a call through a pointer"
        return name if how[0] == "escape" else f"{name}, in a record" if how[0] == "record" else f"{name}, in a table"


# ---- The stack rule

class Needs:
    """What each function needs of the stack it is given, and what an entry reaches on it."""

    def __init__(self, program):
        self.program = program
        self.read = {}

    def of(self, address):
        """(the instructions that need the stack 16-byte aligned, before any realignment; the functions its
        calls and jumps reach on that stack, a virtual call's among them; its other calls through a pointer
        on it; whether it realigns)."""
        if address not in self.read:
            fn = stack.Function(self.program.name(address), self.program.lines(address), 32, whole=True)
            aligned, reached, pointer = fn.stack_needs()
            callees, unknown = [], []
            for target in reached:
                f = self.program.function_at(target)
                if f is not None and f != address and not self.program.thunk(f):
                    callees.append(f)
            for insn in pointer:
                m = ABSOLUTE.match(insn.operands[0]) if insn.operands else None
                if not (m and int(m.group(1), 16) in self.program.imports):   # (but an imported routine's)
                    unknown.append(insn)
            self.read[address] = (aligned, callees, unknown, fn.realign is not None)
        return self.read[address]

    def reach(self, entry):
        """What an entry reaches on the stack the system gives it, through the program's own calls: (the
        first instruction that needs it aligned, or the first call through a pointer in the tree's own code
        (which this reading does not follow, and whose code relies on an aligned stack), with the chain of
        functions to it, or None; how many functions it reaches, and how many of them realign their stack;
        the calls through a pointer in the toolchain's libraries among them, not followed)."""
        parent = {entry: None}
        todo = collections.deque([entry])
        pointers = 0
        while todo:
            f = todo.popleft()
            aligned, callees, pointer, _ = self.of(f)
            if aligned or pointer and self.program.own(f):
                chain = []
                g = f
                while g is not None:
                    chain.append(g)
                    g = parent[g]
                return ((aligned or pointer)[0], chain[::-1]), (len(parent), 0), pointers
            pointers += len(pointer)
            for g in callees:
                if g not in parent:
                    parent[g] = f
                    todo.append(g)
        realigning = sum(1 for g in parent if g != entry and self.of(g)[3])
        return None, (len(parent), realigning), pointers


def check(program, tree, render, held):
    """The entries of an i686 program (a scripts/check-x87.py Program) held to the stack rule: (the faults,
    the summary's figures, a line per entry). Each function the description names "system" must be among
    them (held: a program with the render's entries; else, each that the program holds)."""
    se = Program(program, tree)
    entries = Entries(se).read()
    needs = Needs(se)
    path = program.path
    faults, lines = [], []
    counts = collections.Counter()
    realigned = clean = pointing = 0
    for f in sorted(entries.found, key=lambda a: (se.name(a), a)):
        hows = entries.found[f]
        counts[entries.kind(hows)] += 1
        said = entries.how(entries.first(hows))
        found, reached, pointers = needs.reach(f)
        realigns = needs.of(f)[3]
        if found:
            insn, chain = found
            where = f" in {se.where(chain[-1])}" if chain[-1] != f else ""
            through = f", through {', '.join(x87.bare(se.name(g)) for g in chain[1:-1])}" if len(chain) > 2 else ""
            what = ("needs it 16-byte aligned" if stack.needs_alignment(insn) else
                    "calls through a pointer, which this reading does not follow (into code that relies on an"
                    " aligned stack)")
            faults.append(f"{path}: {se.where(f)}: called by the system ({said}) on a stack it does not realign,"
                          f" and {insn.address:x}: {insn.text}{where}{through} {what}")
            verdict = "FAILS"
        elif realigns:
            realigned += 1
            verdict = "realigns its stack"
        else:
            clean += 1
            pointing += pointers > 0
            count, realigning = reached
            verdict = (f"reaches nothing that needs its stack aligned ({count} function{'s' * (count != 1)}"
                       + (f", {realigning} of them realigning" if realigning else "")
                       + (f"; {pointers} call{'s' * (pointers != 1)} through a pointer in the toolchain's"
                          " libraries, not followed" if pointers else "") + ")")
        lines.append(f"{se.where(f)}: {said}: {verdict}")
    # (in a program without the render's entries, those of the names it holds)
    named = {x87.bare(se.name(f)) for f in entries.found}
    present = {x87.bare(se.name(f)) for f in se.spans}
    faults += [f"{path}: {name}: called by the system as the description says, and not found handed to it"
               for name in render["system"] if name not in named and (held or name in present)]
    # The tree's functions with the system's calling convention not found handed over: the program's own
    # calls of them (as the C runtime's of WinMain), or a way of handing over this reading misses.
    stdcall = sorted({x87.bare(se.name(f)) for f, (label, _, _) in se.spans.items()
                      if re.search(r"@\d+$", label) and se.own(f) and f not in entries.found})
    return faults, (len(entries.found), counts, realigned, clean, pointing, stdcall, len(entries.lost)), lines


def said(figures, failed):
    """The summary's words: how many entries, of which kinds, and how they stand."""
    total, counts, realigned, clean, pointing, _, _ = figures
    kinds = ", ".join(f"{name} {n}" for name, n in sorted(counts.items(), key=lambda kv: (-kv[1], kv[0])))
    return (f"{total} functions the system calls ({kinds}): {realigned} realign their stack, {clean} do not and"
            f" reach nothing that needs it aligned ({pointing} of them through calls through a pointer in the"
            f" toolchain's libraries, not followed), {failed} fail")
