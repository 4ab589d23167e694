#!/usr/bin/env python3
"""Reads the stack traffic of the render's loops in the i686 programs, beside their x86_64 twins, and holds
every way into the i686 render from outside it to the render's stack rule.

Usage: check-stack.py [--render DESCRIPTION] [I686_PROGRAM X86_64_PROGRAM ...] [--entries I686_PROGRAM ...]

The 32-bit build has half the registers of the 64-bit one, and its functions that realign the stack
keep %ebp as a frame pointer: six general registers are left. What does not fit lives in stack slots,
and a value carried from one pass of a per-sample loop to the next through a slot (a counter added to
in memory, a 64-bit index stepped with add and adc) is a chain through memory, one link per sample.
This check reads both builds' programs as they ship, with the cross toolchains' objdumps (no 32-bit
support needed), over the render's functions as scripts/check-x87.py reads them from the i686 program
(with its description of the render, tests/render/x87Render.txt or DESCRIPTION), each beside its twin
of the same name in the x86_64 program:
- the functions that realign the stack (an "and" of the stack pointer with a mask);
- each innermost loop (a natural loop: a block that dominates a block jumping back to it, with no
  other loop's head inside): the stack slots stored and loaded in a pass, and those carried from one
  pass to the next: bytes that a path from the loop's head loads before any store of them (a value of
  the pass before) and that the loop stores (a change in place, add or adc to the slot, is both);
- the dead stores in those loops: a store none of whose bytes any path reads before they are stored
  again (read from the whole function: a call reads what it may be passed and every slot whose address
  is taken; a load through a register that may hold a stack address reads every such slot; an indexed
  load of the stack reads all of it, and the stores that would be dead were its index never negative
  are listed, not failed).
A slot is a base (the stack pointer, a frame pointer or another register copied from it, followed
through pushes, pops and adjustments), an offset and a width; slots whose bytes overlap are one.

The i686 build compiles the render's sources alone on the rule that the stack is 16-byte aligned at every
call; the rest of the program keeps the 32-bit convention's rule, which promises 4 bytes. Each i686
program with the audio thread's entries (and each one named with --entries, read for this alone) is read
for the render's entries (scripts/renderEntries.py says how: the rule of each function from the build's
compile commands; a function of the render that code outside it calls, jumps to or takes the address of,
that a data object named outside the render holds, that the program's header or the C runtime's lists
name, whose address the render takes though it is none of the routines of the render's calls through a
pointer that the description gives, or that has the system's calling convention): each must realign its
stack on entry (GP_RENDER_ENTRY) or reach, through the render's own direct calls, no instruction that needs
a 16-byte aligned operand (wherever it points) and no call through a pointer.

It fails (one line each) where an i686 function carries more slots from pass to pass than its x86_64
twin (unless the description says why, "carries NAME: WHY": then it is reported with the reason, and
such a line for a function that no longer carries more, or is gone from the render, fails), on each
dead store in an innermost loop of either build, and on each way into the render from outside it whose
function neither realigns its stack on entry nor relies on nothing of the rule, naming the caller, the
callee and what it relies on (and on a function of the tree with the system's calling convention that
cannot be placed on either rule, unless the description says why: "stdcall NAME: WHY"). It reports the
rest: the realigned functions, per function the figures of both builds, and each entry of the render,
with how code outside it enters it and how it stands. Exits 1 on any fault, 2 on wrong usage or an
unreadable program (one read for the render's entries without its build's compile commands too).
"""
import collections
import concurrent.futures
import importlib.util
import os
import re
import subprocess
import sys
import textwrap

HERE = os.path.dirname(os.path.abspath(__file__))
_spec = importlib.util.spec_from_file_location("check_x87", os.path.join(HERE, "check-x87.py"))
x87 = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(x87)

OBJDUMP64 = "x86_64-w64-mingw32-objdump"
# What this reading can miss, said first in its output.
MISSES = (
    "what this reading can miss: a slot reached through a register it does not follow (a stack address"
    " kept in memory, or stepped by an amount it does not know) and a stack array indexed by a register"
    " (neither counted as a slot); a loop with two entries (no head dominates it: not read as a loop) and"
    " a loop that holds another (only the innermost are read: a per-sample loop with a loop over lanes"
    " inside is read in that inner loop); a dead store some path might read (through an indexed load, as a"
    " call's argument or through an address taken: never called dead; those only an indexed load might read"
    " are listed); the functions check-x87.py does"
    " not read as the render's, a function inlined into its caller (read there, while its twin may keep it"
    " apart) and a twin named otherwise (listed, not compared); a 64-bit value kept as two 4-byte slots"
    " counts as two (but for an add/adc or sub/sbb pair). Of the render's entries: a routine of the render's"
    " own calls through a pointer (as the description gives them) that the render also hands out of it, to"
    " the system or to code outside the render."
)


def usage():
    print(__doc__.split("\n\n")[1], file=sys.stderr)
    return 2


class Unreadable(Exception):
    """A program or description that cannot be read (its message said, or to say)."""


def unreadable(message):
    raise Unreadable(f"check-stack: {message}")


# ---- Instructions

PREFIXES = {"lock", "rep", "repz", "repe", "repnz", "repne", "notrack", "bnd", "data16", "addr32",
            "cs", "ds", "es", "ss", "fs", "gs"}
# Register families: every name of a general register, by its 64-bit name's family.
FAMILY = {}
for _f, _names in {"a": "rax eax ax al ah", "b": "rbx ebx bx bl bh", "c": "rcx ecx cx cl ch",
                   "d": "rdx edx dx dl dh", "si": "rsi esi si sil", "di": "rdi edi di dil",
                   "bp": "rbp ebp bp bpl", "sp": "rsp esp sp spl"}.items():
    for _n in _names.split():
        FAMILY[_n] = _f
for _i in range(8, 16):
    for _s in ("", "d", "w", "b"):
        FAMILY[f"r{_i}{_s}"] = f"r{_i}"
WHOLE = {"eax", "ebx", "ecx", "edx", "esi", "edi", "ebp", "esp", "rax", "rbx", "rcx", "rdx", "rsi", "rdi",
         "rbp", "rsp", *(f"r{i}" for i in range(8, 16))}
CALL_CLOBBERS = {32: ("a", "c", "d"), 64: ("a", "c", "d", "r8", "r9", "r10", "r11")}
# The registers a call may pass a value in (this, fastcall and regparm on 32-bit; the first four on 64-bit).
ARGUMENT_REGISTERS = {32: ("a", "c", "d"), 64: ("c", "d", "r8", "r9")}
# Implicit writes of general registers beyond the operands.
IMPLICIT = {"cltd": ("a", "d"), "cqto": ("a", "d"), "cwtl": ("a",), "cltq": ("a",), "cwtd": ("a", "d"),
            "cpuid": ("a", "b", "c", "d"), "rdtsc": ("a", "d"), "rdtscp": ("a", "c", "d"),
            "xgetbv": ("a", "d"), "lahf": ("a",)}
STRING = re.compile(r"^(movs|stos|lods|cmps|scas|ins|outs)[bwlq]?$")
# The instructions whose last operand, when memory, is only written; those that change it in place; those
# that only read it.
STORES = re.compile(r"^v?(mov(?!s[bwl][wlq]$|z[bw][wlq]$)\w*|set\w+|fst\w*|fist\w*|fisttp\w*|fn?stcw|fn?stsw"
                    r"|fn?stenv|fn?save|fxsave\w*|stmxcsr|extractps|pextr[bwdq]|extract[fi]\d+\w*|cvtps2ph"
                    r"|pop[lqw]?)$")
CHANGES = re.compile(r"^(add|adc|sub|sbb|and|or|xor|inc|dec|neg|not|shl|shr|sal|sar|rol|ror|rcl|rcr|xadd"
                     r"|xchg|cmpxchg\w*|bts|btr|btc|shld|shrd)[bwlq]?$")
READS = re.compile(r"^(cmp\w*|test\w*|bt[lwq]?|v?u?comis[sd]|v?ptest|push[lqw]?|call\w*|jmp\w*|f\w+|ldmxcsr"
                   r"|v?ldmxcsr|mul[bwlq]?|imul[bwlq]?|div[bwlq]?|idiv[bwlq]?|v?maskmov\w*)$")
IGNORED = re.compile(r"^(nop\w*|prefetch\w*|clflush\w*|lea[lqw]?|endbr\d+|xchg)$")
SUFFIX = {"b": 1, "w": 2, "l": 4, "q": 8}
INTEGER = re.compile(r"^(mov|add|adc|sub|sbb|and|or|xor|cmp|test|inc|dec|neg|not|shl|shr|sal|sar|rol|ror|rcl"
                     r"|rcr|push|pop|mul|imul|div|idiv|xchg|xadd|cmpxchg|bt|bts|btr|btc|shld|shrd|lea)([bwlq]?)$")
WIDTH_BY_NAME = {
    4: {"movss", "movd", "insertps", "extractps", "broadcastss", "cvtss2sd", "cvtss2si", "cvttss2si",
        "ldmxcsr", "stmxcsr", "pinsrd", "pextrd", "cvtsi2ssl", "cvtsi2sdl", "cvtsi2ss", "cvtsi2sd",
        "flds", "fsts", "fstps", "fildl", "fistl", "fistpl", "fisttpl", "fadds", "fsubs", "fsubrs", "fmuls",
        "fdivs", "fdivrs", "fcoms", "fcomps", "fiaddl", "fimull", "fidivl", "fisubl", "ficoml", "ficompl"},
    8: {"movsd", "movq", "movlps", "movhps", "movlpd", "movhpd", "cvtsd2ss", "cvtsd2si", "cvttsd2si",
        "cvtps2pd", "cvtdq2pd", "movddup", "pinsrq", "pextrq", "broadcastsd", "cvtsi2ssq", "cvtsi2sdq",
        "fldl", "fstl", "fstpl", "fildll", "fildq", "fistpll", "fistpq", "fisttpll", "faddl", "fsubl", "fsubrl",
        "fmull", "fdivl", "fdivrl", "fcoml", "fcompl", "cvtps2ph"},
    2: {"pinsrw", "pextrw", "fldcw", "fnstcw", "fstcw", "fnstsw", "fstsw", "filds", "fists", "fistps"},
    1: {"pinsrb", "pextrb"},
    10: {"fldt", "fstpt"},
    16: {"insertf128", "extractf128", "inserti128", "extracti128", "broadcastf128", "broadcasti128"},
}
WIDTHS = {name: w for w, names in WIDTH_BY_NAME.items() for name in names}
UNKNOWN_WIDTH = 32


def reg_width(name):
    if name.startswith("%"):
        name = name[1:]
    if name.startswith(("xmm",)):
        return 16
    if name.startswith("ymm"):
        return 32
    if name.startswith("zmm"):
        return 64
    if name in ("al", "ah", "bl", "bh", "cl", "ch", "dl", "dh", "sil", "dil", "bpl", "spl") or \
            re.fullmatch(r"r\d+b", name):
        return 1
    if name in ("ax", "bx", "cx", "dx", "si", "di", "bp", "sp") or re.fullmatch(r"r\d+w", name):
        return 2
    if name.startswith("e") or re.fullmatch(r"r\d+d", name):
        return 4
    if name.startswith("r"):
        return 8
    return None


def immediate(operand, bits):
    """The signed value of an immediate operand ("$0xfffffff0" is -16 on 32-bit)."""
    value = int(operand[1:], 0)
    return value - (1 << bits) if value >= 1 << (bits - 1) else value


MEMORY = re.compile(r"^(?:%\w+:)?(-?0x[0-9a-f]+|-?\d+)?\((%\w+)?(?:,(%\w+)(?:,(\d))?)?\)$")


COMMA = re.compile(r",(?![^(]*\))")


def operands_of(text):
    """The operands of an instruction, split at the commas outside parentheses (a comment dropped)."""
    text = text.split("#")[0].strip()
    if not text:
        return []
    return [o.strip() for o in (COMMA.split(text) if "(" in text else text.split(","))]


def memory_of(operand):
    """(base family or None, index family or None, displacement) of a memory operand; None for another."""
    if "(" not in operand:
        return None
    if operand.startswith("*"):
        operand = operand[1:]
    m = MEMORY.match(operand)
    if not m:
        return None
    disp, base, index, _ = m.groups()
    disp = int(disp, 0) if disp else 0
    base = FAMILY.get(base[1:]) if base else None
    index = FAMILY.get(index[1:]) if index and index not in ("%eiz", "%riz") else None
    if m.group(2) and m.group(2) in ("%rip", "%eip"):
        return None
    return base, index, disp


def width_of(mnemonic, operands):
    """The bytes a memory operand of the instruction covers."""
    name = mnemonic[1:] if mnemonic.startswith("v") and mnemonic not in ("verr", "verw") else mnemonic
    m = re.match(r"^mov([sz])([bwl])([wlq])$", mnemonic)
    if m:
        return SUFFIX[m.group(2)]
    if mnemonic in WIDTHS:
        return WIDTHS[mnemonic]
    if name in WIDTHS:
        return WIDTHS[name]
    if re.match(r"^set", mnemonic):
        return 1
    m = INTEGER.match(mnemonic)
    if m:
        if m.group(2):
            return SUFFIX[m.group(2)]
        widths = [reg_width(o) for o in operands if o.startswith("%")]
        widths = [w for w in widths if w]
        return max(widths) if widths else UNKNOWN_WIDTH
    if re.match(r"^cmov", mnemonic):
        widths = [reg_width(o) for o in operands if o.startswith("%")]
        return max((w for w in widths if w), default=UNKNOWN_WIDTH)
    if name.endswith("ss") or re.match(r"^cmp\w*ss$", name):
        return 4
    if name.endswith("sd") or re.match(r"^cmp\w*sd$", name):
        return 8
    if name.endswith(("ps", "pd")) or name.startswith(("p", "movdq", "unpck", "shuf", "blend", "cvt", "and",
                                                         "or", "xor", "lddqu")):
        widths = [reg_width(o) for o in operands if o.startswith("%")]
        return max((w for w in widths if w), default=16)
    return UNKNOWN_WIDTH


class Insn:
    __slots__ = ("address", "mnemonic", "operands", "text", "kind", "target", "symbol", "memory", "transfer",
                 "pops", "mems", "_width")

    def __init__(self, address, mnemonic, text):
        self.address = address
        self.symbol = text.split("<", 1)[1].rsplit(">", 1)[0] if "<" in text.split("#")[0] else ""
        self.pops = 0
        self.text = f"{mnemonic} {text.split('<')[0].split('#')[0].strip()}".strip()
        words = text.split()
        while mnemonic in PREFIXES and words:
            mnemonic, text = words[0], text.split(None, 1)[1] if len(words) > 1 else ""
            words = words[1:]
        self.mnemonic = mnemonic
        self.kind, self.target = "plain", None
        if mnemonic.startswith(("j", "loop")) or mnemonic.startswith("call") or \
                mnemonic.startswith(("ret", "iret")) or mnemonic in ("ud2", "hlt", "int3"):
            self.kind = ("call" if mnemonic.startswith("call") else "ret" if mnemonic.startswith(("ret", "iret"))
                         else "stop" if mnemonic in ("ud2", "hlt", "int3") else "jmp" if mnemonic.startswith("jmp")
                         else "branch")
            first = text.split()[0] if text.split() else ""
            if self.kind in ("call", "jmp", "branch"):
                if first.startswith("*"):
                    self.target = None
                    self.operands = operands_of(text)
                else:
                    self.target = int(first, 16) if re.fullmatch(r"[0-9a-f]+", first) else None
                    self.operands = []
            else:
                self.operands = []
        else:
            self.operands = operands_of(text)
        self.mems = [(k, mem) for k, mem in ((k, memory_of(o)) for k, o in enumerate(self.operands)) if mem]
        self.memory, self.transfer, self._width = [], None, None

    def width(self):
        if self._width is None:
            self._width = width_of(self.mnemonic, self.operands)
        return self._width


# ---- A function read

def padding(insn):
    """An instruction that only fills space (a nop in any of its forms)."""
    m, ops = insn.mnemonic, insn.operands
    return m.startswith("nop") or m == "int3" or (m in ("xchg", "mov", "lea") and len(ops) == 2 and (
        ops[0] == ops[1] or re.fullmatch(r"0x0\(" + re.escape(ops[1]) + r"(,%[er]iz,1)?\)", ops[0]) is not None))


def looping(address, mnemonic, operands):
    """Whether an instruction of the disassembly jumps back (to itself or an earlier address)."""
    if not mnemonic.startswith(("j", "loop")):
        return False
    target = operands.split(None, 1)[0] if operands else ""
    return re.fullmatch(r"[0-9a-f]+", target) is not None and int(target, 16) <= int(address, 16)


class Function:
    """One function's code, its blocks, loops, stack slots and dead stores."""

    def __init__(self, name, lines, bits, pops=lambda symbol: None):
        self.name = name
        self.bits = bits
        self.loops, self.dead, self.likely, self.blocks_, self.unsettled = [], [], [], [], False
        # Without a jump back there is no loop: only a realignment to find.
        if not any(looping(a, m, o) for a, m, o in lines):
            lines = [line for line in lines if line[1].startswith("and")]
        self.insns = [Insn(int(a, 16), m, o) for a, m, o in lines]
        # A 32-bit callee that pops its arguments (stdcall, thiscall): its own "ret $N" says how many bytes,
        # or its symbol ("@N"); through a pointer, the caller taking them back at once ("sub $N,%esp" after
        # the call, which only such a call needs).
        for k, insn in enumerate(self.insns):
            if insn.kind == "call" and bits == 32:
                m = re.search(r"@(\d+)$", insn.symbol)
                after = self.insns[k + 1] if k + 1 < len(self.insns) else None
                known = pops(insn.symbol) if insn.symbol else None
                if known is not None:
                    insn.pops = known
                elif m:
                    insn.pops = int(m.group(1))
                elif after and after.mnemonic == "sub" and len(after.operands) == 2 and \
                        after.operands[1] == "%esp" and after.operands[0].startswith("$"):
                    insn.pops = int(after.operands[0][1:], 16)
        self.realign = None
        for insn in self.insns:
            ops = insn.operands
            if insn.mnemonic.startswith("and") and len(ops) == 2 and ops[0].startswith("$") and \
                    FAMILY.get(ops[1][1:]) == "sp":
                self.realign = insn
                break

    # -- blocks and loops

    def blocks(self):
        insns = self.insns
        if not insns:
            return [], {}
        inside = {i.address: n for n, i in enumerate(insns)}
        leaders = {0}
        for n, insn in enumerate(insns):
            if insn.kind in ("jmp", "branch", "ret", "stop"):
                if n + 1 < len(insns):
                    leaders.add(n + 1)
                if insn.target in inside:
                    leaders.add(inside[insn.target])
        starts = sorted(leaders)
        blocks = [(s, (starts[k + 1] if k + 1 < len(starts) else len(insns))) for k, s in enumerate(starts)]
        index = {s: k for k, (s, _) in enumerate(blocks)}
        succ = []
        out = []   # per block: what follows its end beyond the function ("all": anything may be read; "none")
        for s, e in blocks:
            last = insns[e - 1]
            targets, beyond = [], None
            if last.kind == "ret" or last.kind == "stop":
                beyond = "none"
            elif last.kind in ("jmp", "branch"):
                if last.target in inside:
                    targets.append(index[inside[last.target]])
                else:
                    beyond = "all"   # a jump out of the function, or through a pointer
                if last.kind == "branch":
                    if e < len(insns):
                        targets.append(index[e])
                    else:
                        beyond = "all"
            elif e < len(insns):
                targets.append(index[e])
            else:
                beyond = "all"
            succ.append(targets)
            out.append(beyond)
        # Blocks no jump reaches: when the function jumps through a table, that jump's successors; and the
        # code among them (not the padding between functions' pieces) may be where a call comes back to when
        # it unwinds (a landing pad), so a call's successors for what is read after it.
        tables = [k for k, (s, e) in enumerate(blocks) if insns[e - 1].kind == "jmp" and insns[e - 1].target is None]
        reached = {t for ts in succ for t in ts} | {0}
        unreached = [k for k in range(len(blocks)) if k not in reached]
        for t in tables:
            succ[t].extend(unreached)
        landing = [k for k in unreached if not all(padding(i) for i in insns[blocks[k][0]:blocks[k][1]])]
        return blocks, {"succ": succ, "out": out, "landing": landing}

    def graph(self):
        """The blocks (into self.blocks_), what follows each (blocks() says), each block's predecessors and
        the blocks in reverse post-order from the entry."""
        self.blocks_, cfg = self.blocks()
        succ = cfg["succ"]
        pred = [[] for _ in range(len(self.blocks_))]
        for b, ts in enumerate(succ):
            for t in ts:
                pred[t].append(b)
        order, seen, stack = [], {0}, [(0, iter(succ[0]))] if self.blocks_ else []
        while stack:
            b, it = stack[-1]
            for t in it:
                if t not in seen:
                    seen.add(t)
                    stack.append((t, iter(succ[t])))
                    break
            else:
                order.append(b)
                stack.pop()
        order.reverse()
        return cfg, pred, order

    def analyse(self):
        if not any(insn.kind in ("jmp", "branch") for insn in self.insns):
            return self
        cfg, pred, order = self.graph()
        if not self.blocks_:
            return self
        insns, blocks, succ, out = self.insns, self.blocks_, cfg["succ"], cfg["out"]
        # (the dominators: Cooper, Harvey and Kennedy)
        rank = {b: k for k, b in enumerate(order)}
        idom = {0: 0}
        changed = True
        while changed:
            changed = False
            for b in order[1:]:
                new = None
                for p in pred[b]:
                    if p in idom:
                        new = p if new is None else self._meet(p, new, idom, rank)
                if new is not None and idom.get(b) != new:
                    idom[b] = new
                    changed = True

        def dominates(h, b):
            while True:
                if b == h:
                    return True
                if b == 0:
                    return False
                b = idom[b]
        loops = collections.defaultdict(set)
        for b in order:
            for h in succ[b]:
                if h in rank and dominates(h, b):
                    body, todo = {h, b}, [b] if b != h else []
                    while todo:
                        x = todo.pop()
                        for p in pred[x]:
                            if p in rank and p not in body:
                                body.add(p)
                                todo.append(p)
                    loops[h] |= body
        innermost = {h: body for h, body in loops.items() if not any(o != h and o in body for o in loops)}
        if not innermost:
            return self
        # The registers that hold stack addresses, through the blocks; each instruction's accesses.
        self._states(order, pred, succ)
        self._layout()
        calling = [any(i.kind == "call" for i in insns[s:e]) for s, e in blocks]
        successors = [ts + cfg["landing"] if calling[b] else ts for b, ts in enumerate(succ)]
        self.live_after = self._liveness(successors, out)
        # (read again with indexed loads bounded below, where the function has any: the stores only that
        # reading finds dead are reported, not failed)
        indexed = any(a[0] == "indexed" and a[1] not in ("store", "push") for i in insns for a in i.memory)
        self.live_bounded = self._liveness(successors, out, bounded=True) if indexed else self.live_after
        for h in sorted(innermost, key=lambda b: blocks[b][0]):
            self.loops.append(self._loop(h, innermost[h], succ))
        return self

    @staticmethod
    def _meet(a, b, idom, rank):
        while a != b:
            while rank[a] > rank[b]:
                a = idom[a]
            while rank[b] > rank[a]:
                b = idom[b]
        return a

    # -- where the stack is: each register that holds a stack address, as (space, offset)

    def _states(self, order, pred, succ):
        """The registers' states at the start of each block: {family: ("s", space, offset) or ("c", value)}."""
        self.escapes = {}          # space -> lowest offset whose address escapes
        self.spaces, self.unreached = 0, False
        start = {0: {"sp": ("s", 0, 0)}}
        work = list(order)
        visited = set()
        outs = {}
        iterations = 0
        while work and iterations < 50 * len(order) + 100:
            iterations += 1
            b = work.pop(0)
            ins = [outs[p] for p in pred[b] if p in outs]
            if b == 0:
                state = dict(start[0])
            elif not ins:
                state = {}
            else:
                state = self._merge(ins)
            if b in visited and start.get(b) == state:
                continue
            visited.add(b)
            start[b] = state
            s, e = self.blocks_[b]
            state = dict(state)
            for insn in self.insns[s:e]:   # (its accesses recorded: its last pass is the settled one)
                self._step(insn, state, record=True)
            if outs.get(b) != state:
                outs[b] = state
                for t in succ[b]:
                    if t not in work:
                        work.append(t)
        self.unsettled = bool(work)
        self.unreached = True
        for b, (s, e) in enumerate(self.blocks_):   # (blocks no path from the entry reaches)
            if b not in visited:
                state = {}
                for insn in self.insns[s:e]:
                    self._step(insn, state, record=True)

    def _merge(self, states):
        merged = dict(states[0])
        for other in states[1:]:
            for reg in set(merged) | set(other):
                a, b = merged.get(reg), other.get(reg)
                if a != b:
                    for v in (a, b):
                        if v and v[0] == "s" and reg != "sp":
                            self._escape(v[1], v[2])
                    merged.pop(reg, None)
        return merged

    def _escape(self, space, offset):
        if offset < self.escapes.get(space, offset + 1):
            self.escapes[space] = offset

    def _step(self, insn, state, record):
        """The instruction's effect on the registers' states; with record, its accesses (insn.memory) too:
        (where, what, space, offset, width), where "exact" (a slot), "indexed" (a stack array), "unknown"
        (the stack pointer not known) or "other" (through another register), what "load", "store", "rmw",
        "push" or "pop"."""
        word = self.bits // 8
        m, ops = insn.mnemonic, insn.operands
        accesses = []
        sp = state.get("sp")

        def resolve(mem, what, width):
            base, index, disp = mem
            if base is None:
                if index is not None:
                    accesses.append(("other", what, None, None, width))
                return   # (an absolute address: the program's data)
            value = state.get(base)
            if value and value[0] == "s":
                accesses.append(("indexed" if index else "exact", what, value[1], value[2] + disp, width))
            else:   # (in a block no path reaches, any register may hold a stack address)
                unknown = base == "sp" or self.unreached
                accesses.append(("unknown" if unknown else "other", what, None, None, width))

        def escape(operand):   # a register read as a value: the stack address it holds escapes
            v = state.get(FAMILY.get(operand[1:])) if operand.startswith("%") else None
            if v and v[0] == "s":
                self._escape(v[1], v[2])

        def finish():
            if record:
                insn.memory = accesses

        kind = insn.kind
        insn.transfer = (kind, sp)
        if kind != "plain":
            for _, mem in insn.mems:
                resolve(mem, "load", word)
            if kind == "call":
                for fam in ARGUMENT_REGISTERS[self.bits]:
                    v = state.get(fam)
                    if v and v[0] == "s":
                        self._escape(v[1], v[2])
                if not re.fullmatch(r"_*chkstk_ms", insn.symbol):   # (which keeps every register)
                    for fam in CALL_CLOBBERS[self.bits]:
                        state.pop(fam, None)
                if sp and insn.pops:
                    state["sp"] = ("s", sp[1], sp[2] + insn.pops)
            return finish()
        if STRING.match(m):   # (through %esi and %edi: a stack address they hold escapes)
            escape("%esi")
            escape("%edi")
            accesses.append(("other", "load", None, None, None))
            for fam in ("si", "di", "c", "a"):
                state.pop(fam, None)
            return finish()
        for fam in IMPLICIT.get(m, ()):
            state.pop(fam, None)
        if m.startswith("push"):
            if ops:
                escape(ops[0])
            for _, mem in insn.mems:
                resolve(mem, "load", word)
            if sp:
                state["sp"] = ("s", sp[1], sp[2] - word)
                accesses.append(("exact", "push", sp[1], sp[2] - word, word))
            else:
                accesses.append(("unknown", "store", None, None, word))
            return finish()
        if m.startswith("pop"):
            if sp:
                accesses.append(("exact", "pop", sp[1], sp[2], word))
                state["sp"] = ("s", sp[1], sp[2] + word)
            else:
                accesses.append(("unknown", "load", None, None, word))
            for _, mem in insn.mems:
                resolve(mem, "store", word)
            if ops and ops[0].startswith("%"):
                state.pop(FAMILY.get(ops[0][1:]), None)
            return finish()
        if m in ("leave", "leavel", "leaveq"):
            bp = state.pop("bp", None)
            if bp and bp[0] == "s":
                accesses.append(("exact", "pop", bp[1], bp[2], word))
                state["sp"] = ("s", bp[1], bp[2] + word)
            else:
                state.pop("sp", None)
                accesses.append(("unknown", "load", None, None, word))
            return finish()
        if m.startswith("enter"):
            state.pop("sp", None)
            state.pop("bp", None)
            accesses.append(("unknown", "store", None, None, None))
            return finish()
        dest = ops[-1] if ops else ""
        dest_fam = FAMILY.get(dest[1:]) if dest.startswith("%") else None
        dest_whole = dest_fam is not None and dest[1:] in WHOLE
        # Stack addresses and constants moved between registers: lea, mov, add and sub of a known amount,
        # and the "and" that realigns the stack (its slots from there on counted in a space of their own).
        if m.startswith("lea"):
            if dest_fam and insn.mems:
                base, index, disp = insn.mems[0][1]
                v = state.get(base) if base else None
                state.pop(dest_fam, None)
                if v and v[0] == "s":
                    if dest_whole and not index:
                        state[dest_fam] = ("s", v[1], v[2] + disp)
                    else:
                        self._escape(v[1], v[2] + disp)
            return finish()
        if m in ("mov", "movl", "movq") and len(ops) == 2 and dest_whole:
            src = ops[0]
            if src.startswith("%") and src[1:] in WHOLE:
                v = state.get(FAMILY[src[1:]])
                state.pop(dest_fam, None)
                if v:
                    state[dest_fam] = v
                return finish()
            if src.startswith("$"):
                state[dest_fam] = ("c", immediate(src, self.bits))
                return finish()
        if m in ("add", "sub", "addl", "subl", "addq", "subq") and len(ops) == 2 and dest_whole:
            v = state.get(dest_fam)
            src = ops[0]
            amount = immediate(src, self.bits) if src.startswith("$") else None
            if src.startswith("%"):
                c = state.get(FAMILY.get(src[1:]))
                amount = c[1] if c and c[0] == "c" else None
            if v and amount is not None:
                sign = 1 if m.startswith("add") else -1
                state[dest_fam] = (v[0], v[1], v[2] + sign * amount) if v[0] == "s" else ("c", v[1] + sign * amount)
                return finish()
        if m.startswith("and") and dest_fam == "sp" and ops[0].startswith("$"):
            self.spaces += 1
            state["sp"] = ("s", self.spaces, 0)
            return finish()
        # Anything else: its memory operands read, written or both; a stack address read as a value from a
        # register escapes (but by a comparison or a change of the stack pointer itself).
        ignored = IGNORED.match(m) and m != "xchg"
        if not (m.startswith(("cmp", "test")) or ignored or dest_fam == "sp"):
            values = ops[:-1] if STORES.match(m) or m.startswith("cmov") else ops
            for o in values:
                escape(o)
        if not ignored:
            for k, mem in insn.mems:
                if k == len(ops) - 1 and STORES.match(m):
                    what = "store"
                elif k == len(ops) - 1 and CHANGES.match(m):
                    what = "rmw"
                else:
                    what = "load"   # (an instruction not known to write memory is read, never a kill)
                resolve(mem, what, insn.width())
        # Registers written.
        if dest_fam and not (m.startswith(("cmp", "test", "bt")) or READS.match(m) and
                             not m.startswith(("mul", "imul", "div", "idiv", "fnstsw", "fstsw"))):
            state.pop(dest_fam, None)
        if m.startswith(("xchg", "xadd")):
            for o in ops:
                state.pop(FAMILY.get(o[1:]) if o.startswith("%") else None, None)
        if m.startswith("cmpxchg") or (len(ops) <= 1 and m.startswith(("mul", "imul", "div", "idiv"))):
            state.pop("a", None)
            state.pop("d", None)
        return finish()

    # -- bits: each space's bytes, one bit each, in one integer

    def _layout(self):
        spans = {}
        for insn in self.insns:
            for where, _, space, offset, width in insn.memory:
                if where in ("exact", "indexed"):
                    lo, hi = spans.get(space, (offset, offset + (width or UNKNOWN_WIDTH)))
                    spans[space] = (min(lo, offset), max(hi, offset + (width or UNKNOWN_WIDTH)))
            if insn.kind == "call" and insn.transfer and insn.transfer[1]:
                _, space, offset = insn.transfer[1]
                lo, hi = spans.get(space, (offset, offset + 1))
                spans[space] = (min(lo, offset), max(hi, offset + 1))
        for space, offset in self.escapes.items():
            lo, hi = spans.get(space, (offset, offset + 1))
            spans[space] = (min(lo, offset), max(hi, offset + 1))
        self.base, at = {}, 0
        for space in sorted(spans):
            lo, hi = spans[space]
            self.base[space] = (at - lo, at, at + hi - lo)
            at += hi - lo
        self.escaped = 0
        for space, offset in self.escapes.items():
            self.escaped |= self.range_bits(space, offset, None)
        # Each space's lowest slot this function loads: below it, in the space of a call, lie only the
        # arguments of the calls it makes (the callee's, which the caller never reads back).
        self.lowest = {}
        for insn in self.insns:
            for where, what, space, offset, _ in insn.memory:
                if where == "exact" and what in ("load", "rmw", "pop"):
                    self.lowest[space] = min(self.lowest.get(space, offset), offset)

    def range_bits(self, space, lo, hi):
        shift, first, end = self.base[space]
        a = max(first, lo + shift)
        b = end if hi is None else min(end, hi + shift)
        return ((1 << b) - (1 << a)) if b > a else 0

    # -- dead stores: the whole function's liveness of its stack bytes

    def _effects(self, insn, bounded):
        """(bytes used, bytes killed) by an instruction; ALL (-1) for anything. An indexed load reads its
        whole space, or, bounded, the bytes from its displacement up (an index never negative)."""
        use = kill = 0
        for where, what, space, offset, width in insn.memory:
            if where == "exact":
                bits = self.range_bits(space, offset, offset + width)
                if what in ("store", "push"):
                    kill |= bits
                else:
                    use |= bits
            elif where == "indexed":
                if what not in ("store", "push"):
                    use |= self.range_bits(space, offset if bounded else self.base[space][1] - self.base[space][0],
                                           None)
            elif where == "unknown":
                if what not in ("store", "push"):
                    use = -1
            elif where == "other" and what not in ("store", "push"):
                use |= self.escaped
        if insn.kind == "call":
            sp = insn.transfer[1] if insn.transfer else None
            if sp is None:
                use = -1
            else:
                _, space, offset = sp
                use |= self.escaped | self.range_bits(space, offset, self.lowest.get(space))
        return use, kill & ~use

    def _liveness(self, succ, out, bounded=False):
        """The stack's bytes that some path may read after each instruction: {address: bits}."""
        n = len(self.blocks_)
        effects = {}
        gen, killset = [], []
        for b, (s, e) in enumerate(self.blocks_):
            g = k = 0
            for insn in reversed(self.insns[s:e]):
                use, kill = self._effects(insn, bounded)
                effects[insn.address] = (use, kill)
                g = (g & ~kill) | use
                k = (k | kill) & ~use
            gen.append(g)
            killset.append(k)
        live_in = [0] * n
        live_out = [0] * n
        changed = True
        while changed:
            changed = False
            for b in reversed(range(n)):
                o = -1 if out[b] == "all" else 0
                for t in succ[b]:
                    o |= live_in[t]
                i = (o & ~killset[b]) | gen[b]
                if i != live_in[b] or o != live_out[b]:
                    live_in[b], live_out[b] = i, o
                    changed = True
        live_after = {}
        for b, (s, e) in enumerate(self.blocks_):
            live = live_out[b]
            for insn in reversed(self.insns[s:e]):
                live_after[insn.address] = live
                use, kill = effects[insn.address]
                live = (live & ~kill) | use
        return live_after

    # -- one innermost loop: its slots, those carried, its dead stores

    def _loop(self, head, body, succ):
        blocks = self.blocks_
        accesses = []   # (space, lo, hi, what, insn)
        for b in body:
            s, e = blocks[b]
            for insn in self.insns[s:e]:
                for where, what, space, offset, width in insn.memory:
                    if where == "exact" and what in ("load", "store", "rmw"):
                        accesses.append((space, offset, offset + width, what, insn))
        # Carried: bytes that a path from the head loads before any store of them in the pass, and that the
        # pass stores.
        live_in = {b: 0 for b in body}
        gen, kill = {}, {}
        for b in body:
            s, e = blocks[b]
            g = k = 0
            for insn in reversed(self.insns[s:e]):
                use = stored = 0
                for where, what, space, offset, width in insn.memory:
                    if where == "exact" and what in ("load", "store", "rmw"):
                        bits = self.range_bits(space, offset, offset + width)
                        if what == "store":
                            stored |= bits
                        else:
                            use |= bits
                g = (g & ~(stored & ~use)) | use
                k = (k | stored) & ~use
            gen[b], kill[b] = g, k
        changed = True
        while changed:
            changed = False
            for b in body:
                o = 0
                for t in succ[b]:
                    if t in body and t != head:
                        o |= live_in[t]
                i = (o & ~kill[b]) | gen[b]
                if i != live_in[b]:
                    live_in[b] = i
                    changed = True
        stored_bits = 0
        for space, lo, hi, what, _ in accesses:
            if what in ("store", "rmw"):
                stored_bits |= self.range_bits(space, lo, hi)
        carried_bits = live_in[head] & stored_bits
        slots = merged_slots(accesses)
        figures = {"stored": 0, "loaded": 0, "carried": [], "inplace": 0}
        for slot in slots:
            whats = {a[3] for a in slot}
            if whats & {"store", "rmw"}:
                figures["stored"] += 1
            if whats & {"load", "rmw"}:
                figures["loaded"] += 1
            bits = 0
            for space, lo, hi, _, _ in slot:
                bits |= self.range_bits(space, lo, hi)
            if bits & carried_bits:
                first = min(slot, key=lambda a: a[4].address)
                changed_in_place = [a for a in slot if a[3] == "rmw"]
                shown = changed_in_place[0] if changed_in_place else first
                figures["carried"].append(shown[4])
        figures["inplace"] = sum(1 for a in accesses if a[3] == "rmw")
        # Dead stores: a store in the loop none of whose bytes any path reads before they are stored again.
        for space, lo, hi, what, insn in accesses:
            bits = self.range_bits(space, lo, hi) if what == "store" else 0
            if bits and not bits & self.live_after[insn.address] and insn not in self.dead:
                self.dead.append(insn)
            elif bits and not bits & self.live_bounded[insn.address] and insn not in self.likely:
                self.likely.append(insn)
        return figures


def merged_slots(accesses):
    """The loop's accesses grouped into slots: overlapping bytes in one space are one slot, and so are the
    two halves of a 64-bit value changed in place as a pair (add then adc, sub then sbb)."""
    items = sorted(accesses, key=lambda a: (a[0], a[1], a[2]))
    parent = list(range(len(items)))

    def find(k):
        while parent[k] != k:
            parent[k] = parent[parent[k]]
            k = parent[k]
        return k
    group, end = None, None
    for k, (space, lo, hi, _, _) in enumerate(items):
        if group is not None and items[group][0] == space and lo < end:
            parent[k] = find(group)
            end = max(end, hi)
        else:
            group, end = k, hi
    starts = collections.defaultdict(list)
    for k, (space, lo, hi, what, insn) in enumerate(items):
        if what == "rmw" and insn.mnemonic.startswith(("add", "sub")):
            starts[(space, hi)].append(k)
    for k, (space, lo, hi, what, insn) in enumerate(items):
        if what == "rmw" and insn.mnemonic.startswith(("adc", "sbb")):
            for j in starts.get((space, lo), ()):
                parent[find(k)] = find(j)
    groups = collections.defaultdict(list)
    for k in range(len(items)):
        groups[find(k)].append(items[k])
    return list(groups.values())


# ---- The programs

class Build:
    """One build's program: its functions' names, source files and instructions."""

    def __init__(self, path, bits, names, lines, sources=None):
        self.path, self.bits = path, bits
        self.names = names            # symbol -> name as the source writes it (demangled)
        self.lines = lines            # symbol -> [(address, mnemonic, operands)]
        self.sources = sources or {}  # symbol -> source file
        self.read, self.popping = {}, {}

    def function(self, symbol):
        if symbol not in self.read:
            self.read[symbol] = Function(self.names[symbol], self.lines(symbol), self.bits, self.pops).analyse()
        return self.read[symbol]

    def pops(self, symbol):
        """The bytes of arguments a function of the program pops as it returns ("ret $N"); None for one
        not in the program."""
        if symbol not in self.names:
            return None
        if symbol not in self.popping:
            returns = [o for _, m, o in self.lines(symbol) if m.startswith("ret")]
            self.popping[symbol] = max((int(o.strip()[1:], 16) for o in returns if o.strip().startswith("$")),
                                       default=0)
        return self.popping[symbol]


def i686_build(path, tree, render):
    """The i686 program, read as scripts/check-x87.py reads it: the render's functions; and the program
    itself (for its entries)."""
    program = x87.Program(path, tree)
    found = x87.render_functions(program, render)
    if found is None:
        unreadable(f"{path}: neither the audio thread's entries ({', '.join(render['entry'])}) nor an engine"
                   " function the client's callback calls found (no symbol table?)")
    build = Build(path, 32, program.names, program.instructions,
                  {f: os.path.basename(program.source(f)) for f in program.body})
    return build, found[1], program, bool(found[0])


def x86_64_build(path):
    """The x86_64 program: every function of its text, by name."""
    try:
        out = subprocess.run([OBJDUMP64, "-d", "-j", ".text", "--no-show-raw-insn", path], capture_output=True,
                             text=True, check=False)
    except OSError as error:
        unreadable(f"{OBJDUMP64}: {error.strerror}")
    if out.returncode:
        unreadable(f"{path}: {OBJDUMP64} -d failed: {out.stderr.strip()}")
    text = out.stdout
    if "file format pe-x86-64" not in text and "file format pei-x86-64" not in text:
        unreadable(f"{path}: not an x86_64 program")
    labels = list(x87.LABEL.finditer(text))
    body = {}
    for i, m in enumerate(labels):
        body[m.group(2)] = (m.end(), labels[i + 1].start() if i + 1 < len(labels) else len(text))
    names = demangled64(sorted(body))

    def lines(symbol):
        start, end = body[symbol]
        return [m.groups() for m in x87.INSN.finditer(text, start, end)]
    return Build(path, 64, names, lines)


def demangled64(symbols):
    """The x86_64 symbols demangled (no leading underscore there, unlike the i686 ones)."""
    try:
        out = subprocess.run(["x86_64-w64-mingw32-c++filt"], input="\n".join(symbols), capture_output=True,
                             text=True, check=False)
    except OSError:
        return {s: s for s in symbols}
    lines = out.stdout.splitlines()
    return dict(zip(symbols, lines)) if out.returncode == 0 and len(lines) == len(symbols) else {s: s for s in symbols}


def twin_key(name):
    """A name without its parameters and clone suffixes (but a cold part's own): what pairs twins whose
    parameters the two builds write differently (a size_t, an unsigned long against unsigned long long)."""
    return x87.bare(name), "[clone .cold]" in name


def c_key(key):
    """A key without the leading underscores that the toolchain's own C names carry in one build."""
    return key[0].lstrip("_"), key[1]


def pair(i686, functions, x86_64):
    """Each render function's x86_64 twin (None when that build names none)."""
    by_name = collections.defaultdict(list)
    by_key = collections.defaultdict(list)
    for symbol, name in x86_64.names.items():
        by_name[name].append(symbol)
        by_key[twin_key(name)].append(symbol)
    keys = collections.Counter(twin_key(i686.names[f]) for f in functions)
    twins = {}
    for f in functions:
        name = i686.names[f]
        found = by_name.get(name, [])
        if len(found) != 1:
            key = twin_key(name)
            found = by_key.get(key, []) if keys[key] == 1 else []
        twins[f] = found[0] if len(found) == 1 else None
    return twins


# ---- The report

def short(name):
    """A function's name as a "carries" line of the description gives it: without its parameters, its
    return type and "(anonymous namespace)::"."""
    name = x87.bare(name).replace("(anonymous namespace)::", "")
    depth = 0
    for i, c in enumerate(name):  # the return type ends at the last space outside template arguments
        depth += {"<": 1, ">": -1}.get(c, 0)
        if c == " " and depth == 0:
            return short(name[i + 1:])
    return name


def figures(function):
    loops = function.loops
    return {"realign": function.realign is not None, "loops": len(loops),
            "stored": sum(l["stored"] for l in loops), "loaded": sum(l["loaded"] for l in loops),
            "carried": sum(len(l["carried"]) for l in loops), "inplace": sum(l["inplace"] for l in loops),
            "dead": len(function.dead), "likely": len(function.likely), "u": int(function.unsettled)}


def slot_text(insn):
    mem = [o for o in insn.operands if memory_of(o)]
    return f"{mem[-1] if mem else '?'} ({insn.mnemonic} at {insn.address:x})"


def read_pair(i686_path, x86_64_path, tree, render):
    """check_pair (or, without an x86_64 program, check_entries), in a process of its own too: the reading
    of check-x87.py exits on an unreadable program, once it has said why."""
    try:
        if x86_64_path is None:
            return check_entries(i686_path, tree, render)
        return check_pair(i686_path, x86_64_path, tree, render)
    except SystemExit:
        raise Unreadable("") from None


def entries_module():
    """scripts/renderEntries.py (which reads this file's instructions in turn: loaded when first needed)."""
    if "renderEntries" not in sys.modules:
        spec = importlib.util.spec_from_file_location("renderEntries", os.path.join(HERE, "renderEntries.py"))
        module = importlib.util.module_from_spec(spec)
        sys.modules["renderEntries"] = module
        spec.loader.exec_module(module)
    return sys.modules["renderEntries"]


def render_entries(program, render):
    """The render's entries of an i686 program: (faults, figures, lines)."""
    try:
        return entries_module().check(program, render)
    except ValueError as error:
        unreadable(str(error))


def check_entries(path, tree, render):
    """An i686 program read for the render's entries alone (as check_pair's results, the rest empty)."""
    program = x87.Program(path, tree)
    if not program.body:
        unreadable(f"{path}: no functions found (no symbol table?)")
    faults, figures, lines = render_entries(program, render)
    return faults, None, None, None, None, None, None, None, (figures, lines)


def check_pair(i686_path, x86_64_path, tree, render):
    """The faults, summary, realigned lists and table rows of one pair of programs."""
    i686, functions, program, whole = i686_build(i686_path, tree, render)
    x86_64 = x86_64_build(x86_64_path)
    twins = pair(i686, functions, x86_64)
    faults, rows = [], []
    # The render relies on a 16-byte aligned stack at every call, which the code outside it (on the 32-bit
    # convention's rule) does not keep: each way in realigns (scripts/renderEntries.py finds them). Read in
    # the program with the audio thread's entries, where the render's description holds.
    entries = render_entries(program, render) if whole else None
    faults += [(-2e9, fault) for fault in (entries[0] if entries else ())]
    totals = {b: collections.Counter() for b in ("i686", "x86_64")}
    realigned = {"i686": [], "x86_64": [], "alignments": collections.Counter()}
    alone, likely, allowed = [], [], []
    carrying_more = set()
    for f in functions:
        one = i686.function(f)
        twin = twins[f]
        other = x86_64.function(twin) if twin else None
        a = figures(one)
        b = figures(other) if other else None
        where = f"{one.name} ({i686.sources.get(f, '?')})"
        for build, fn, fig in (("i686", one, a), ("x86_64", other, b)):
            if fn is None:
                continue
            totals[build].update({k: int(v) for k, v in fig.items()})
            totals[build]["functions"] += 1
            totals[build]["carrying"] += fig["carried"] > 0
            if fig["realign"]:
                realigned[build].append(x87.bare(fn.name))
                if build == "i686":
                    realigned["alignments"][-immediate(fn.realign.operands[0], 32)] += 1
            program = i686_path if build == "i686" else x86_64_path
            likely += [f"{build}: {where}: {insn.address:x}: {insn.text}" for insn in fn.likely]
            for insn in fn.dead:
                faults.append((-1e9, f"{program}: {where}: {insn.address:x}: {insn.text}: a dead store in an"
                                     " innermost loop (no path reads its bytes before they are stored again)"))
        if other is None:
            alone.append((where, a))
        elif a["carried"] > b["carried"] and short(one.name) in render["carries"]:
            carrying_more.add(short(one.name))
            allowed.append(f"{where}: {a['carried']} | {b['carried']}: {render['carries'][short(one.name)]}")
        elif a["carried"] > b["carried"]:
            shown = [slot_text(i) for l in one.loops for i in l["carried"]]
            faults.append((b["carried"] - a["carried"],
                           f"{i686_path}: {where}: carries {a['carried']} slot{'s' * (a['carried'] != 1)} from pass"
                           f" to pass through the stack, its x86_64 twin {b['carried']}: {', '.join(shown)}"))
        traffic = a["stored"] + a["loaded"] + (b["stored"] + b["loaded"] if b else 0)
        if traffic or a["realign"] or (b and b["realign"]):
            rows.append((where, a, b))
    # A reason given for a function that no longer carries more than its twin (or is gone from a program
    # with the entries) is a fault of the description.
    present = {short(i686.names[f]) for f in functions}
    for name in render["carries"]:
        if name not in carrying_more and (name in present or whole):
            faults.append((-3e9, f"{i686_path}: {name}: the description gives why it carries more slots from pass to"
                                 " pass than its x86_64 twin, and it does not" + ("" if name in present else
                                                                                 " (not in the render)")))
    # x86_64 functions the twins call that the i686 render does not hold by name (inlined there)
    i686_keys = {twin_key(i686.names[f]) for f in functions}
    everywhere = {c_key(twin_key(n)) for n in i686.names.values()}
    called = set()
    for f in functions:
        twin = twins[f]
        if twin:
            for _, mnemonic, operands in x86_64.lines(twin):
                symbol = operands.split("<", 1)[1].rsplit(">", 1)[0] if "<" in operands else ""
                if mnemonic.startswith("call") and symbol in x86_64.names:
                    called.add(x86_64.names[symbol])
    extra = sorted({x87.bare(n) for n in called
                    if twin_key(n) not in i686_keys and c_key(twin_key(n)) not in everywhere})
    # (the dead stores first, then the functions that carry the most beyond their twins)
    faults = [text for _, text in sorted(faults, key=lambda f: f[0])]
    return faults, totals, realigned, alone, extra, rows, likely, allowed, entries and entries[1:]


# The words of a fault of the render's entries (scripts/renderEntries.py).
ENTERED = ": compiled on the render's 16-byte stack rule, and entered from outside it without realigning"
PLACED = "cannot be placed on either rule"
COLUMNS = ("R", "loops", "stored", "loaded", "carried", "in place")


def table(rows, shown):
    """The per-function table's lines (a row already shown for an earlier pair left out), the functions
    whose i686 build carries the most beyond its twin first."""
    out = []

    def cells(fig):
        if fig is None:
            return f"{'(no twin)':<{len(' '.join(COLUMNS))}}"
        values = ("R" if fig["realign"] else "-", fig["loops"], fig["stored"], fig["loaded"], fig["carried"],
                  fig["inplace"])
        return " ".join(f"{v:>{len(c)}}" for v, c in zip(values, COLUMNS))
    rows = sorted(rows, key=lambda r: (-(r[1]["carried"] - (r[2]["carried"] if r[2] else 0)), -r[1]["carried"],
                                       -(r[1]["stored"] + r[1]["loaded"]), r[0]))
    skipped = 0
    for where, a, b in rows:
        line = f"  {cells(a)} | {cells(b)} | {where}"
        if line in shown:
            skipped += 1
            continue
        shown.add(line)
        out.append(line)
    return out, skipped


def wrapped(text, indent="  "):
    return textwrap.fill(text, 116, initial_indent=indent, subsequent_indent=indent)


def entries_option(args):
    """Takes each "--entries PROGRAM" out of args: the programs named (None when one lacks its name)."""
    alone = []
    while "--entries" in args:
        i = args.index("--entries")
        if i + 1 >= len(args):
            return None
        alone.append(args[i + 1])
        del args[i:i + 2]
    return alone


def main(argv):
    args = list(argv)
    description = x87.render_option(args)
    alone = entries_option(args)
    if description is None or alone is None or not args and not alone or len(args) % 2 or \
            any(a.startswith("-") for a in args + alone):
        return usage()
    for path in args + alone:
        if not os.path.isfile(path):
            print(f"check-stack: {path}: no such program", file=sys.stderr)
            return 2
    render = x87.described(description)
    tree = x87.tree_sources()
    jobs = [(args[k], args[k + 1], tree, render) for k in range(0, len(args), 2)]
    jobs += [(path, None, tree, render) for path in alone]
    try:
        if len(jobs) > 1:   # (each program or pair read in a process of its own, side by side)
            with concurrent.futures.ProcessPoolExecutor(min(len(jobs), os.cpu_count() or 1)) as pool:
                read = list(pool.map(read_pair, *zip(*jobs)))
        else:
            read = [read_pair(*jobs[0])]
    except Unreadable as error:
        if str(error):
            print(error, file=sys.stderr)
        return 2
    results = [(p[0], p[1], *r) for p, r in zip(jobs, read)]
    pairs = [r for r in results if r[1] is not None]
    print("check-stack: the stack traffic of the render's innermost loops, i686 against x86_64, and the ways"
          " into the i686 render from outside it;")
    print(wrapped(MISSES))
    every = []
    for i686_path, x86_64_path, faults, totals, realigned, alone_, extra, rows, likely, allowed, _ in pairs:
        a, b = totals["i686"], totals["x86_64"]
        carrying = sum(1 for f in faults if ": carries " in f)
        dead = sum(1 for f in faults if ": a dead store " in f)
        entry = sum(1 for f in faults if ENTERED in f)
        entry = f", {entry} way{'s' * (entry != 1)} into the render without realigning" if entry else ""
        verdict = (f"FAILED: {carrying} function{'s carry' if carrying != 1 else ' carries'} more slots from pass"
                   f" to pass in i686 than in x86_64, {dead} dead store{'s' * (dead != 1)}{entry}"
                   if faults else "passed")
        unsettled = a["u"] + b["u"]
        unsettled = f"; not read whole (their blocks did not settle): {unsettled} functions" if unsettled else ""
        alignments = ", ".join(f"{n} to {k} bytes" for k, n in sorted(realigned["alignments"].items(),
                                                                     key=lambda kv: -kv[1]))
        print(f"{i686_path} | {x86_64_path}: {verdict}: {a['functions']} render functions, {b['functions']}"
              f" twins; i686 | x86_64: realign the stack {a['realign']} | {b['realign']}"
              f"{f' (i686: {alignments})' if alignments else ''}; innermost loops {a['loops']} | {b['loops']};"
              f" slots stored in a pass {a['stored']} | {b['stored']}, loaded {a['loaded']} | {b['loaded']},"
              f" carried from pass to pass {a['carried']} | {b['carried']} in {a['carrying']} | {b['carrying']}"
              f" functions (changed in place: {a['inplace']} | {b['inplace']} instructions);"
              f" dead stores {a['dead']} | {b['dead']} (and {a['likely']} | {b['likely']} if no indexed load reads"
              f" below its displacement){unsettled}")
    for result in results:   # (each i686 program read for the render's entries)
        if not result[-1]:
            continue
        path, faults, (figures, _) = result[0], result[2], result[-1]
        failed = len({f.split(ENTERED)[0] for f in faults if ENTERED in f})
        placing = sum(1 for f in faults if PLACED in f)
        print(f"{path}: {'FAILED' if failed or placing else 'passed'}: {entries_module().said(figures, failed)}"
              + (f"; {placing} cannot be placed on either rule" if placing else ""))
        every += faults if result[1] is None else []
    every = [f for r in pairs for f in r[2]] + every
    if every:
        print(f"faults ({len(every)}):")
        for fault in every:
            print(fault)
    shown = set()
    for i686_path, x86_64_path, faults, totals, realigned, alone_, extra, rows, likely, allowed, _ in pairs:
        print(f"{i686_path} | {x86_64_path}:")
        for build in ("i686", "x86_64"):
            names = realigned[build]
            print(wrapped(f"realign the stack in {build} ({len(names)}){': ' if names else ''}{', '.join(names)}"))
        if alone_:
            print(wrapped(f"in the i686 render without an x86_64 twin of that name ({len(alone_)}): " + ", ".join(
                f"{w} (carried {fig['carried']})" for w, fig in alone_)))
        if extra:
            print(wrapped(f"called by the x86_64 twins, not named in the i686 program ({len(extra)}): "
                          + ", ".join(extra)))
        if allowed:
            print(f"  carrying more slots from pass to pass than their x86_64 twins, as the description says why"
                  f" (reported, not failed) ({len(allowed)}):")
            for line in allowed:
                print(wrapped(line, "    "))
        if likely:
            print(f"  stores in innermost loops dead if no indexed load reads below its displacement (reported, not"
                  f" failed: an index may be negative) ({len(likely)}):")
            for store in likely:
                print(f"    {store}")
        lines, skipped = table(rows, shown)
        print(wrapped("per function with stack traffic in its innermost loops or a realigned stack, i686 |"
                      " x86_64: R it realigns the stack; its innermost loops; the slots stored, loaded and carried"
                      " from pass to pass in them; the instructions changing a slot in place there"))
        print(f"  {' '.join(COLUMNS)} | {' '.join(COLUMNS)} |")
        for line in lines:
            print(line)
        if skipped:
            print(f"  (and {skipped} functions as above)")
    for result in results:
        if not result[-1]:
            continue
        path, (figures, lines) = result[0], result[-1]
        print(f"{path}: the render's entries, how code outside the render enters each (the first way, and how"
              f" many more), and how each stands ({len(lines)}):")
        for line in lines:   # (one line each, whole)
            print(f"    {line}")
    return 1 if every else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
