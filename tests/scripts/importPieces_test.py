#!/usr/bin/env python3
"""The import check's list of pieces written one way on each architecture (scripts/check-imports.py,
ARCH_PIECES): each side's pieces are left out on that side alone, and a piece of "*" matches its name
from any DLL, every other its name from its own DLL only. A table of twins' imports (programs as read,
their tables given) and the lines the check says of them.

  importPieces_test.py [RESULTS]   Google Test style results go to RESULTS when named
"""
import importlib.util
import os
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from unittestResults import run_suite  # noqa: E402

spec = importlib.util.spec_from_file_location("check_imports", os.path.join(HERE, "..", "..", "scripts",
                                                                           "check-imports.py"))
check_imports = importlib.util.module_from_spec(spec)
spec.loader.exec_module(check_imports)


def program(path, imports):
    """A program as the check reads it: its tables from IMPORTS ("DLL!name" each)."""
    made = check_imports.Program.__new__(check_imports.Program)
    made.path, made.tables = path, []
    for item in imports:
        dll, name = item.split("!")
        table = check_imports.Table(dll)
        table.functions.append(name)
        made.tables.append(table)
    return made


# (case, the i686 program's imports, its x86_64 twin's, the functions the check names (DLL!name))
ROWS = [
    ("EachSidesOwnPiecesAreLeftOut", ["msvcrt.dll!__p__fmode", "msvcrt.dll!_setjmp3"],
     ["msvcrt.dll!_fmode", "msvcrt.dll!_setjmp"], []),
    ("AnX8664PieceImportedByTheI686ProgramIsNamed", ["msvcrt.dll!_time64"], [], ["msvcrt.dll!_time64"]),
    ("AnI686PieceImportedByTheX8664ProgramIsNamed", [], ["msvcrt.dll!time"], ["msvcrt.dll!time"]),
    ("APiecesNameFromAnotherDllIsNamed", ["kernel32.dll!setlocale"], ["ntdll.dll!RtlUnwindEx"],
     ["kernel32.dll!setlocale", "ntdll.dll!RtlUnwindEx"]),
    ("AnyDllPieceMatchesItsNameFromEveryDll", [], ["ntdll.dll!__C_specific_handler"], []),
]


class Pieces(unittest.TestCase):
    def test_TheChecksLinesOfTwins(self):
        for name, i686, x86_64, named in ROWS:
            with self.subTest(case=name):
                one, other = program("i686.exe", i686), program("x86_64.exe", x86_64)
                lines = (check_imports.compare(one, other, "i686", "x86_64") +
                         check_imports.compare(other, one, "x86_64", "i686"))
                said = sorted("!".join(line.split(": ")[1:3]) for line in lines)
                self.assertEqual(said, sorted(named), "\n".join(lines))


if __name__ == "__main__":
    run_suite(unittest.defaultTestLoader.loadTestsFromModule(sys.modules[__name__]), "ImportPieces")
