#!/usr/bin/env bash
# The import-table check (scripts/check-imports.py) over small programs built here with both cross
# compilers: one calling comdlg32 through a delay-import library made as the build once made it (its
# i686 slot holds 0 in the file), one linked the ordinary way, and a pair whose imports differ; then
# copies with one slot spoilt (found by binutils, not by the check's own reader), a cut file, and two
# build folders paired by what their build.ninja links. Writes Google Test style results to $1 when
# given; works in $2 (a build folder; build by default).
set -uo pipefail
cd "$(dirname "$0")/../.."
source tests/scripts/testLib.sh
root=$PWD
results=${1:+$(realpath -m -- "$1")}
work=$(cd "${2:-build}" && pwd)/importcheck-test
rm -rf "$work"; mkdir -p "$work"
trap 'rm -rf "$work"' EXIT
cd "$work"

cat >title.cpp <<'END'
#include <windows.h>

#include <commdlg.h>

// The file title of the first argument; ONE_MORE_I686 and ONE_MORE_X86_64 add a call the twin lacks.
int main(int argc, char** argv) {
  char title[MAX_PATH];
  int status = GetFileTitleA(argc > 1 ? argv[1] : "a\\b.txt", title, sizeof title);
#ifdef ONE_MORE_I686
  status += static_cast<int>(CommDlgExtendedError());
#endif
#ifdef ONE_MORE_X86_64
  status += MessageBeep(MB_OK) ? 0 : 1;
#endif
  return status;
}
END

# The delay-import library of comdlg32 as the build made it: each function with, for i686, the bytes of
# its arguments (stdcall names), imported there by the plain name (dlltool -k).
delayed_library() {   # delayed_library ARCH: lib<ARCH>-comdlg32-delayed.a
  local arch=$1 fn kill_at= def="LIBRARY comdlg32.dll"$'\n'"EXPORTS"$'\n'
  for fn in GetFileTitleA:12 GetOpenFileNameA:4 GetSaveFileNameA:4; do
    if [ "$arch" = i686 ]; then def+="${fn%:*}@${fn#*:}"$'\n'; kill_at=-k; else def+="${fn%:*}"$'\n'; fi
  done
  printf '%s' "$def" >"$arch-comdlg32.def"
  "$arch-w64-mingw32-dlltool" $kill_at -d "$arch-comdlg32.def" -y "lib$arch-comdlg32-delayed.a"
}
# program NAME ARCH ARGS...: NAME-ARCH.exe from title.cpp, linked as the build links its programs
program() {
  local name=$1 arch=$2
  shift 2
  "$arch-w64-mingw32-g++-posix" -O1 -static -static-libgcc -static-libstdc++ title.cpp -o "$name-$arch.exe" "$@"
}
built=1
for arch in i686 x86_64; do
  delayed_library "$arch" &&
    program delayed "$arch" "lib$arch-comdlg32-delayed.a" &&
    program plain "$arch" -lcomdlg32 &&
    program differ "$arch" -lcomdlg32 "-DONE_MORE_${arch^^}" || built=0
done
verdict TheFixturesBuildWithBothCompilers "$built" "a compile or link failed (its output above)"
((built)) || { write_results "$results" importCheck ImportCheck; exit; }

python=$(python3 -c 'import sys; print(sys.executable)')  # once: a version manager's shim is slow to start
check() { "$python" "$root/scripts/check-imports.py" "$@" 2>&1; }

# offset_of FILE ADDRESS: the file offset that holds the byte loaded at ADDRESS (objdump's sections)
offset_of() {
  local idx name size vma lma off _
  while read -r idx name size vma lma off _; do
    [[ $idx =~ ^[0-9]+$ && $off =~ ^[0-9a-f]+$ ]] || continue
    if ((0x$vma <= $2 && $2 < 0x$vma + 0x$size)); then echo $((0x$off + $2 - 0x$vma)); return; fi
  done < <(x86_64-w64-mingw32-objdump -h "$1")
  return 1
}
# symbol FILE NAME, section FILE NAME: the address of a symbol, of a section
symbol() { x86_64-w64-mingw32-nm "$1" | awk -v s="$2" '$3 == s { print "0x" $1 }'; }
section() { x86_64-w64-mingw32-objdump -h "$1" | awk -v s="$2" '$2 == s { print "0x" $4 }'; }
# spoil FROM TO SYMBOL VALUE BYTES: TO, a copy of FROM whose BYTES bytes at SYMBOL hold VALUE (little-endian)
spoil() {
  local at i bytes=
  cp "$1" "$2"
  at=$(symbol "$1" "$3") && [ -n "$at" ] && at=$(offset_of "$1" "$at") || { echo "no $3 in $1"; return 1; }
  for ((i = 0; i < $5; i++)); do bytes+=$(printf '\\%03o' $((($4 >> (8 * i)) & 255))); done
  printf "$bytes" | dd of="$2" bs=1 seek="$at" conv=notrunc status=none
}

run() { checked_run "$@"; }   # run NAME RC ARGS... -- WANT...: the check over ARGS (testLib.sh)

run TheOldDelayLoadFailsOnTheI686ZeroSlot 1 delayed-i686.exe delayed-x86_64.exe -- \
  "delayed-i686.exe: comdlg32.dll: GetFileTitleA: its delay-load slot holds 0" "!delayed-x86_64.exe"
run TheOrdinaryLinkPasses 0 plain-i686.exe plain-x86_64.exe -- \
  "import tables: 2 programs (1 pair), " " slots checked: each slot leads where it must, and each pair imports alike"
run ADifferingImportIsNamedBothWays 1 differ-i686.exe differ-x86_64.exe -- \
  "differ-i686.exe: comdlg32.dll: CommDlgExtendedError: imported by the i686 program, not by its x86_64 twin differ-x86_64" \
  "differ-x86_64.exe: user32.dll: MessageBeep: imported by the x86_64 program, not by its i686 twin differ-i686.exe" \
  "!GetFileTitleA"
run APairGivenTheWrongWayRoundIsNamed 1 plain-x86_64.exe plain-i686.exe -- \
  "plain-x86_64.exe: an x86_64 program, not an i686 one" "plain-i686.exe: an i686 program, not an x86_64 one"

# Slots spoilt in copies: an ordinary slot that no longer names its import, a delay-load slot that
# leads into data instead of code. (A copy that could not be spoilt passes the check: its case fails.)
spoil plain-i686.exe zeroed-i686.exe '__imp__GetFileTitleA@12' 0 4
run AnOrdinarySlotThatNamesNothingFails 1 zeroed-i686.exe plain-x86_64.exe -- \
  "zeroed-i686.exe: comdlg32.dll: GetFileTitleA: its import address slot holds 0 where its lookup table holds 0x" \
  "!plain-x86_64.exe:"
data=$(printf %#x "$(section delayed-x86_64.exe .data)")
spoil delayed-x86_64.exe intodata-x86_64.exe __imp_GetFileTitleA "$data" 8
run ADelaySlotIntoDataFails 1 delayed-i686.exe intodata-x86_64.exe -- \
  "intodata-x86_64.exe: comdlg32.dll: GetFileTitleA: its delay-load slot holds $data, outside the image's code"
head -c 2000 plain-i686.exe >cut-i686.exe
run ACutProgramIsNamed 1 cut-i686.exe plain-x86_64.exe -- "cut-i686.exe: section .text runs past the file's end"

# Two build folders: each program both link (build.ninja) and hold is paired, and only those.
for arch in i686 x86_64; do
  mkdir -p "builds/$arch/sub"
  printf 'build %s: phony sub/%s\n' delayed.exe delayed.exe plain.exe plain.exe >"builds/$arch/build.ninja"
  cp "plain-$arch.exe" "builds/$arch/sub/plain.exe"
  cp "delayed-$arch.exe" "builds/$arch/sub/delayed.exe"
done
cp differ-i686.exe builds/i686/sub/unlisted.exe   # (not linked there: not paired)
run TheBuildFoldersArePairedByWhatTheyLink 1 --builds builds/i686 builds/x86_64 -- \
  "builds/i686/sub/delayed.exe: comdlg32.dll: GetFileTitleA: its delay-load slot holds 0" "!plain.exe" "!unlisted.exe"
rm builds/x86_64/sub/delayed.exe
run AProgramMissingFromOneBuildIsLeftOut 0 --builds builds/i686 builds/x86_64 -- "import tables: 2 programs (1 pair), "

write_results "$results" importCheck ImportCheck
