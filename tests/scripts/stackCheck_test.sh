#!/usr/bin/env bash
# The stack check of the render (scripts/check-stack.py) over small programs built here from assembly with
# both cross toolchains, each function a case that the engine's render calls: a loop that loads a spilled
# gain in each pass; a count stepped in its stack slot in the i686 loop alone (PLANT_IN_PLACE, else in a
# register); a phase loaded early in the pass and stored late (PLANT_LATE, else stored first and loaded
# after); the same slot changed in place in both builds; 16-byte stores overwritten later in the pass
# with, between them, a load of part of one, a call that takes it as its arguments, a call given its
# address, a string move that copies it (PLANT_DEAD takes each of those away, in both builds); a store
# only an indexed load of a stack array might read, reported; a function that realigns the stack; a
# function of one build alone. Each plant must be named (function, address, instruction or slot) and
# fail; with the plants taken away the programs pass and their figures and the realigned function are
# reported.
# And the render's entries, over small C++ programs built as the i686 program is (the render's file on
# the 16-byte stack rule, the rest on the 32-bit convention's own, with the build's compile commands
# beside them): a block entry that code outside the render calls and a tap whose address it takes, each
# realigning (PLANT_UNMARKED, PLANT_HOOK take that away), a routine table the render's loop calls through
# (described, or not); and functions handed to the system in each way the program may hand them, each
# keeping vectors on its stack read through a stepped pointer (a window procedure stored by a helper
# through its pointer, two from a table of records at a run-time index, a thread routine, a COM object's
# methods handed to RegisterDragDrop, timer routines returned by a function and kept before SetTimer): on
# the convention's rule each realigns, as the compiler wants, and the check passes; compiled on the
# render's rule, each fails with its line. An enumeration callback whose file no compile command
# compiles fails, unless the description says why. Writes Google Test style results to $1 when given.
set -uo pipefail
cd "$(dirname "$0")/../.."
source tests/scripts/testLib.sh
root=$PWD
results=${1:+$(realpath -m -- "$1")}
work_folder_open "$results"
cd "$work"

cat >render.txt <<'END'
entry audioThreadEntry
engine engineRender
END
# The cases, as the i686 build's compiler would write them (the slots %esp-based, C names with "_").
cat >stack32.S <<'END'
// (each function's symbol typed as a function, as the compiler writes it: the x87 check's reading
// places functions in their source files by those)
#define FUNC(name) .def name; .scl 2; .type 32; .endef; name:
        .file   "oscSample.cpp"
        .text
        nop                              # (the linker's own symbols name the text's first byte)
        .globl  _engineRender
FUNC(_engineRender)
        sub     $0x1c,%esp
        call    _cleanLoop
        call    _inPlaceCount
        call    _lateStore
        call    _sameCarried
        call    _deadStore
        call    _argumentStore
        call    _escapedStore
        call    _copiedStore
        call    _indexedStore
        call    _realigned
        call    _i686Only
        add     $0x1c,%esp
        ret
FUNC(_helper)
        ret
FUNC(_i686Only)
        ret
FUNC(_cleanLoop)                      # a gain spilled before the loop, loaded in each pass
        sub     $0x1c,%esp
        movss   %xmm0,0x10(%esp)
        mov     $64,%ecx
        xorps   %xmm1,%xmm1
1:      addss   0x10(%esp),%xmm1
        sub     $1,%ecx
        jne     1b
        movss   %xmm1,(%esp)
        add     $0x1c,%esp
        ret
FUNC(_inPlaceCount)
        sub     $0x1c,%esp
        movl    $0,0x8(%esp)
        xor     %edx,%edx
        mov     $64,%ecx
1:
#ifdef PLANT_IN_PLACE
        addl    $1,0x8(%esp)             # the count stepped in its slot
#else
        add     $1,%edx
#endif
        sub     $1,%ecx
        jne     1b
        mov     0x8(%esp),%eax
        add     %edx,%eax
        add     $0x1c,%esp
        ret
FUNC(_lateStore)
        sub     $0x1c,%esp
        movl    $0,0xc(%esp)
        xor     %edx,%edx
        mov     $64,%ecx
1:
#ifdef PLANT_LATE
        mov     0xc(%esp),%eax           # the phase of the pass before, loaded first
        add     $3,%edx
        add     %edx,%eax
        mov     %eax,0xc(%esp)           # and stored last
#else
        add     $3,%edx
        mov     %edx,0xc(%esp)           # stored first
        mov     0xc(%esp),%eax           # and loaded after, in the same pass
        add     %eax,%edx
#endif
        sub     $1,%ecx
        jne     1b
        mov     0xc(%esp),%eax
        add     $0x1c,%esp
        ret
FUNC(_sameCarried)                    # changed in place in both builds
        sub     $0x1c,%esp
        movl    $0,0x8(%esp)
        mov     $64,%ecx
1:      addl    $1,0x8(%esp)
        sub     $1,%ecx
        jne     1b
        mov     0x8(%esp),%eax
        add     $0x1c,%esp
        ret
FUNC(_deadStore)
        sub     $0x3c,%esp
        mov     $64,%ecx
1:      movups  %xmm0,0x10(%esp)
#ifndef PLANT_DEAD
        mov     0x18(%esp),%eax          # a lane of it read back
        add     %eax,%edx
#endif
        addps   %xmm1,%xmm0
        movups  %xmm0,0x10(%esp)         # stored again in the pass
        sub     $1,%ecx
        jne     1b
        movups  0x10(%esp),%xmm2
        add     $0x3c,%esp
        ret
FUNC(_argumentStore)
        push    %ebx
        sub     $0x28,%esp
        mov     $64,%ebx
1:      movups  %xmm0,(%esp)             # the four arguments of a call
#ifndef PLANT_DEAD
        call    _helper
#endif
        movups  %xmm1,(%esp)
        call    _helper
        sub     $1,%ebx
        jne     1b
        add     $0x28,%esp
        pop     %ebx
        ret
FUNC(_escapedStore)
        push    %ebx
        sub     $0x38,%esp
        mov     $64,%ebx
1:      movups  %xmm0,0x20(%esp)         # a local the call is given the address of
#ifndef PLANT_DEAD
        lea     0x20(%esp),%eax
        mov     %eax,(%esp)              # (passed on the stack: no register holds it at the call)
        xor     %eax,%eax
#endif
        call    _helper
        movups  %xmm1,0x20(%esp)
        sub     $1,%ebx
        jne     1b
        movups  0x20(%esp),%xmm2
        add     $0x38,%esp
        pop     %ebx
        ret
FUNC(_copiedStore)
        push    %esi
        push    %edi
        sub     $0x44,%esp
        mov     $64,%edx
1:      movups  %xmm0,0x10(%esp)         # a local a string move copies
#ifndef PLANT_DEAD
        lea     0x10(%esp),%esi
        lea     0x20(%esp),%edi
        mov     $4,%ecx
        rep movsl %ds:(%esi),%es:(%edi)
#endif
        movups  %xmm1,0x10(%esp)
        sub     $1,%edx
        jne     1b
        movups  0x10(%esp),%xmm2
        movups  0x20(%esp),%xmm3
        add     $0x44,%esp
        pop     %edi
        pop     %esi
        ret
FUNC(_indexedStore)
        sub     $0x5c,%esp
        mov     $64,%ecx
1:      movups  %xmm0,0x10(%esp)         # read by nothing, unless the indexed load below reaches it
        addps   %xmm1,%xmm0
        sub     $1,%ecx
        jne     1b
        movss   0x30(%esp,%eax,4),%xmm2  # an element of a stack array above it
        add     $0x5c,%esp
        ret
FUNC(_realigned)
        push    %ebp
        mov     %esp,%ebp
        and     $0xfffffff0,%esp
        sub     $0x20,%esp
        movaps  %xmm0,(%esp)
        movaps  (%esp),%xmm1
        leave
        ret
END
# Their twins, as the x86_64 build's compiler would write them (a count and a phase in registers).
cat >stack64.S <<'END'
        .file   "oscSample.cpp"
        .text
        nop
        .globl  engineRender
engineRender:
        sub     $0x28,%rsp
        call    cleanLoop
        call    inPlaceCount
        call    lateStore
        call    sameCarried
        call    deadStore
        call    argumentStore
        call    escapedStore
        call    copiedStore
        call    indexedStore
        call    realigned
        call    x86_64Only
        add     $0x28,%rsp
        ret
helper:
        ret
x86_64Only:
        ret
cleanLoop:
        sub     $0x38,%rsp
        movss   %xmm0,0x20(%rsp)
        mov     $64,%ecx
        xorps   %xmm1,%xmm1
1:      addss   0x20(%rsp),%xmm1
        sub     $1,%ecx
        jne     1b
        add     $0x38,%rsp
        ret
inPlaceCount:
        xor     %edx,%edx
        mov     $64,%ecx
1:      add     $1,%edx
        sub     $1,%ecx
        jne     1b
        mov     %edx,%eax
        ret
lateStore:
        xor     %edx,%edx
        xor     %eax,%eax
        mov     $64,%ecx
1:      add     $3,%edx
        add     %edx,%eax
        sub     $1,%ecx
        jne     1b
        ret
sameCarried:
        sub     $0x38,%rsp
        movl    $0,0x28(%rsp)
        mov     $64,%ecx
1:      addl    $1,0x28(%rsp)
        sub     $1,%ecx
        jne     1b
        mov     0x28(%rsp),%eax
        add     $0x38,%rsp
        ret
deadStore:
        sub     $0x48,%rsp
        mov     $64,%ecx
1:      movups  %xmm0,0x20(%rsp)
#ifndef PLANT_DEAD
        mov     0x28(%rsp),%eax
        add     %eax,%edx
#endif
        addps   %xmm1,%xmm0
        movups  %xmm0,0x20(%rsp)
        sub     $1,%ecx
        jne     1b
        movups  0x20(%rsp),%xmm2
        add     $0x48,%rsp
        ret
argumentStore:
        push    %rbx
        sub     $0x40,%rsp
        mov     $64,%ebx
1:      movups  %xmm0,0x20(%rsp)         # the fifth and sixth arguments of a call
#ifndef PLANT_DEAD
        call    helper
#endif
        movups  %xmm1,0x20(%rsp)
        call    helper
        sub     $1,%ebx
        jne     1b
        add     $0x40,%rsp
        pop     %rbx
        ret
escapedStore:
        push    %rbx
        sub     $0x40,%rsp
        mov     $64,%ebx
1:      movups  %xmm0,0x30(%rsp)
#ifndef PLANT_DEAD
        lea     0x30(%rsp),%rcx              # (passed in a register)
#endif
        call    helper
        movups  %xmm1,0x30(%rsp)
        sub     $1,%ebx
        jne     1b
        movups  0x30(%rsp),%xmm2
        add     $0x40,%rsp
        pop     %rbx
        ret
copiedStore:
        push    %rsi
        push    %rdi
        sub     $0x48,%rsp
        mov     $64,%edx
1:      movups  %xmm0,0x20(%rsp)
#ifndef PLANT_DEAD
        lea     0x20(%rsp),%rsi
        lea     0x30(%rsp),%rdi
        mov     $2,%ecx
        rep movsq %ds:(%rsi),%es:(%rdi)
#endif
        movups  %xmm1,0x20(%rsp)
        sub     $1,%edx
        jne     1b
        movups  0x20(%rsp),%xmm2
        movups  0x30(%rsp),%xmm3
        add     $0x48,%rsp
        pop     %rdi
        pop     %rsi
        ret
indexedStore:
        sub     $0x68,%rsp
        mov     $64,%ecx
1:      movups  %xmm0,0x20(%rsp)
        addps   %xmm1,%xmm0
        sub     $1,%ecx
        jne     1b
        movss   0x40(%rsp,%rax,4),%xmm2
        add     $0x68,%rsp
        ret
realigned:
        sub     $0x28,%rsp
        movaps  %xmm0,(%rsp)
        add     $0x28,%rsp
        ret
END

# The programs: clean (no plant), and one for each plant, in both builds.
built=1
for variant in clean in_place late dead; do
  flags=()
  [ "$variant" = clean ] || flags=("-DPLANT_${variant^^}")
  i686-w64-mingw32-gcc -nostdlib -Wl,--entry=_engineRender "${flags[@]}" stack32.S -o "${variant}32.exe" &&
    x86_64-w64-mingw32-gcc -nostdlib -Wl,--entry=engineRender "${flags[@]}" stack64.S -o "${variant}64.exe" ||
    built=0
done
verdict TheFixturesBuildWithBothCrossToolchains "$built" "an assembly or link failed (its output above)"
((built)) || { write_results "$results" stackCheck StackCheck; exit; }

python=$(python3 -c 'import sys; print(sys.executable)')
# check ARGS...: the check's output over ARGS (and its status), run once for each ARGS
check() {
  local key
  key=runs/$(printf '%s_' "$@" | tr -c 'a-zA-Z0-9_.\n' _)
  mkdir -p runs
  [ -f "$key" ] || { "$python" "$root/scripts/check-stack.py" "$@" >"$key" 2>&1; echo $? >"$key.status"; }
  cat "$key"
  return "$(cat "$key.status")"
}
want_grep=(-E)
run() { checked_run "$@"; }
at='[0-9a-f]+'
clean=(--render render.txt clean32.exe clean64.exe)
more='more slots from pass to pass in i686 than in x86_64'
carries='carries 1 slot from pass to pass through the stack, its x86_64 twin 0'
dead='a dead store in an innermost loop'
# row NAME FIGURES...: a table row's pattern, the i686 figures then the x86_64 ones (R, loops, stored,
# loaded, carried, in place)
row() {
  local name=$1 a b
  shift
  a=$(printf ' +%s' "${@:1:6}") b=$(printf ' +%s' "${@:7:6}")
  echo "^ *${a# +} \|${b} \| ${name} \(oscSample\.cpp\)$"
}

# The programs without plants: the check passes, says first what it can miss, and reports the figures.
run TheCleanProgramsPassAndTheirFiguresAreReported 0 "${clean[@]}" -- \
  '^check-stack: ' '^  what this reading can miss: ' \
  '^clean32\.exe \| clean64\.exe: passed: 13 render functions, 12 twins; i686 \| x86_64: realign the stack 1 \| 0 ' \
  '\(i686: 1 to 16 bytes\); innermost loops 9 \| 9; slots stored in a pass 8 \| 6, loaded 4 \| 3, ' \
  'carried from pass to pass 1 \| 1 in 1 \| 1 functions \(changed in place: 1 \| 1 instructions\); ' \
  'dead stores 0 \| 0 \(and 1 \| 1 if no indexed load reads below its displacement\)$' \
  "$(row cleanLoop - 1 0 1 0 0 - 1 0 1 0 0)" "$(row lateStore - 1 1 1 0 0 - 1 0 0 0 0)" '!faults'
run TheSameSlotCarriedInBothBuildsPasses 0 "${clean[@]}" -- "$(row sameCarried - 1 1 1 1 1 - 1 1 1 1 1)" '!carries'
run AStoreReadByAPartialLoadACallOrAStringMoveIsNotDead 0 "${clean[@]}" -- \
  "$(row deadStore - 1 1 1 0 0 - 1 1 1 0 0)" "$(row argumentStore - 1 1 0 0 0 - 1 1 0 0 0)" \
  "$(row escapedStore - 1 2 0 0 0 - 1 1 0 0 0)" "$(row copiedStore - 1 1 0 0 0 - 1 1 0 0 0)" "!$dead"
run AStoreOnlyAnIndexedLoadMightReadIsReportedNotFailed 0 "${clean[@]}" -- \
  '^  stores in innermost loops dead if no indexed load reads below its displacement \(reported, not failed: an ' \
  'index may be negative\) \(2\):$' \
  "^    i686: indexedStore \(oscSample\.cpp\): $at: movups %xmm0,0x10\(%esp\)$" \
  "^    x86_64: indexedStore \(oscSample\.cpp\): $at: movups %xmm0,0x20\(%rsp\)$" \
  "$(row indexedStore - 1 1 0 0 0 - 1 1 0 0 0)" "!$dead"
run ARealignedFunctionIsReportedNotFailed 0 "${clean[@]}" -- \
  '^  realign the stack in i686 \(1\): realigned$' '^  realign the stack in x86_64 \(0\)$' \
  "$(row realigned R 0 0 0 0 0 - 0 0 0 0 0)"
run AFunctionOfOneBuildAloneIsReported 0 "${clean[@]}" -- \
  '^  in the i686 render without an x86_64 twin of that name \(1\): i686Only \(oscSample\.cpp\) \(carried 0\)$' \
  '^  called by the x86_64 twins, not named in the i686 program \(1\): x86_64Only$'

# Each plant: named and failed.
run ACountSteppedInItsSlotInTheI686LoopAloneFails 1 --render render.txt in_place32.exe in_place64.exe -- \
  "^in_place32\.exe: inPlaceCount \(oscSample\.cpp\): $carries: 0x8\(%esp\) \(addl at $at\)$" \
  "^in_place32\.exe \| in_place64\.exe: FAILED: 1 function carries $more, 0 dead stores: " \
  "$(row inPlaceCount - 1 1 1 1 1 - 1 0 0 0 0)" '!lateStore \(oscSample\.cpp\): carries'
run ASlotStoredLateInThePassAndLoadedEarlyFails 1 --render render.txt late32.exe late64.exe -- \
  "^late32\.exe: lateStore \(oscSample\.cpp\): $carries: 0xc\(%esp\) \(mov at $at\)$" \
  "$(row lateStore - 1 1 1 1 0 - 1 0 0 0 0)" '!inPlaceCount \(oscSample\.cpp\): carries'
wants=()
for build in 32 64; do
  sp=$([ $build = 32 ] && echo esp || echo rsp)
  wants+=("^dead$build\.exe: deadStore \(oscSample\.cpp\): $at: movups %xmm0,0x[0-9a-f]+\(%$sp\): $dead"
          "^dead$build\.exe: argumentStore \(oscSample\.cpp\): $at: movups %xmm0,(0x20)?\(%$sp\): $dead"
          "^dead$build\.exe: escapedStore \(oscSample\.cpp\): $at: movups %xmm0,0x[0-9a-f]+\(%$sp\): $dead"
          "^dead$build\.exe: copiedStore \(oscSample\.cpp\): $at: movups %xmm0,0x[0-9a-f]+\(%$sp\): $dead")
done
run Dead16ByteStoresFailInEitherBuild 1 --render render.txt dead32.exe dead64.exe -- "${wants[@]}" \
  "^dead32\.exe \| dead64\.exe: FAILED: 0 functions carry $more, 8 dead stores: .* dead stores 4 \| 4 " \
  '!movups %xmm1' '!carries'
run TwoPairsOfProgramsAreReadEach 1 "${clean[@]}" in_place32.exe in_place64.exe -- \
  '^clean32\.exe \| clean64\.exe: passed: ' '^in_place32\.exe \| in_place64\.exe: FAILED: ' \
  '^in_place32\.exe: inPlaceCount ' '^  \(and 9 functions as above\)$'

# A function the description gives a reason for carrying more: reported with it, not failed; the same
# line for a function that carries no more than its twin fails.
{ cat render.txt; echo 'carries inPlaceCount: its count lives in memory by design'; } >render-carries.txt
run AFunctionTheDescriptionGivesAReasonForIsReportedNotFailed 0 --render render-carries.txt in_place32.exe \
  in_place64.exe -- '^  carrying more slots from pass to pass than their x86_64 twins, as the description says why' \
  "^    inPlaceCount \(oscSample\.cpp\): 1 \| 0: its count lives in memory by design$" '!faults'
run AReasonForAFunctionThatCarriesNoMoreFails 1 --render render-carries.txt clean32.exe clean64.exe -- \
  '^clean32\.exe: inPlaceCount: the description gives why it carries more slots from pass to pass than its' \
  '!carrying more slots from pass to pass than their'
# The render's entries. The programs' sources: the render (its block entry, a routine table its loop calls
# through, a tap handed out through a hook), the functions handed to the system, the code outside the
# render that calls in, and an enumeration callback alone in a file named as one of the tree's.
cat >fixture.h <<'END'
#pragma once
#include <xmmintrin.h>
// An entry of the render, called from outside it: realigns on entry (PLANT_UNMARKED takes that away).
#define ENTRY __attribute__((force_align_arg_pointer))
typedef float (*Hook)(const float*, int);
// The render (render.cpp, on the 16-byte rule)
float renderBlock(const float* samples, int count);
float renderTap(const float* samples, int count);
// The functions handed to the system (plants.cpp, on either rule)
void plantsInstall(int kind);
// Vectors kept on the stack and read through a stepped pointer, as the compiler writes a loop over them;
// the result kept where the compiler cannot drop it.
extern volatile float g_sink;
static inline float stackVectors(int seed) {
  __m128 v[12];
  for (int k = 0; k < 12; ++k) v[k] = _mm_set1_ps(static_cast<float>(seed + k));
  __m128 sum = _mm_set1_ps(1.0f);
  for (const __m128* p = v; p != v + 12; p += 1 + (seed & 1)) sum = _mm_mul_ps(_mm_add_ps(sum, *p), *p);
  return _mm_cvtss_f32(sum);
}
END
cat >render.cpp <<'END'
// The render: a block entry, a routine table its loop calls through, and a tap that code outside the
// render is handed.
#include "fixture.h"
typedef float (*Routine)(const float*, int);
static float routineA(const float* s, int n) { return stackVectors(n) + s[0]; }
static float routineB(const float* s, int n) { return stackVectors(n + 1) * s[0]; }
Routine g_routines[2] = {routineA, routineB};
__attribute__((noinline)) float renderAll(const float* s, int n) {
  float t = 0;
  for (int k = 0; k < n; ++k) t += g_routines[k & 1](s + k, n);
  return t;
}
#ifndef PLANT_UNMARKED
ENTRY
#endif
float renderBlock(const float* s, int n) { return renderAll(s, n); }
#ifndef PLANT_HOOK
ENTRY
#endif
float renderTap(const float* s, int n) { return stackVectors(n) + s[n - 1]; }
END
cat >plants.cpp <<'END'
// Functions handed to the system in the ways the program may hand them, each keeping vectors on its
// stack: a window procedure stored by a helper through its pointer, window procedures from a table of
// records at a run-time index, a thread routine, the methods of COM objects (static and on the heap)
// handed to RegisterDragDrop, timer routines returned by a function and kept before SetTimer.
#include <windows.h>
#include <ole2.h>
#include "fixture.h"

static LRESULT CALLBACK procStored(HWND w, UINT m, WPARAM a, LPARAM b) {
  return static_cast<LRESULT>(stackVectors(static_cast<int>(m))) + DefWindowProcA(w, m, a, b);
}
static LRESULT CALLBACK procKindA(HWND w, UINT m, WPARAM a, LPARAM b) {
  return static_cast<LRESULT>(stackVectors(static_cast<int>(a))) + DefWindowProcA(w, m, a, b);
}
static LRESULT CALLBACK procKindB(HWND w, UINT m, WPARAM a, LPARAM b) {
  return static_cast<LRESULT>(stackVectors(static_cast<int>(b))) + DefWindowProcA(w, m, a, b);
}
struct WindowKind {
  const char* name;
  WNDPROC proc;
};
static const WindowKind g_kinds[] = {{"PlantKindA", procKindA}, {"PlantKindB", procKindB}};
__attribute__((noipa)) static void putProc(WNDCLASSA* wc, WNDPROC proc) { wc->lpfnWndProc = proc; }

static DWORD WINAPI threadRoutine(void* arg) { return static_cast<DWORD>(stackVectors(*static_cast<int*>(arg))); }

static void CALLBACK timerA(HWND, UINT, UINT_PTR id, DWORD) { g_sink = stackVectors(static_cast<int>(id)); }
static void CALLBACK timerB(HWND, UINT, UINT_PTR id, DWORD t) { g_sink = stackVectors(static_cast<int>(id + t)); }
__attribute__((noipa)) static TIMERPROC pickTimer(int kind) { return kind & 1 ? timerA : timerB; }

struct DropTarget : IDropTarget {
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override {
    *out = this;
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE DragEnter(IDataObject*, DWORD keys, POINTL, DWORD* effect) override {
    *effect = static_cast<DWORD>(stackVectors(static_cast<int>(keys)));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE DragOver(DWORD keys, POINTL, DWORD* effect) override {
    *effect = static_cast<DWORD>(stackVectors(static_cast<int>(keys) + 1));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE DragLeave() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE Drop(IDataObject*, DWORD keys, POINTL, DWORD* effect) override {
    *effect = static_cast<DWORD>(stackVectors(static_cast<int>(keys) + 2));
    return S_OK;
  }
};
static DropTarget g_dropTarget;

#ifdef PLANTS_ON_RENDER_RULE
ENTRY   // (called from outside the render when this file is compiled on the render's rule)
#endif
void plantsInstall(int kind) {
  WNDCLASSA wc = {};
  wc.lpszClassName = "PlantStored";
  putProc(&wc, procStored);
  RegisterClassA(&wc);
  wc.lpszClassName = g_kinds[kind & 1].name;
  wc.lpfnWndProc = g_kinds[kind & 1].proc;
  RegisterClassA(&wc);
  static int seed = 3;
  CloseHandle(CreateThread(nullptr, 0, threadRoutine, &seed, 0, nullptr));
  TIMERPROC timer = pickTimer(kind);
  SetTimer(nullptr, 0, 10, timer);
  HWND window = CreateWindowA("PlantStored", "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  RegisterDragDrop(window, &g_dropTarget);
  RegisterDragDrop(window, new DropTarget);
}
END
cat >main.cpp <<'END'
// Outside the render: calls its block entry, and keeps its tap in a hook that another function calls.
#include "fixture.h"
Hook g_hook;
volatile float g_sink;
__attribute__((noipa)) static float callHook(const float* s, int n) { return g_hook(s, n); }
int main(int argc, char**) {
  plantsInstall(argc);
  static const float samples[4] = {1, 2, 3, 4};
  g_hook = renderTap;
  return static_cast<int>(renderBlock(samples, argc) + callHook(samples, argc));
}
END
cat >GPWindowPlace.cpp <<'END'
// An enumeration callback, alone in its file.
#include <windows.h>
BOOL CALLBACK enumProc(HWND, LPARAM) { return TRUE; }
END
# The programs, each in a folder of its own with its compile commands (as the build writes them): the
# render's file on the 16-byte rule, the rest on the convention's; "inside" puts plants.cpp on the
# render's rule, "unplaced" leaves the callback's file out of the compile commands.
common=(-std=c++17 -O2 -DNDEBUG -msse2 -mfpmath=sse -Wa,-muse-unaligned-vector-move -DNOMINMAX)
render_rule=-mincoming-stack-boundary=4
entries_built=1
for variant in outside inside unmarked hook unplaced; do
  mkdir -p "$variant"
  commands=()
  for source in render.cpp plants.cpp main.cpp GPWindowPlace.cpp; do
    flags=("${common[@]}")
    [ "$source" = render.cpp ] && flags+=("$render_rule")
    [ "$source" = plants.cpp ] && [ "$variant" = inside ] && flags+=("$render_rule" -DPLANTS_ON_RENDER_RULE)
    [ "$variant" = unmarked ] && flags+=(-DPLANT_UNMARKED)
    [ "$variant" = hook ] && flags+=(-DPLANT_HOOK)
    i686-w64-mingw32-g++ "${flags[@]}" -c "$source" -o "$variant/${source%.cpp}.o" || entries_built=0
    [ "$variant" = unplaced ] && [ "$source" = GPWindowPlace.cpp ] && continue
    commands+=("$(printf '{"directory": "%s", "file": "%s", "arguments": [%s]}' "$work" "$work/$source" \
      "$(printf '"%s", ' i686-w64-mingw32-g++ "${flags[@]}" -c "$source" | sed 's/, $//')")")
  done
  (IFS=,; echo "[${commands[*]}]") >"$variant/compile_commands.json"
  i686-w64-mingw32-g++ -static -o "$variant/plants.exe" "$variant"/{main,render,plants,GPWindowPlace}.o \
    -lole32 -luser32 -lkernel32 || entries_built=0
done
verdict TheEntriesFixturesBuildAsTheI686ProgramIs "$entries_built" "a compile or link failed (its output above)"
((entries_built)) || { write_results "$results" stackCheck StackCheck; exit; }

{ echo 'entry renderBlock'; echo 'calls renderAll: table'; } >entries.txt
entered=": compiled on the render's 16-byte stack rule, and entered from outside it without realigning its stack: "
none='and it is none of the routines of the render.s calls through a pointer that the description gives'
aligned='; and it reaches [0-9a-f]+: [a-z]+ [^ ]+ \(an instruction that needs its operand 16-byte aligned\)$'
fn() { echo "$1\\([^()]*\\)"; }   # a function's name as the check gives it, with its parameters
# realigning PROGRAM: each function of plants.cpp in it, and whether it realigns its stack on entry (as the
# check reads it)
realigning() {
  "$python" - "$root/scripts/renderEntries.py" "$1" <<'END'
import importlib.util, sys
spec = importlib.util.spec_from_file_location("renderEntries", sys.argv[1])
entries = importlib.util.module_from_spec(spec)
spec.loader.exec_module(entries)
program = entries.x87.Program(sys.argv[2], {})
for address, label in sorted(program.at.items()):
    if program.shown_at.get(address) == "plants.cpp":
        verdict = "realigns" if entries.realigns(program.instructions(label)) else "does not realign"
        print(f"{entries.x87.bare(program.names[label])}: {verdict}")
END
}
plants=(procStored procKindA procKindB threadRoutine timerA timerB DropTarget::DragEnter DropTarget::DragOver
        DropTarget::Drop)

# On the convention's rule every function handed to the system realigns (the compiler's own doing: each
# keeps vectors on its stack); on the render's rule none does.
outside_realign=1 inside_plain=1 said=""
realigning outside/plants.exe >outside.realigning 2>&1 && realigning inside/plants.exe >inside.realigning 2>&1 ||
  { outside_realign=0; said="the reading failed: $(cat outside.realigning inside.realigning)"; }
for plant in "${plants[@]}"; do
  grep -qx "$plant: realigns" outside.realigning || { outside_realign=0; said+=" $plant (convention's rule);"; }
  grep -qx "$plant: does not realign" inside.realigning || { inside_plain=0; said+=" $plant (render's rule);"; }
done
verdict TheFunctionsHandedToTheSystemRealignOnTheConventionsRuleAndNotOnTheRenders \
  "$((outside_realign && inside_plain))" "not as wanted:$said"
# There the check passes, listing the render's two entries, each realigning.
run TheRendersEntriesRealignAndTheProgramOnTheConventionsRulePasses 0 --render entries.txt --entries \
  outside/plants.exe -- \
  '^outside/plants\.exe: passed: [0-9]+ functions compiled on the render.s 16-byte stack rule, from 1 source files ' \
  '2 entered from outside the render: 2 realign their stack on entry, 0 rely on nothing of the rule, 0 fail$' \
  "^    $(fn renderBlock) \(render\.cpp\): realigns its stack on entry; main \(main\.cpp\), outside the render, calls it at " \
  "^    $(fn renderTap) \(render\.cpp\): realigns its stack on entry; main \(main\.cpp\), outside the render, takes its address at " \
  '!routineA' '!faults'
# Compiled on the render's rule, each function handed to the system fails, named with the function that
# hands it on and the instruction it reaches that needs the alignment (read through the stepped pointer).
wants=()
for plant in procStored:plantsInstall threadRoutine:plantsInstall timerA:pickTimer timerB:pickTimer; do
  wants+=("^inside/plants\.exe: $(fn "${plant%:*}") \(plants\.cpp\)$entered$(fn "${plant#*:}") \(plants\.cpp\) takes its address at [0-9a-f]+, $none$aligned")
done
for plant in procKindA procKindB; do
  wants+=("^inside/plants\.exe: $(fn $plant) \(plants\.cpp\)${entered}g_kinds, which $(fn plantsInstall) \(plants\.cpp\) names, holds its address, $none$aligned")
done
for plant in DragEnter DragOver Drop; do
  wants+=("^inside/plants\.exe: $(fn DropTarget::$plant) \(plants\.cpp\)${entered}vtable for DropTarget, which $(fn plantsInstall) \(plants\.cpp\) names, holds its address, $none$aligned")
done
run FunctionsHandedToTheSystemOnTheRendersRuleFailEachWithWhatHandsThemOn 1 --render entries.txt --entries \
  inside/plants.exe -- "${wants[@]}" \
  "^inside/plants\.exe: $(fn procStored) \(plants\.cpp\)${entered}it has the system.s calling convention$aligned" \
  "^    $(fn plantsInstall) \(plants\.cpp\): realigns its stack on entry; main \(main\.cpp\), outside the render, calls it at " \
  "^    $(fn DropTarget::AddRef) \(plants\.cpp\): relies on nothing of the 16-byte rule; vtable for DropTarget" \
  '^inside/plants\.exe: FAILED: .*: 3 realign their stack on entry, [0-9]+ rely on nothing of the rule, 9 fail$' \
  '!renderBlock.*\(render\.cpp\): compiled'
# Each way into the render from outside it without its realignment fails, naming caller and callee.
run ACallIntoTheRenderFromOutsideWithoutItsRealignmentFails 1 --render entries.txt --entries unmarked/plants.exe -- \
  "^unmarked/plants\.exe: $(fn renderBlock) \(render\.cpp\)${entered}main \(main\.cpp\), outside the render, calls it at [0-9a-f]+; and it reaches [0-9a-f]+: call \*[^ ]+ in $(fn renderAll) \(render\.cpp\) \(a call through a pointer, not followed\)$" \
  '^unmarked/plants\.exe: FAILED: .* 1 fail$' '!renderTap.*\(render\.cpp\): compiled'
run AnAddressOfTheRenderTakenOutsideItWithoutItsRealignmentFails 1 --render entries.txt --entries hook/plants.exe -- \
  "^hook/plants\.exe: $(fn renderTap) \(render\.cpp\)${entered}main \(main\.cpp\), outside the render, takes its address at [0-9a-f]+$aligned" \
  '!renderBlock.*\(render\.cpp\): compiled'
# The render's routine table is its own only as the description gives its calls through a pointer.
echo 'entry renderBlock' >entries-undescribed.txt
wants=()
for routine in routineA routineB; do
  wants+=("^outside/plants\.exe: $(fn $routine) \(render\.cpp\)${entered}g_routines, which $(fn renderAll) \(render\.cpp\) names, holds its address, $none$aligned")
done
run ARoutineTableTheDescriptionDoesNotGiveFails 1 --render entries-undescribed.txt --entries outside/plants.exe -- \
  "${wants[@]}"
# A function with the system's calling convention whose file no compile command compiles fails, unless the
# description says why; such a line for one that can be placed fails.
run AFunctionWithTheSystemsConventionThatCannotBePlacedFails 1 --render entries.txt --entries unplaced/plants.exe -- \
  "^unplaced/plants\.exe: $(fn enumProc) \(GPWindowPlace\.cpp\): has the system.s calling convention, and its source file cannot be placed on either rule" \
  '^unplaced/plants\.exe: FAILED: .*; 1 cannot be placed on either rule$'
{ cat entries.txt; echo 'stdcall enumProc: it calls nothing and keeps nothing on its stack'; } >entries-stdcall.txt
run AFunctionThatCannotBePlacedPassesWithTheReasonGiven 0 --render entries-stdcall.txt --entries unplaced/plants.exe -- \
  "^    $(fn enumProc) \(GPWindowPlace\.cpp\): has the system.s calling convention and cannot be placed: it calls nothing and"
run AReasonForAFunctionThatCanBePlacedFails 1 --render entries-stdcall.txt --entries outside/plants.exe -- \
  '^outside/plants\.exe: enumProc: the description says why it cannot be placed, and it can'
mkdir -p uncommanded && touch uncommanded/CMakeCache.txt && cp outside/plants.exe uncommanded/
run AProgramWithoutItsBuildsCompileCommandsIsRefused 2 --render entries.txt --entries uncommanded/plants.exe -- \
  '^check-stack: uncommanded/plants\.exe: no compile_commands\.json in its build folder \(' '!Traceback'

# Wrong usage and unreadable programs.
run AnUnpairedProgramIsAUsageError 2 --render render.txt clean32.exe -- 'Usage: check-stack.py'
run AnEntriesOptionWithoutItsProgramIsAUsageError 2 --render render.txt clean32.exe clean64.exe --entries -- \
  'Usage: check-stack.py'
run AMissingProgramIsAUsageError 2 --render render.txt clean32.exe missing.exe -- 'missing\.exe: no such program'
run AnI686ProgramInTheX86_64PlaceIsRefused 2 --render render.txt clean32.exe clean32.exe -- \
  'clean32\.exe: not an x86_64 program'
run AnI686ProgramInTheX86_64PlaceOfASecondPairIsRefused 2 "${clean[@]}" late32.exe late32.exe -- \
  '^check-stack: late32\.exe: not an x86_64 program$' '!Traceback'

write_results "$results" stackCheck StackCheck
