#!/usr/bin/env bash
# Which Windows build an entry of run.sh's own tests runs in (runStop_test.sh, runDesktop_test.sh), on
# either kind of machine (the decision given as MORVANE_RUNS_32BIT): an entry runs in the build run.sh
# starts, its run.sh given that decision (its reason for its line, and where it is the x86_64 build the
# 64-bit Wine loader first on PATH), and in the other ends as skipped (77, its SKIP_RETURN_CODE) without
# starting anything; an entry marked x86_64 runs in the x86_64 build on both kinds, its run.sh given the
# 64-bit build where it would start the i686 one (MORVANE_RUNS_32BIT=0). The status of a skipped entry is
# the one ctest is told to count as skipped (SKIP_RETURN_CODE in tests/CMakeLists.txt), never one of its
# own: an entry that runs nothing is never counted passed. In a copy of the scripts with
# a stand-in of run.sh that notes what it was given and ends at once (natively; a few seconds). Writes
# Google Test style results to $1 when given.
set -uo pipefail
cd "$(dirname "$0")/../.."
results=${1:-}
source tests/scripts/testLib.sh
work_folder_open "$results"

tree=$work/tree
mkdir -p "$tree/tests" "$tree/build/win64" "$tree/build/win32"
cp -pR scripts "$tree/" && cp -pR tests/scripts "$tree/tests/"
# run.sh: notes its decision, the decision's reason and its first PATH entry, then ends (no Morvane)
printf '#!/bin/sh\nprintf "%%s|%%s|%%s" "$MORVANE_RUNS_32BIT" "$MORVANE_32BIT_NOTE" "${PATH%%%%:*}" >"$PWD/run.given"\nexit 1\n' \
  >"$tree/run.sh"
chmod +x "$tree/run.sh"

skipped=$(sed -nE 's/.* SKIP_RETURN_CODE ([0-9]+) .*/\1/p' tests/CMakeLists.txt)
# Each case: NAME|SCRIPT|DECISION|BUILD|ENTRY|STATUS|GIVEN: SCRIPT's ENTRY run in build/BUILD of the copy
# with DECISION in the environment ends with STATUS (1: the stand-in's run ended its case), and run.sh
# was given GIVEN ("-": it was not started; TREE stands for the copy).
no_reason='in the environment says so'
table=$(cat <<EOF
AnEntryIsSkippedInTheI686BuildWhereRunShStartsTheX8664One|runStop_test.sh|0|win32|Folder|${skipped:-none}|-
AnEntryIsSkippedInTheX8664BuildWhereRunShStartsTheI686One|runStop_test.sh|1|win64|IntDuringTheBuildStopsTheStart|${skipped:-none}|-
ADesktopEntryIsSkippedInTheOtherBuild|runDesktop_test.sh|1|win64|ALostDisplayIsNamed|${skipped:-none}|-
AMarkedEntryTriesThe64BitPathWhereRunShStartsTheI686One|runStop_test.sh|1|win64|Folder|1|0|MORVANE_RUNS_32BIT=0 $no_reason|TREE/scripts/wine64
AnEntryRunsInTheX8664BuildWhereRunShStartsIt|runStop_test.sh|0|win64|Folder|1|0|MORVANE_RUNS_32BIT=0 $no_reason|TREE/scripts/wine64
AnEntryRunsInTheI686BuildWhereRunShStartsIt|runStop_test.sh|1|win32|Folder|1|1|MORVANE_RUNS_32BIT=1 $no_reason|/usr/bin
EOF
)
while IFS='|' read -r name script decision build entry want_status want_given; do
  rm -f "$tree/run.given" "$work/entry.xml"
  out=$(env -u MORVANE_32BIT_NOTE -u MORVANE_32BIT_PROBE MORVANE_RUNS_32BIT="$decision" PATH=/usr/bin:/bin \
    bash "$tree/tests/scripts/$script" "$work/entry.xml" "$tree/build/$build" "$entry" 2>&1)
  status=$?
  given=$(cat "$tree/run.given" 2>/dev/null || echo -)
  said=1
  [ "$want_status" != "${skipped:-none}" ] || grep -qF "no case runs here (skipped)" <<<"$out" || said=0
  [ "$status" = "$want_status" ] && [ "$given" = "${want_given//TREE/$tree}" ] && ((said))
  verdict "$name" $((! $?)) "status $status (want $want_status), run.sh given '$given' (want '$want_given'): $out"
done <<<"$table"

write_results "$results" runScriptBuilds RunScriptBuilds
