#!/usr/bin/env bash
# The budget step's verdicts (scripts/perf.sh) over benchmark output written here: the best run of
# each goal case counts, and each case line is judged by its own counters, never by a figure that the
# line before it had. Writes Google Test style results to $1 when given.
set -uo pipefail
cd "$(dirname "$0")/../.."
results=${1:-}
source tests/scripts/testLib.sh
source <(sed -n '/^verdict() {/,/^}/{s/^verdict() {/goal_verdicts() {/;p}' scripts/perf.sh)   # (perf.sh's verdict)

check() {   # check NAME TEXT PATTERN: TEXT holds a line matching PATTERN
  grep -qE -- "$3" <<<"$2"
  verdict "$1" $((! $?)) "$2"
}
load='LOAD busy=0.9 others=2 what=- load=1.50'
out=$(printf '%s\n' "$load" \
  'BM_BudgetTypical/64 123 us 123 us 10 budget_fraction=0.04 ns_per_voice_sample=14.7 sounding=64' \
  'BM_BudgetWorstCase 1554 us 1553 us 10 budget_fraction=0.45 ns_per_voice_sample=189 sounding=64' \
  "$load" \
  'BM_BudgetTypical/64 130 us 130 us 10 budget_fraction=0.05 ns_per_voice_sample=16.2 sounding=64' \
  'BM_BudgetWorstCase 1400 us 1400 us 10 budget_fraction=0.41 sounding=64' | goal_verdicts 15)
check TheBestRunOfTheTypicalCaseCounts "$out" '^  typical voice, 64 voices: 14\.7 ns per voice per sample \(goal 15\): met, best of 2 runs;'
check TheBestRunOfTheWorstCaseCounts "$out" '^  worst case: 0\.410 of the block budget, .* \(goal under 0\.5\): met, best of 2 runs;'
# The best worst-case run had no per-voice figure: the typical line's 16.2 is not taken for it.
check ALineWithoutACounterTakesNoneFromTheLineBefore "$out" '^  worst case: 0\.410 of the block budget, no figure of ns per voice per sample'
out=$(printf '%s\n' "$load" 'BM_BudgetTypical/64 123 us 123 us 10 budget_fraction=0.04 sounding=64' \
  'BM_BudgetWorstCase 1554 us 1553 us 10 budget_fraction=0.6 ns_per_voice_sample=201 sounding=64' | goal_verdicts 15)
# A goal case whose output lacks its figure is missed, never met at 0.
check ACaseWithoutItsFigureIsMissed "$out" '^  BM_BudgetTypical/64: no figure in its output: MISSED$'
check AMissedGoalIsSaid "$out" '^  worst case: 0\.600 of the block budget, 201 ns per voice per sample \(goal under 0\.5\): MISSED;'

# Each goal line names the lane set of its best run and the processor; the figures are saved for
# another build's lines, which give their ratio to them.
cpu="Test Processor 9000"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
out=$(printf '%s\n' "$load" \
  'BM_BudgetTypical/64 123 us 123 us 10 budget_fraction=0.04 lanes=1 ns_per_voice_sample=14.7 sounding=64' \
  'BM_BudgetWorstCase 1554 us 1553 us 10 budget_fraction=0.45 lanes=2 ns_per_voice_sample=189 sounding=64' |
  goal_verdicts 25 "$work/x86_64")
check EachGoalLineNamesItsLaneSetAndProcessor "$out" '^  typical voice, 64 voices: 14\.7 ns .*: met; sse2 lanes on Test Processor 9000; the machine: '
check TheWorstCaseLineNamesItsOwnRunsLaneSet "$out" '^  worst case: 0\.450 of .*: met; avx lanes on Test Processor 9000; the machine: '
out=$(printf '%s\n' "$load" \
  'BM_BudgetTypical/64 123 us 123 us 10 budget_fraction=0.04 lanes=2 ns_per_voice_sample=29.4 sounding=64' \
  'BM_BudgetWorstCase 1554 us 1553 us 10 budget_fraction=0.9 lanes=2 ns_per_voice_sample=389 sounding=64' |
  goal_verdicts 25 "" "$work/x86_64" x86_64)
check AnotherBuildsLineGivesItsRatioToTheSavedFigure "$out" '^  typical voice, 64 voices: 29\.4 ns .*: MISSED; 2\.00 times the x86_64 figure \(14\.7 ns; goal at most 1\.1\): MISSED; avx lanes on'
check TheWorstCasesRatioToo "$out" '^  worst case: 0\.900 of .*: MISSED; 2\.00 times the x86_64 figure \(0\.450; goal at most 1\.1\): MISSED; avx lanes on'
out=$(printf '%s\n' "$load" 'BM_BudgetTypical/64 123 us 123 us 10 budget_fraction=0.04 ns_per_voice_sample=14.7 sounding=64' |
  goal_verdicts 25 "" "$work/none" x86_64)
check WithoutLanesOrAReferenceItSaysSo "$out" '^  typical voice, 64 voices: 14\.7 ns .*: met; no x86_64 figure; lanes not said on Test Processor 9000; the machine: '

# Each oscillator mode's share of the block is saved with the goal figures; another build's run gives
# a line per mode with its ratio to the same mode's saved figure (the label after the counters names it).
out=$(printf '%s\n' "$load" \
  'BM_BudgetMode/0 400 us 400 us 10 budget_fraction=0.05 lanes=2 ns_per_voice_sample=20.1 sounding=64 Single BL x8' \
  'BM_BudgetMode/5 900 us 900 us 10 budget_fraction=0.4 lanes=2 ns_per_voice_sample=80.5 sounding=64 Granular stereo 8' \
  'BM_BudgetTypical/64 123 us 123 us 10 budget_fraction=0.04 lanes=2 ns_per_voice_sample=14.7 sounding=64' |
  goal_verdicts 25 "$work/modes")
check TheModesAreSavedWithTheGoalFigures "$(cat "$work/modes")" '^BM_BudgetMode/5 0\.4$'
check WithoutAReferenceAModeLineGivesNoRatio "$out" '^  mode 5 \(Granular stereo 8\): 0\.400 of the block budget, 80 ns per voice per sample$'
# (As a Windows build writes its output: lines that end in CR LF, the names last on them.)
out=$(printf '%s\r\n' "$load" \
  'BM_BudgetMode/0 400 us 400 us 10 budget_fraction=0.114 lanes=2 ns_per_voice_sample=45.8 sounding=64 Single BL x8' \
  'BM_BudgetMode/5 900 us 900 us 10 budget_fraction=1.016 lanes=2 ns_per_voice_sample=204 sounding=64 Granular stereo 8' \
  'BM_BudgetMode/6 900 us 900 us 10 budget_fraction=0.3 lanes=2 ns_per_voice_sample=60 sounding=64 Fractalize BL 7' \
  'BM_BudgetMode/3 900 us 900 us 10 lanes=2 sounding=64 Ringmod x8' |
  goal_verdicts 25 "" "$work/modes" x86_64)
check EachModeGivesItsRatioToTheSameModesFigure "$out" '^  mode 0 \(Single BL x8\): 0\.114 of the block budget, 46 ns per voice per sample; 2\.28 times the x86_64 figure \(0\.050; goal at most 1\.1\): MISSED$'
check AModeNamedBySeveralWordsKeepsThemAll "$out" '^  mode 5 \(Granular stereo 8\): 1\.016 of the block budget, 204 ns .*; 2\.54 times the x86_64 figure \(0\.400; goal at most 1\.1\): MISSED$'
check AModeTheReferenceLacksSaysSo "$out" '^  mode 6 \(Fractalize BL 7\): 0\.300 of the block budget, 60 ns per voice per sample; no x86_64 figure$'
check AModeWithoutItsFigureSaysSo "$out" '^  mode 3: no figure in its output$'

# Every case of a build against the same case of its reference: within 1.1 times it is met, over it
# missed; the other voice counts of the typical voice get their ratio too.
printf '%s\n' 'BM_BudgetTypical/16 1 us 1 us 1 ns_per_voice_sample=10 sounding=16' \
  'BM_BudgetMode/0 1 us 1 us 1 budget_fraction=0.1 ns_per_voice_sample=20 sounding=64 Single BL x8' \
  'BM_BudgetMode/2 1 us 1 us 1 budget_fraction=0.2 ns_per_voice_sample=40 sounding=64 FM x8' >"$work/native.lines"
goal_verdicts 15 "$work/native" <"$work/native.lines" >/dev/null
out=$(printf '%s\n' "$load" 'BM_BudgetTypical/16 1 us 1 us 1 ns_per_voice_sample=11 sounding=16' \
  'BM_BudgetMode/0 1 us 1 us 1 budget_fraction=0.11 ns_per_voice_sample=22 sounding=64 Single BL x8' \
  'BM_BudgetMode/2 1 us 1 us 1 budget_fraction=0.23 ns_per_voice_sample=46 sounding=64 FM x8' |
  goal_verdicts 25 "" "$work/native" native)
check ARatioWithinTheGoalIsMet "$out" '^  mode 0 \(Single BL x8\): 0\.110 of .*; 1\.10 times the native figure \(0\.100; goal at most 1\.1\): met$'
check ARatioOverTheGoalIsMissed "$out" '^  mode 2 \(FM x8\): 0\.230 of .*; 1\.15 times the native figure \(0\.200; goal at most 1\.1\): MISSED$'
check EveryTypicalVoiceCountGivesItsRatio "$out" '^  typical voice, 16 voices: 11\.0 ns per voice per sample; 1\.10 times the native figure \(10\.0 ns; goal at most 1\.1\): met$'

# The 7.1 field case is judged by its share of the block (its mean block) against its reference's.
printf '%s\n' 'BM_Engine64VoicesFieldSevenPlusLfe 1 us 1 us 1 budget_fraction=0.3 us_per_block=870 active_voices=64' \
  >"$work/native-field.lines"
goal_verdicts 15 "$work/native-field" <"$work/native-field.lines" >/dev/null
out=$(printf '%s\n' "$load" 'BM_Engine64VoicesFieldSevenPlusLfe 1 us 1 us 1 budget_fraction=0.348 us_per_block=1010 active_voices=64' \
  "$load" 'BM_Engine64VoicesFieldSevenPlusLfe 1 us 1 us 1 budget_fraction=0.36 us_per_block=1045 active_voices=64' |
  goal_verdicts 25 "" "$work/native-field" native)
check TheFieldCaseGivesItsRatioToTheNativeFigure "$out" '^  7\.1 field, 64 voices: 0\.348 of the block budget \(mean block\), best of 2 runs; 1\.16 times the native figure \(0\.300; goal at most 1\.1\): MISSED$'

write_results "$results" perfVerdict PerfVerdict
