#!/usr/bin/env python3
"""Checks the import tables of the Windows programs: each i686 program against its x86_64 twin.

Usage: check-imports.py [--builds I686_FOLDER X86_64_FOLDER] [I686_PROGRAM X86_64_PROGRAM]...
  --builds: every program (.exe, .dll) that both build folders link (their build.ninja) and hold.

It reads the files alone, so it runs on any machine, also one that cannot start 32-bit programs.
A pair fails, with one line per fault ("program: DLL: function: what"), when
  - a slot of an ordinary import address table does not name its import as the loader wants it: a
    hint/name entry inside the image, or an ordinal, the same as its lookup table holds;
  - a slot of a delay-load address table does not hold an address inside the image's code (the
    loading code that the first call goes through): a zero there sends that call to address 0;
  - one program imports a function (DLL and name, case-insensitive, stdcall's leading "_" and "@N"
    left out) that its twin does not, but for the few that the architectures' runtimes differ in
    (ARCH_PIECES below).
Exits 1 on any fault, 2 on wrong usage; with none it prints one line of what it checked.
"""
import mmap
import os
import re
import struct
import sys

I386, AMD64 = 0x14C, 0x8664
ARCHES = {I386: "i686", AMD64: "x86_64"}
EXECUTE = 0x20000000     # IMAGE_SCN_MEM_EXECUTE
DISCARDABLE = 0x02000000  # IMAGE_SCN_MEM_DISCARDABLE: debug information, relocations
IMPORT_DIR, RESOURCE_DIR, DELAY_DIR = 1, 2, 13
MAX_NAME = 4096           # the longest name read
MAX_SLOTS = 65536         # the most slots one DLL's table may have

# The imports that stand for the same piece of the C runtime, libgcc or the system headers, written one
# way on i686 and another on x86_64: (why, i686's, x86_64's), each "DLL!name" ("*": from any DLL). Each
# side's are left out of the comparison.
ARCH_PIECES = [
    ("i686's msvcrt.dll has no functions for the code page and character size: mingw's library works them"
     " out from the locale", "msvcrt.dll!__mb_cur_max msvcrt.dll!setlocale msvcrt.dll!strchr msvcrt.dll!atoi"
     " kernel32.dll!GetModuleHandleW", "msvcrt.dll!___lc_codepage_func msvcrt.dll!___mb_cur_max_func"),
    ("the start-up code reads the C runtime's variables: i686 through functions, x86_64 directly",
     "msvcrt.dll!__p__acmdln msvcrt.dll!__p__commode msvcrt.dll!__p__fmode msvcrt.dll!_iob",
     "msvcrt.dll!_acmdln msvcrt.dll!_commode msvcrt.dll!_fmode msvcrt.dll!__iob_func"),
    ("i686 unwinds exceptions by DWARF tables, which crtbegin registers (asking first for libgcc's DLL);"
     " x86_64 by the system's tables, through the system's unwinder and the start-up code's handler",
     "kernel32.dll!GetModuleHandleA kernel32.dll!LoadLibraryA kernel32.dll!GetProcAddress"
     " kernel32.dll!FreeLibrary",
     "*!__C_specific_handler kernel32.dll!RtlCaptureContext kernel32.dll!RtlLookupFunctionEntry"
     " kernel32.dll!RtlUnwindEx kernel32.dll!RtlVirtualUnwind msvcrt.dll!signal"),
    ("setjmp (winpthreads uses it) has another entry in each C runtime", "msvcrt.dll!_setjmp3", "msvcrt.dll!_setjmp"),
    ("time_t has 64 bits on x86_64: the headers call each time function's 64-bit version there",
     "msvcrt.dll!time msvcrt.dll!localtime msvcrt.dll!_stat msvcrt.dll!_wfindfirst msvcrt.dll!_wfindnext"
     " msvcrt.dll!_wutime", "msvcrt.dll!_time64 msvcrt.dll!_localtime64 msvcrt.dll!_stat64"
     " msvcrt.dll!_wfindfirst64 msvcrt.dll!_wfindnext64 msvcrt.dll!_wutime64"),
    ("a window's pointer-sized values: i686's headers call GetWindowLongPtr and SetWindowLongPtr by their"
     " 32-bit names", "user32.dll!GetWindowLongA user32.dll!SetWindowLongA",
     "user32.dll!GetWindowLongPtrA user32.dll!SetWindowLongPtrA"),
]


class PeError(Exception):
    """The file is not a PE image this reader can follow; the message says where it stops."""


class Section:
    def __init__(self, name, vaddr, vsize, raw_size, raw_offset, flags):
        self.name, self.vaddr, self.flags = name, vaddr, flags
        self.raw_size, self.raw_offset = raw_size, raw_offset
        self.vsize = vsize or raw_size   # a zero virtual size: the raw size stands

    def holds(self, rva, size=1):
        return self.vaddr <= rva and rva + size <= self.vaddr + self.vsize


class Image:
    """A PE file as the loader maps it, read through bounds-checked accessors only."""

    def __init__(self, data):
        self.data = data
        if self.field("<H", 0, "the DOS header") != 0x5A4D:
            raise PeError("no MZ header: not a Windows program")
        pe = self.field("<I", 0x3C, "the DOS header")
        if self.file_bytes(pe, 4, "the PE signature") != b"PE\0\0":
            raise PeError("no PE signature")
        header = self.file_bytes(pe + 4, 20, "the file header")
        self.machine, sections, _, _, _, opt_size, _ = struct.unpack("<HHIIIHH", header)
        opt = pe + 24
        magic = self.field("<H", opt, "the optional header")
        if magic == 0x10B:
            self.ptr, base_at, dirs_at = 4, 28, 96
        elif magic == 0x20B:
            self.ptr, base_at, dirs_at = 8, 24, 112
        else:
            raise PeError(f"optional header of unknown kind {magic:#x}")
        if opt_size < dirs_at:
            raise PeError(f"optional header of {opt_size} bytes, too short")
        self.base = self.field("<I" if self.ptr == 4 else "<Q", opt + base_at, "the optional header")
        self.size = self.field("<I", opt + 56, "the optional header")
        self.headers = self.field("<I", opt + 60, "the optional header")
        count = min(self.field("<I", opt + dirs_at - 4, "the optional header"), (opt_size - dirs_at) // 8)
        self.dirs = [struct.unpack("<II", self.file_bytes(opt + dirs_at + 8 * i, 8, "the data directories"))
                     for i in range(count)]
        self.sections = []
        table = opt + opt_size
        for i in range(sections):
            raw = self.file_bytes(table + 40 * i, 40, "the section table")
            name = raw[:8].rstrip(b"\0").decode("latin-1")
            vsize, vaddr, raw_size, raw_offset = struct.unpack_from("<IIII", raw, 8)
            (flags,) = struct.unpack_from("<I", raw, 36)
            if raw_size and raw_offset + raw_size > len(data):
                raise PeError(f"section {name} runs past the file's end")
            self.sections.append(Section(name, vaddr, vsize, raw_size, raw_offset, flags))

    def file_bytes(self, offset, size, what):
        if offset < 0 or offset + size > len(self.data):
            raise PeError(f"{what} (file offset {offset:#x}, {size} bytes) runs past the file's end "
                          f"({len(self.data)} bytes)")
        return self.data[offset:offset + size]

    def field(self, fmt, offset, what):
        return struct.unpack(fmt, self.file_bytes(offset, struct.calcsize(fmt), what))[0]

    def directory(self, index):
        return self.dirs[index] if index < len(self.dirs) else (0, 0)

    def section_of(self, rva, size=1):
        for s in self.sections:
            if s.holds(rva, size):
                return s
        return None

    def read(self, rva, size):
        """SIZE bytes at RVA as the loader maps them (past a section's raw data, zeros); None outside the image."""
        if rva < 0 or rva + size > self.size:
            return None
        if rva + size <= self.headers:
            return self.data[rva:rva + size] if rva + size <= len(self.data) else None
        s = self.section_of(rva, size)
        if s is None:
            return None
        start = rva - s.vaddr
        raw = b""
        if start < s.raw_size:
            raw = self.data[s.raw_offset + start:s.raw_offset + min(start + size, s.raw_size)]
        return raw + b"\0" * (size - len(raw))

    def pointer(self, rva):
        b = self.read(rva, self.ptr)
        return None if b is None else struct.unpack("<I" if self.ptr == 4 else "<Q", b)[0]

    def c_string(self, rva):
        """The NUL-terminated ASCII text at RVA, None when it is not one inside the image."""
        s = self.section_of(rva)
        if s is None:
            return None
        end = min(s.vaddr + s.vsize, self.size, rva + MAX_NAME)
        b = self.read(rva, end - rva)
        if b is None or b"\0" not in b:
            return None
        text = b[:b.index(b"\0")]
        if not text or any(c < 0x20 or c > 0x7E for c in text):
            return None
        return text.decode("ascii")

    def ordinal_flag(self):
        return 1 << (8 * self.ptr - 1)

    def lookup_entry(self, value):
        """What a lookup-table entry names: "#ordinal" or the hint/name entry's name; None if nothing."""
        if value & self.ordinal_flag():
            return f"#{value & 0xFFFF}"
        if value >= self.size:
            return None
        return self.c_string(value + 2)   # (a 2-byte hint, then the name)

    def searchable(self):
        """The sections a delay-load descriptor may sit in: loaded, with file data, not resources."""
        resources = self.directory(RESOURCE_DIR)[0]
        for s in self.sections:
            if s.raw_size and not s.flags & DISCARDABLE and not (resources and s.holds(resources)):
                yield s


def hexa(value):
    return f"{value:#x}" if value else "0"


class Table:
    """One DLL's imports of a program (ordinary or delay-load): its name and the functions' names."""

    def __init__(self, dll):
        self.dll, self.functions = dll, []


def ordinary_tables(img, faults):
    rva, _ = img.directory(IMPORT_DIR)
    tables, slots = [], 0
    if not rva:
        return tables, slots
    for n in range(MAX_SLOTS):
        raw = img.read(rva + 20 * n, 20)
        if raw is None:
            faults.append((None, None, f"its import directory runs outside the image at entry {n}"))
            break
        lookup, _, _, name_rva, iat = struct.unpack("<IIIII", raw)
        if not (lookup or name_rva or iat):
            break
        dll = img.c_string(name_rva) or f"<DLL name at {name_rva:#x} unreadable>"
        table = Table(dll)
        tables.append(table)
        # This toolchain never binds imports: a slot holds what its lookup table holds until the
        # loader writes the address there.
        for i, entry, slot in table_slots(img, lookup or iat, iat, "its import table", dll, faults):
            slots += 1
            name = img.lookup_entry(entry)
            shown = name or f"slot {i}"
            table.functions.append(shown)
            if name is None:
                faults.append((dll, shown, f"its lookup entry {entry:#x} names no import inside the image"))
            elif slot != entry:
                faults.append((dll, shown, f"its import address slot holds {hexa(slot)} where its lookup table "
                               f"holds {hexa(entry)}: the loader cannot find the function"))
    return tables, slots


def table_slots(img, names, iat, what, dll, faults):
    """Each slot of one DLL's table: (i, its name-table entry, its address slot), the names at RVA
    `names` and the slots at RVA `iat`, up to the entry 0 that ends them. A table that runs outside the
    image ends there, as a fault of `what`."""
    for i in range(MAX_SLOTS):
        entry = img.pointer(names + i * img.ptr)
        slot = img.pointer(iat + i * img.ptr)
        if entry is None or slot is None:
            faults.append((dll, f"slot {i}", f"{what} runs outside the image"))
            return
        if entry == 0:
            return
        yield i, entry, slot


def delay_descriptors(img):
    """The RVAs of the delay-load descriptors: the data directory's, or, where the linker left it empty
    (GNU ld does for dlltool's delay-import libraries), each descriptor found in the image."""
    rva, _ = img.directory(DELAY_DIR)
    if rva:
        found = []
        for n in range(MAX_SLOTS):
            raw = img.read(rva + 32 * n, 32)
            if raw is None or raw == b"\0" * 32:
                break
            found.append(rva + 32 * n)
        return found
    # A descriptor: attributes 1 (its fields are RVAs), then the RVAs of the DLL's name, its handle, its
    # address table and its name table, each inside the image; its name table must name functions.
    top = max(img.size - 1, 0)
    if top >> 24:
        field = b"[\\x00-\\xff]{3}[\\x00-\\x%02x]" % (top >> 24)
    else:
        field = b"[\\x00-\\xff]{2}[\\x00-\\x%02x]\\x00" % (top >> 16 & 0xFF)
    pattern = re.compile(b"\\x01\\x00\\x00\\x00(?:(?!\\x00{4})" + field + b"){4}")
    found = []
    for s in img.searchable():
        pos, end = s.raw_offset, s.raw_offset + s.raw_size
        # (one search after another, each from the byte after the last find: finds may overlap)
        while m := pattern.search(img.data, pos, end):
            at = s.vaddr + m.start() - s.raw_offset
            if at + 32 <= s.vaddr + s.vsize and plausible_descriptor(img, at):
                found.append(at)
            pos = m.start() + 1
    return found


def plausible_descriptor(img, at):
    raw = img.read(at, 32)
    if raw is None:
        return False
    _, name, handle, iat, names = struct.unpack_from("<IIIII", raw)
    dll = img.c_string(name)
    if not dll or not re.fullmatch(r"[\w.\- ]+\.(dll|drv|exe|ocx|cpl)", dll, re.I):
        return False
    if img.read(handle, img.ptr) is None:
        return False
    first = img.pointer(names)
    return bool(first) and img.lookup_entry(first) is not None and img.read(iat, img.ptr) is not None


def delay_tables(img, faults):
    tables, slots = [], 0
    for at in delay_descriptors(img):
        raw = img.read(at, 32)
        attributes, name, _, iat, names = struct.unpack_from("<IIIII", raw)
        shift = 0 if attributes & 1 else img.base   # an old-style descriptor holds addresses, not RVAs
        dll = img.c_string(name - shift) or f"<DLL name at {name:#x} unreadable>"
        table = Table(dll)
        tables.append(table)
        for i, entry, slot in table_slots(img, names - shift, iat - shift, "its delay-load table", dll, faults):
            slots += 1
            fname = img.lookup_entry(entry if entry & img.ordinal_flag() else entry - shift)
            shown = fname or f"slot {i}"
            table.functions.append(shown)
            if fname is None:
                faults.append((dll, shown, f"its delay-load name entry {entry:#x} names no import inside the "
                               "image"))
            target = slot - img.base
            code = img.section_of(target) if 0 <= target < img.size else None
            if slot == 0:
                faults.append((dll, shown, "its delay-load slot holds 0, not the address of its loading code: "
                               "the first call jumps to address 0"))
            elif code is None or not code.flags & EXECUTE:
                faults.append((dll, shown, f"its delay-load slot holds {hexa(slot)}, outside the image's code"))
    return tables, slots


def compared(name):
    """A function's name as compared: lower case, without stdcall's leading "_" and "@N"."""
    name = re.sub(r"@\d+$", "", name.lower())
    return name[1:] if name.startswith("_") else name


class Program:
    def __init__(self, path):
        self.path, self.faults, self.tables, self.slots, self.machine = path, [], [], 0, None
        try:
            with open(path, "rb") as f, mmap.mmap(f.fileno(), 0, access=mmap.ACCESS_READ) as data:
                img = Image(data)
                self.machine = img.machine
                for read in (ordinary_tables, delay_tables):
                    tables, slots = read(img, self.faults)
                    self.tables += tables
                    self.slots += slots
        except (OSError, ValueError) as e:   # (mmap refuses an empty file with ValueError)
            self.fault_lines = [f"{path}: cannot be read: {getattr(e, 'strerror', None) or e}"]
            return
        except PeError as e:
            self.fault_lines = [f"{path}: {e}"]
            return
        self.fault_lines = [": ".join(part for part in (path, dll, fn, what) if part)
                            for dll, fn, what in self.faults]

    def imports(self):
        """(DLL, name) as compared -> (DLL, name) as written."""
        return {(t.dll.lower(), compared(fn)): (t.dll, fn) for t in self.tables for fn in t.functions}


def arch_pieces(side):
    """The imports ARCH_PIECES leaves out on one side (1: i686, 2: x86_64), as compared."""
    left_out = set()
    for piece in ARCH_PIECES:
        for item in piece[side].split():
            dll, name = item.split("!")
            left_out.add((dll.lower(), compared(name)))
    return left_out


def compare(one, other, arch, other_arch):
    left_out = arch_pieces(1 if arch == "i686" else 2)
    theirs = other.imports()
    lines = []
    for key, (dll, fn) in sorted(one.imports().items()):
        if key not in theirs and key not in left_out and ("*", key[1]) not in left_out:
            lines.append(f"{one.path}: {dll}: {fn}: imported by the {arch} program, "
                         f"not by its {other_arch} twin {other.path}")
    return lines


def built_programs(folder):
    """The programs a build folder links (build.ninja's "build NAME.exe: phony PATH" lines), relative."""
    try:
        with open(os.path.join(folder, "build.ninja"), encoding="utf-8", errors="replace") as f:
            text = f.read()
    except OSError as e:
        raise SystemExit(f"check-imports: {folder}: no build.ninja ({e.strerror})")
    return set(re.findall(r"^build [^\s:$]+\.(?:exe|dll): phony ([^\s$]+\.(?:exe|dll))$", text, re.M))


def main(argv):
    if argv[:1] in (["-h"], ["--help"]):
        print(__doc__.strip())
        return 0
    pairs = []
    if argv[:1] == ["--builds"]:
        if len(argv) < 3:
            print("check-imports: --builds takes the i686 and the x86_64 build folder", file=sys.stderr)
            return 2
        ours, theirs = argv[1], argv[2]
        for rel in sorted(built_programs(ours) & built_programs(theirs)):
            a, b = os.path.join(ours, rel), os.path.join(theirs, rel)
            if os.path.isfile(a) and os.path.isfile(b):
                pairs.append((a, b))
        if not pairs:
            print(f"check-imports: no program built in both {ours} and {theirs}", file=sys.stderr)
            return 2
        argv = argv[3:]
    if len(argv) % 2 or not (pairs or argv):
        print(__doc__.strip(), file=sys.stderr)
        return 2
    pairs += list(zip(argv[0::2], argv[1::2]))

    lines, programs, dlls, tables, slots = [], 0, set(), 0, 0
    for i686_path, x64_path in pairs:
        pair = []
        for path, machine in ((i686_path, I386), (x64_path, AMD64)):
            p = Program(path)
            lines += p.fault_lines
            if p.machine is not None and p.machine != machine:
                lines.append(f"{path}: an {ARCHES.get(p.machine, hex(p.machine))} program, "
                             f"not an {ARCHES[machine]} one")
            programs += 1
            tables += len(p.tables)
            slots += p.slots
            dlls.update(t.dll.lower() for t in p.tables)
            pair.append(p)
        a, b = pair
        if a.machine == I386 and b.machine == AMD64:
            lines += compare(a, b, "i686", "x86_64") + compare(b, a, "x86_64", "i686")
    for line in lines:
        print(line)
    if lines:
        return 1
    print(f"import tables: {programs} programs ({len(pairs)} pair{'s' if len(pairs) > 1 else ''}), "
          f"{tables} DLL tables of {len(dlls)} DLLs, {slots} slots checked: each slot leads where it must, "
          "and each pair imports alike")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
