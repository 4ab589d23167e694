#!/usr/bin/env bash
# The instruction counter of scripts/render-count.py (tests/perf/count/emulatorLogCount.cpp) over QEMU
# logs written here in the forms QEMU 10.0's x86_64 and i386 emulators write: each block listed once
# as translated, every execution a "Trace" line, the mark's block a boundary. Writes Google Test style
# results to $1 when given; $2 is the counter.
set -uo pipefail
cd "$(dirname "$0")/../.."
results=${1:-}
counter=${2:?usage: emulatorLogCount_test.sh RESULTS COUNTER}
source tests/scripts/testLib.sh

check() {   # check NAME LOG WANTED_STATUS WANTED_OUTPUT_PATTERN MARK (the output's lines joined by spaces)
  local out status
  out=$("$counter" "${5:-1400011a0}" <<<"$2" 2>&1 | tr '\n' ' ')
  status=${PIPESTATUS[0]}
  [ "$status" = "$3" ] && grep -qE -- "$4" <<<"$out"
  verdict "$1" $((! $?)) "status $status, output: $out"
}

# x86_64: the mark's block (1 instruction), a block of 3 whose second instruction is carried on over a
# line of its further bytes, and a block of 2; two intervals between three marks.
listings='----------------
IN: renderCountMark
0x1400011a0:  c3                       retq

----------------
IN: 
0x1400011b2:  65 48 8b 04 25 30 00 00  movq     %gs:0x30, %rax
0x1400011ba:  00
0x1400011bb:  49 b8 fe ff ff ff ff ff  movabsq  $0x7feffffffffffffe, %r8
0x1400011c3:  ef 7f
0x1400011c5:  eb 18                    jmp      0x1400011df

----------------
IN: 
0x1400011df:  48 89 ce                 movq     %rcx, %rsi
0x1400011e2:  c3                       retq
'
mark='Trace 0: 0x7fd4a5efcdc0 [00000000/00000001400011a0/1040c0b3/00008200] '
three='Trace 0: 0x7fd4a5efce40 [00000000/00000001400011b2/1040c0b3/00008200] '
two='Trace 0: 0x7fd4a5efcf00 [00000000/00000001400011df/1040c0b3/00008200] '
check TheInstructionsBetweenMarksCountALongInstructionOnce \
  "$listings$mark"$'\n'"$three"$'\n'"$two"$'\n'"$two"$'\n'"$mark"$'\n'"$three"$'\n'"$mark" 0 '^8 4 $'
# Blocks before the first mark and after the last are not counted; a line "#end" ends the log.
check OnlyTheIntervalsBetweenMarksCount \
  "$listings$three"$'\n'"$mark"$'\n'"$two"$'\n'"$mark"$'\n'"$three"$'\n#end\n'"$mark"$'\n'"$two" 0 '^3 $'
# A block executed between the marks that was never listed: its size is unknown, the count fails.
check ABlockNeverListedFailsTheCount \
  "$listings$mark"$'\n''Trace 0: 0x7fd4a5efcf80 [00000000/0000000140002000/1040c0b3/00008200] '$'\n'"$mark" 1 \
  'executions of blocks never listed \(the first at 0x140002000\)'
check FewerThanTwoMarksFailTheCount "$listings$mark"$'\n'"$three" 1 'fewer than two marks at 0x1400011a0'
# A block translated again (QEMU's cache flushed) counts by its latest listing.
check ABlockListedAgainCountsByItsLatestListing "$listings$mark"$'\n'"$three"$'
----------------
IN: 
0x1400011b2:  65 48 8b 04 25 30 00 00  movq     %gs:0x30, %rax
0x1400011ba:  00

'"$three"$'\n'"$mark" 0 '^5 $'

# i386: 8-digit addresses in the listing and the execution lines.
i386='----------------
IN: 
0x004015b0:  c3                       retl

----------------
IN: 
0x00401000:  55                       pushl    %ebp
0x00401001:  89 e5                    movl     %esp, %ebp
0x00401003:  c5 fc 28 05 00 10 40 00  vmovaps  0x401000, %ymm0
0x0040100b:  e8 a0 05 00 00           calll    0x4015b0

Trace 0: 0xf7a00040 [00000000/004015b0/0c0000b3/00008200] 
Trace 0: 0xf7a00100 [00000000/00401000/0c0000b3/00008200] 
Trace 0: 0xf7a00040 [00000000/004015b0/0c0000b3/00008200] '
check TheI386LogCountsAlike "$i386" 0 '^5 $' 4015b0

write_results "$results" emulatorLogCount EmulatorLogCount
