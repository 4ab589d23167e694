#!/usr/bin/env bash
# The stack check of the render (scripts/check-stack.py) over small programs built here from assembly with
# both cross toolchains, each function a case that the engine's render calls: a loop that loads a spilled
# gain in each pass; a count stepped in its stack slot in the i686 loop alone (PLANT_IN_PLACE, else in a
# register); a phase loaded early in the pass and stored late (PLANT_LATE, else stored first and loaded
# after); the same slot changed in place in both builds; 16-byte stores overwritten later in the pass
# with, between them, a load of part of one, a call that takes it as its arguments, a call given its
# address, a string move that copies it (PLANT_DEAD takes each of those away, in both builds); a store
# only an indexed load of a stack array might read, reported; a function that realigns the stack; a
# function of one build alone. And, linked against the system's import libraries, functions the program
# hands the system, each realigning its stack but where its plant takes that away: qsort's comparison
# with a vector on its stack (PLANT_CDECL), an enumeration callback that calls nothing with one
# (PLANT_LEAF), a window procedure that calls through a pointer (PLANT_ENTRY), a driver callback kept in
# a record of its class's object, which the driver's method is handed (PLANT_STORED), and a static
# object's destructor that the C runtime's atexit hands on to _onexit, whose destructor reaches a function
# needing an aligned stack (PLANT_EXIT). Each plant must be named (function, address, instruction or slot)
# and fail; with the plants taken away the programs pass and their figures, the realigned function and the
# functions the system calls are reported. Writes Google Test style results to $1 when given.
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
system driverCallback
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
// Functions the system calls (none of the render's), found from what the program hands it: each either
// realigns its stack or reaches nothing that needs it aligned, but where its plant takes the realignment
// away. A function that needs its stack 16-byte aligned (a vector kept on it and read by a packed add),
// which the entries reach.
FUNC(_needsAligned)
        sub     $0x2c,%esp
        movups  %xmm0,0x10(%esp)
        addps   0x10(%esp),%xmm1
        add     $0x2c,%esp
        ret
#define REALIGN push %ebp; mov %esp,%ebp; and $0xfffffff0,%esp
#define RETURN leave; ret
FUNC(_install)                           # hands the system its functions
        push    %ebx
        sub     $0x18,%esp
        movl    $_sortOrder,0xc(%esp)    # qsort's comparison (the C runtime's, of its own convention)
        movl    $4,0x8(%esp)
        movl    $2,0x4(%esp)
        movl    $0,(%esp)
        call    _qsort
        movl    $0,0x4(%esp)
        movl    $_leafProc@8,(%esp)      # an enumeration callback
        call    *__imp__EnumWindows@8
        sub     $0x8,%esp
        movl    $_windowProc@16,0x8(%esp)  # a window procedure put in place
        movl    $-4,0x4(%esp)
        movl    $0,(%esp)
        call    _SetWindowLongA@12
        sub     $0xc,%esp
        movl    $___tcf_0,(%esp)         # a static object's destructor, through the C runtime's atexit
        call    _atexit
        add     $0x18,%esp
        pop     %ebx
        ret
FUNC(_atexit)                            # the C runtime's: hands its routine on to _onexit
        sub     $0x1c,%esp
        mov     0x20(%esp),%eax
        mov     %eax,(%esp)
        call    __onexit
        add     $0x1c,%esp
        ret
FUNC(_sortOrder)                         # keeps a vector on its stack (PLANT_CDECL: without realigning)
#ifndef PLANT_CDECL
        REALIGN
#endif
        sub     $0x2c,%esp
        movups  %xmm0,0x10(%esp)
        addps   0x10(%esp),%xmm1
        xor     %eax,%eax
#ifndef PLANT_CDECL
        RETURN
#else
        add     $0x2c,%esp
        ret
#endif
FUNC(_leafProc@8)                        # calls nothing, keeps a vector on its stack (PLANT_LEAF: no realignment)
#ifndef PLANT_LEAF
        REALIGN
#endif
        sub     $0x2c,%esp
        movups  %xmm0,0x10(%esp)
        addps   0x10(%esp),%xmm1
        mov     $1,%eax
#ifndef PLANT_LEAF
        leave
#else
        add     $0x2c,%esp
#endif
        ret     $8
FUNC(_windowProc@16)                     # calls through a pointer (PLANT_ENTRY: without realigning first)
#ifndef PLANT_ENTRY
        REALIGN
#endif
        mov     0x8(%esp),%eax
        call    *0x8(%eax)
#ifndef PLANT_ENTRY
        leave
#endif
        ret     $0x10
FUNC(__ZN6DriverC2Ev)                    # Driver::Driver(): keeps its callback in its object's record
        movl    $_driverCallback,0x10(%ecx)
        ret
FUNC(__ZN6Driver5startEv)                # Driver::start(): hands the record to the driver's method
        push    %ebx
        sub     $0x18,%esp
        mov     %ecx,%ebx
        mov     0x4(%ecx),%edx           # (the driver)
        lea     0x10(%ebx),%eax
        mov     %eax,0x4(%esp)
        mov     %edx,(%esp)
        mov     (%edx),%eax
        call    *0xc(%eax)
        sub     $0x8,%esp
        add     $0x18,%esp
        pop     %ebx
        ret
FUNC(_driverCallback)                    # reached only through the record (PLANT_STORED: no realignment)
#ifndef PLANT_STORED
        REALIGN
#endif
        sub     $0xc,%esp
        call    _needsAligned
#ifndef PLANT_STORED
        RETURN
#else
        add     $0xc,%esp
        ret
#endif
FUNC(___tcf_0)                           # destroys a static object at exit: calls its destructor
        sub     $0xc,%esp
        call    __ZN5CacheD1Ev
        add     $0xc,%esp
        ret
FUNC(__ZN5CacheD1Ev)                     # Cache::~Cache() (PLANT_EXIT: without realigning)
#ifndef PLANT_EXIT
        REALIGN
#endif
        sub     $0xc,%esp
        call    _needsAligned
#ifndef PLANT_EXIT
        RETURN
#else
        add     $0xc,%esp
        ret
#endif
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
for variant in clean in_place late dead entry cdecl leaf stored exit; do
  flags=()
  [ "$variant" = clean ] || flags=("-DPLANT_${variant^^}")
  i686-w64-mingw32-gcc -nostdlib -Wl,--entry=_engineRender "${flags[@]}" stack32.S -o "${variant}32.exe" \
    -lmsvcrt -luser32 -lkernel32 &&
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
# The functions the system calls, found from what the program hands it: each realigns its stack or
# reaches nothing that needs it aligned, and is listed with how it is handed over; each plant (one that
# no longer realigns) is named with the instruction that needs the alignment (or the call through a
# pointer it makes, which is not followed) and fails.
system=': called by the system'
unaligned='on a stack it does not realign, and [0-9a-f]+: addps 0x10\(%esp\),%xmm1'
run TheFunctionsTheSystemCallsAreFoundAndListed 0 "${clean[@]}" -- \
  '^clean32\.exe: passed: 6 functions the system calls \(EnumWindows 1, SetWindowLongA 1, _onexit 1, a call through a' \
  'a pointer, in a record 1, qsort 1, the program.s entry point 1\): 4 realign their stack, 2 do not and reach nothing' \
  '^    sortOrder \(oscSample\.cpp\): passed to qsort by install: realigns its stack$' \
  '^    leafProc \(oscSample\.cpp\): passed to EnumWindows by install: realigns its stack$' \
  '^    windowProc \(oscSample\.cpp\): passed to SetWindowLongA by install: realigns its stack$' \
  "^    driverCallback \(oscSample\.cpp\): in a record of Driver's object \(\+0\) passed through a pointer by Driver::start: realigns" \
  '^    __tcf_0 \(oscSample\.cpp\): passed to _onexit by atexit, from install: reaches nothing that needs its stack aligned' \
  '^    engineRender \(oscSample\.cpp\): the program.s entry point: reaches nothing that needs its stack aligned' \
  "!$system"
run ACFunctionGivenToTheCRuntimeWithAVectorOnItsStackFails 1 --render render.txt cdecl32.exe cdecl64.exe -- \
  "^cdecl32\.exe: sortOrder \(oscSample\.cpp\)$system \(passed to qsort by install\) $unaligned needs it 16-byte aligned$" \
  '^cdecl32\.exe: FAILED: 6 functions the system calls .*, 1 fail$' "!(leafProc|windowProc|driverCallback|__tcf_0).*$system"
run AnEntryThatCallsNothingWithAVectorOnItsStackFails 1 --render render.txt leaf32.exe leaf64.exe -- \
  "^leaf32\.exe: leafProc \(oscSample\.cpp\)$system \(passed to EnumWindows by install\) $unaligned needs it 16-byte aligned$" \
  "!(sortOrder|windowProc|driverCallback|__tcf_0).*$system"
run AnEntryThatCallsThroughAPointerWithoutRealigningFails 1 --render render.txt entry32.exe entry64.exe -- \
  "^entry32\.exe: windowProc \(oscSample\.cpp\)$system \(passed to SetWindowLongA by install\) on a stack it does not realign, and [0-9a-f]+: call \*0x8\(%eax\) calls through a pointer, which this reading does not follow" \
  "^entry32\.exe \| entry64\.exe: FAILED: 0 functions carry $more, 0 dead stores, 1 function the system calls failing the stack rule: "
run AnEntryReachedOnlyThroughARecordItIsStoredInFails 1 --render render.txt stored32.exe stored64.exe -- \
  "^stored32\.exe: driverCallback \(oscSample\.cpp\)$system \(in a record of Driver's object \(\+0\) passed through a pointer by Driver::start\) on a stack it does not realign, and [0-9a-f]+: addps 0x10\(%esp\),%xmm1 in needsAligned \(oscSample\.cpp\) needs it 16-byte aligned$"
run AStaticDestructorReachingAlignedCodeFails 1 --render render.txt exit32.exe exit64.exe -- \
  "^exit32\.exe: __tcf_0 \(oscSample\.cpp\)$system \(passed to _onexit by atexit, from install\) on a stack it does not realign, and [0-9a-f]+: addps 0x10\(%esp\),%xmm1 in needsAligned \(oscSample\.cpp\), through Cache::~Cache needs it 16-byte aligned$"
# The description's "system" names are held to what is found; a program outside the render is read for
# its entries alone.
{ sed '/^system/d' render.txt; echo 'system needsAligned'; } >render-system.txt
run AFunctionTheDescriptionSaysTheSystemCallsMustBeFoundHandedOver 1 --render render-system.txt clean32.exe \
  clean64.exe -- "^clean32\.exe: needsAligned$system as the description says, and not found handed to it$"
run AProgramOutsideTheRenderIsReadForItsEntriesAlone 1 --render render.txt --entries leaf32.exe -- \
  "^leaf32\.exe: leafProc \(oscSample\.cpp\)$system \(passed to EnumWindows by install\) $unaligned" \
  '^leaf32\.exe: FAILED: 6 functions the system calls ' '!render functions'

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
