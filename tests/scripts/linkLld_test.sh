#!/usr/bin/env bash
# The Windows test programs' link launcher (scripts/link-lld.sh) over a small program built here with
# both cross compilers and linked as the build links a test program (a resource object, the static
# runtime, an export and so CMake's import library, the image version): through the launcher it is
# linked by ld.lld (the linker's version in the program's header; 2 where the GNU linker made it), into
# a folder whose name holds a space, a quote, a backslash, a dollar and a backquote, and the i686 and
# x86_64 programs pass the import-table check; a link that fails fails with the linker's own line.
# Writes Google Test style results to $1 when given; skipped (77) without ld.lld.
set -uo pipefail
cd "$(dirname "$0")/../.."
source tests/scripts/testLib.sh
root=$PWD
results=${1:-}
if ! command -v ld.lld >/dev/null; then
  echo "link_lld: no ld.lld on this machine (scripts/deps.sh installs it): nothing to try"
  exit "$SKIPPED"
fi
work_folder_open "$results"   # (its EXIT trap removes the folder)
cd "$work"

cat >hello.cpp <<'END'
#include <windows.h>

#include <stdexcept>
#include <string>

extern "C" int notDefinedAnywhere();

// An export, as most test programs have (Google Test's): the link writes its import library.
extern "C" __declspec(dllexport) int helloExported() { return 1; }

// A thrown and caught exception (the unwinder of each architecture), a string of the resource object.
int main() {
  char text[64] = "";
  LoadStringA(GetModuleHandleA(nullptr), 1, text, sizeof text);
  try {
    throw std::runtime_error(text);
  } catch (const std::exception& e) {
#ifdef UNDEFINED
    return notDefinedAnywhere();
#endif
    return std::string(e.what()) == "linked" ? 0 : 1;
  }
}
END
printf 'STRINGTABLE\nBEGIN\n  1 "linked"\nEND\n' >hello.rc
odd='a b"c\d$HOME`true`'   # (a folder name with each character the driver's quoting treats apart)
mkdir -p "$odd"

# link ARCH NAME OUT LAUNCHER: NAME-ARCH.o and hello-ARCH.res linked into OUT as CMake links a test
# program, through LAUNCHER when it is not "-"
link() {
  local arch=$1 name=$2 out=$3 launcher=$4
  [ "$launcher" = - ] && launcher=
  $launcher "$arch-w64-mingw32-g++-posix" -O2 -static -static-libgcc -static-libstdc++ "hello-$arch.res" \
    "$name-$arch.o" -o "$out" "-Wl,--out-implib,${out%.exe}.dll.a" -Wl,--major-image-version,0,--minor-image-version,0 2>&1
}
# linker_version FILE: the major linker version in a program's optional header (lld 14: 14, GNU ld 2.40: 2)
linker_version() {
  python3 -c 'import struct, sys
b = open(sys.argv[1], "rb").read(); pe = struct.unpack_from("<I", b, 0x3C)[0]
print(b[pe + 24 + 2])' "$1"
}

built=1
for arch in i686 x86_64; do
  "$arch-w64-mingw32-g++-posix" -O1 -c hello.cpp -o "hello-$arch.o" &&
    "$arch-w64-mingw32-g++-posix" -c hello.cpp -DUNDEFINED -o "undefined-$arch.o" &&
    "$arch-w64-mingw32-windres" -O coff hello.rc -o "hello-$arch.res" || built=0
done
verdict TheFixturesBuildWithBothCompilers "$built" "a compile failed (its output above)"
((built)) || { write_results "$results" linkLld LinkLld; exit; }

for arch in i686 x86_64; do
  out=$(link "$arch" hello "gnu-$arch.exe" -); status=$?
  version=$(linker_version "gnu-$arch.exe" 2>/dev/null)
  [ "$status" = 0 ] && [ "$version" = 2 ]
  verdict "TheDriverAloneLinksWithTheGnuLinker_$arch" $((! $?)) "status $status, linker version '$version': $out"

  program="$odd/hello-$arch.exe"
  out=$(link "$arch" hello "$program" "$root/scripts/link-lld.sh"); status=$?
  version=$(linker_version "$program" 2>/dev/null)
  [ "$status" = 0 ] && [ "$version" = 14 ] && [ -f "$odd/hello-$arch.dll.a" ]
  verdict "TheLauncherLinksWithLld_$arch" $((! $?)) \
    "status $status, linker version '$version', import library $(ls "$odd/hello-$arch.dll.a" 2>&1): $out"

  out=$(link "$arch" undefined "undefined-$arch.exe" "$root/scripts/link-lld.sh"); status=$?
  [ "$status" != 0 ] && grep -q "undefined symbol: .*notDefinedAnywhere" <<<"$out" && ! [ -f "undefined-$arch.exe" ]
  verdict "AFailedLinkFailsWithTheLinkersLine_$arch" $((! $?)) "status $status: $out"
done

out=$(python3 "$root/scripts/check-imports.py" "$odd/hello-i686.exe" "$odd/hello-x86_64.exe" 2>&1); status=$?
[ "$status" = 0 ] && grep -q "^import tables: 2 programs (1 pair)" <<<"$out"
verdict TheLinkedPairPassesTheImportCheck $((! $?)) "status $status: $out"

write_results "$results" linkLld LinkLld
