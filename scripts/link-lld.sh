#!/usr/bin/env bash
# The link launcher of the Windows test programs (tests/CMakeLists.txt sets it where ld.lld is
# installed): the link command CMake gives it (COMPILER ARGS...) runs with LLVM's linker in place of
# the GNU one, at a sixth to a quarter of the GNU linker's CPU for each program. mingw's GCC driver has
# its linker's path built in (it takes neither -fuse-ld=lld nor a -B folder for it), so the driver is only
# asked what it would run (-###), and its linker step runs with ld.lld: that step's arguments are the
# GNU linker's command line, which ld.lld takes as it is (mingw's emulation, -m i386pe or i386pep,
# selects its Windows linker; it ignores the options of GCC's LTO plugin).
set -uo pipefail
line=$("$@" -### 2>&1 | grep -E '^ "?[^ "]*/collect2"? ') || {
  echo "link-lld.sh: the compiler gave no linker step for: $*" >&2
  exit 1
}
# The driver quotes each argument but plain names in double quotes, with \ before " \ and $ alone; a
# backquote, which it leaves bare, is quoted here before the shell reads the words back.
eval "set -- ${line//\`/\\\`}"
shift   # (collect2, the driver's own step)
exec ld.lld "$@"
