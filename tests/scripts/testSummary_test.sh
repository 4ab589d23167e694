#!/usr/bin/env bash
# The failed-tests summary at the end of test.sh (scripts/test-summary.py) over results written here,
# as Google Test programs and ctest leave them: every failure is named once, a program that ran out of
# its time limit or crashed before writing its results by its test name, reason and last output lines.
# Writes Google Test style results to $1 when given.
set -uo pipefail
cd "$(dirname "$0")/../.."
results=${1:-}
source tests/scripts/testLib.sh
work_folder_open "$results"
tmp=$work
mkdir -p "$tmp/build/win64/test-results" "$tmp/build/native/test-results" "$tmp/build/win32/test-results"

# win64: one program with a failed case (ctest failed it too), one that ran out of its time limit
# without results, one whose results name no failed case although it failed (a leak found at exit),
# one that did not run for a failed fixture, one skipped on purpose, one that ctest called passed but
# that wrote no results, one that passed, one that crashed under Wine (its status 5, Wine's line in its
# output) and one that crashed and was then held until its time limit (a Wine crash debugger's doing).
cat >"$tmp/build/win64/test-results/voice_test.xml" <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<testsuites tests="2" failures="1" disabled="0" errors="0" time="0" name="AllTests">
  <testsuite name="Voice" tests="2" failures="1" disabled="0" skipped="0" errors="0" time="0">
    <testcase name="Glides" status="run" result="completed" time="0" classname="Voice" />
    <testcase name="StealsTheOldest" status="run" result="completed" time="0" classname="Voice">
      <failure message="voice.cpp:40&#x0A;Expected: a &lt;b&gt; &amp; &quot;c&quot;&#x0A;  Actual: 2" type=""><![CDATA[voice.cpp:40
Expected: a <b> & "c"
  Actual: 2]]></failure>
    </testcase>
  </testsuite>
</testsuites>
EOF
cat >"$tmp/build/win64/test-results/leak_test.xml" <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<testsuites tests="1" failures="0" disabled="0" errors="0" time="0" name="AllTests">
  <testsuite name="Leak" tests="1" failures="0" disabled="0" errors="0" time="0">
    <testcase name="Frees" status="run" result="completed" time="0" classname="Leak" />
  </testsuite>
</testsuites>
EOF
pages_out=$(for i in $(seq 1 20); do echo "pages step $i"; echo; done)
cat >"$tmp/build/win64/ctest-junit.xml" <<EOF
<?xml version="1.0" encoding="UTF-8"?>
<testsuite name="(empty)" tests="6" failures="4" disabled="0" skipped="1" hostname="" time="600" timestamp="2024-01-01T00:00:00">
	<testcase name="voice_test" classname="voice_test" time="1.5" status="fail">
		<failure message=""/>
		<system-out>voice output
</system-out>
	</testcase>
	<testcase name="pages_test" classname="pages_test" time="600.0213" status="fail">
		<failure message=""/>
		<system-out>$pages_out
</system-out>
	</testcase>
	<testcase name="leak_test" classname="leak_test" time="2" status="fail">
		<failure message=""/>
		<system-out>leak &lt;block&gt; &amp; more
</system-out>
	</testcase>
	<testcase name="after_setup" classname="after_setup" time="0" status="notrun">
		<skipped message="Fixture dependency failed"/>
		<system-out>Failed test dependencies: setup</system-out>
	</testcase>
	<testcase name="skipped_test" classname="skipped_test" time="0" status="notrun">
		<skipped message="SKIP_RETURN_CODE=77"/>
		<system-out></system-out>
	</testcase>
	<testcase name="silent_test" classname="silent_test" time="3" status="run">
		<system-out>X Error of failed request
</system-out>
	</testcase>
	<testcase name="tone_test" classname="tone_test" time="3" status="run">
		<system-out>tone output
</system-out>
	</testcase>
	<testcase name="crash_test" classname="crash_test" time="0.8" status="fail">
		<failure message=""/>
		<system-out>crash step 1
wine: Unhandled page fault on execute access to 00000000 at address 00000000 (thread 0024), starting debugger...
</system-out>
	</testcase>
	<testcase name="held_crash_test" classname="held_crash_test" time="480.3" status="fail">
		<failure message=""/>
		<system-out>held step 1
wine: Unhandled exception 0xc0000094 in thread 24 at address 0040113A (thread 0024), starting debugger...
Unhandled exception: divide by zero in 32-bit code (0x0040113a).
</system-out>
	</testcase>
</testsuite>
EOF
printf '%s\n' 'time limits x1 (load 0.5 on 8 cores)' "Test project $tmp/build/win64" \
  '1/6 Test #2: pages_test .......................***Timeout 600.02 sec' '' \
  '33% tests passed, 4 tests failed out of 6' '' 'The following tests FAILED:' \
  $'\t  1 - voice_test (Failed)' $'\t  2 - pages_test (Timeout)' $'\t  3 - leak_test (Failed)' \
  $'\t  4 - after_setup (Not Run)' $'\t  8 - crash_test (Failed)' $'\t  9 - held_crash_test (Timeout)' \
  'Errors while running CTest' \
  'count: no test results from silent_test.xml: the program ended without writing them' >"$tmp/build/win64-ctest.log"

# native: a program that crashed while writing its results (they are cut short).
printf '<?xml version="1.0" encoding="UTF-8"?>\n<testsuites tests="3" failures="0"' \
  >"$tmp/build/native/test-results/mixer_test.xml"
cat >"$tmp/build/native/ctest-junit.xml" <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<testsuite name="(empty)" tests="1" failures="1" disabled="0" skipped="0" hostname="" time="1">
	<testcase name="mixer_test" classname="mixer_test" time="0.4" status="fail">
		<failure message=""/>
		<system-out>mixing 1
mixing 2
</system-out>
	</testcase>
</testsuite>
EOF
printf '%s\n' "Test project $tmp/build/native" '0% tests passed, 1 tests failed out of 1' 'The following tests FAILED:' $'\t  1 - mixer_test (SEGFAULT)' \
  >"$tmp/build/native-ctest.log"

# win32: everything passed; its log is missing.
cat >"$tmp/build/win32/ctest-junit.xml" <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<testsuite name="(empty)" tests="1" failures="0" disabled="0" skipped="0" hostname="" time="1">
	<testcase name="bank_test" classname="bank_test" time="0.4" status="run">
		<system-out>bank output
</system-out>
	</testcase>
</testsuite>
EOF

# Reruns (win64 again, a run of its own): programs that ctest called passed without writing results,
# each run again alone by test.sh's count: one crashed again (Wine's crash dump was its output), one
# wrote results naming no failed case and failed, one passed; and one that ran out of its time limit
# in the run, named Failed by a later list.
mkdir -p "$tmp/reruns/win64/test-results"
for p in leaky_test again_test; do
  printf '%s\n' '<?xml version="1.0" encoding="UTF-8"?>' \
    '<testsuites tests="1" failures="0" disabled="0" errors="0" time="0" name="AllTests">' \
    '<testsuite name="T" tests="1" failures="0" disabled="0" errors="0" time="0">' \
    '<testcase name="Runs" status="run" result="completed" time="0" classname="T" /></testsuite></testsuites>' \
    >"$tmp/reruns/win64/test-results/$p.xml"
done
{ echo '<?xml version="1.0" encoding="UTF-8"?>'
  echo '<testsuite name="(empty)" tests="4" failures="1" disabled="0" skipped="0" hostname="" time="90">'
  for p in crashy_test leaky_test again_test; do
    printf '\t<testcase name="%s" classname="%s" time="2" status="run">\n\t\t<system-out>%s\n</system-out>\n\t</testcase>\n' \
      "$p" "$p" "wine: Unhandled page fault on read access to 0000000000000000 in $p"
  done
  printf '\t<testcase name="held_test" classname="held_test" time="90.2" status="fail">\n\t\t<failure message=""/>\n\t\t<system-out>held\n</system-out>\n\t</testcase>\n'
  echo '</testsuite>'; } >"$tmp/reruns/win64/ctest-junit.xml"
rerun_log() {   # rerun_log NAME NUMBER VERDICT: what count writes of a rerun (VERDICT empty: it passed)
  echo "count: $1 ended without writing results although ctest called it passed: running it again alone"
  if [ -n "$3" ]; then
    printf '%s\n' "0% tests passed, 1 tests failed out of 1" '' 'The following tests FAILED:' $'\t'" $2 - $1 ($3)" \
      'Errors while running CTest'
  else
    echo "100% tests passed, 0 tests failed out of 1"
  fi
}
{ printf '%s\n' 'time limits x1 (load 0.5 on 8 cores)' "Test project $tmp/reruns/win64" \
    '75% tests passed, 1 tests failed out of 4' '' 'The following tests FAILED:' $'\t  4 - held_test (Timeout)' \
    'Errors while running CTest'
  rerun_log crashy_test 1 SEGFAULT
  rerun_log leaky_test 2 Failed; echo "count: RERUN leaky_test (its first run wrote no results)"
  rerun_log again_test 3 ''; echo "count: RERUN again_test (its first run wrote no results)"
  rerun_log held_test 4 Failed
  echo "count: no test results from crashy_test.xml: the program ended without writing them"
} >"$tmp/reruns/win64-ctest.log"
# A run that stopped short (ctest was ended as its second test ran): no totals, no JUnit file, and a
# program without results that the log names; a rerun's totals follow.
mkdir -p "$tmp/cut"
printf '%s\n' 'time limits x1 (load 0.5 on 8 cores)' "Test project $tmp/cut/win64" '    Start 1: tone_test' \
  '1/3 Test #1: tone_test ........................   Passed    1.00 sec' '    Start 2: pages_test' \
  "count: tone_test ended without writing results although ctest called it passed: running it again alone" \
  '100% tests passed, 0 tests failed out of 1' "count: RERUN tone_test (its first run wrote no results)" \
  "count: no test results from pages_test.xml: the program ended without writing them" >"$tmp/cut/win64-ctest.log"
# A real run of a small ctest project by test.sh's own ctest_run and count (scripts/ctest-run.sh):
# programs that pass without writing results and then, run again alone, crash, fail with results
# naming no failed case, or pass; a script that fails, and one that ends as skipped (counted apart).
mkdir -p "$tmp/tiny-src" "$tmp/tiny-marks"
cat >"$tmp/tiny-src/prog.sh" <<'EOF'
# prog.sh NAME MARKS --gtest_output=xml:PATH: passes without results the first time; then as NAME says.
name=$1 marks=$2 results=${3#--gtest_output=xml:}
if [ ! -e "$marks/$name" ]; then : >"$marks/$name"; echo "wine: Unhandled page fault in $name"; exit 0; fi
mkdir -p "$(dirname "$results")"
[ "$name" = crashes_on_rerun ] || printf '%s\n' '<?xml version="1.0" encoding="UTF-8"?>' \
  '<testsuites tests="1" failures="0" disabled="0" errors="0" time="0" name="AllTests">' \
  '<testsuite name="T" tests="1" failures="0" disabled="0" errors="0" time="0">' \
  '<testcase name="Runs" status="run" result="completed" time="0" classname="T" /></testsuite></testsuites>' >"$results"
echo "rerun of $name"
case $name in
  crashes_on_rerun) echo "wine: Unhandled page fault on read access to 0000000000000000 in $name alone"; ulimit -c 0; kill -SEGV $$ ;;
  fails_on_rerun) exit 1 ;;
esac
EOF
cat >"$tmp/tiny-src/CMakeLists.txt" <<EOF
cmake_minimum_required(VERSION 3.20)
project(tiny NONE)
enable_testing()
foreach(t crashes_on_rerun fails_on_rerun passes_on_rerun)
  add_test(NAME \${t} COMMAND bash $tmp/tiny-src/prog.sh \${t} $tmp/tiny-marks
                                   --gtest_output=xml:\${CMAKE_BINARY_DIR}/test-results/\${t}.xml)
endforeach()
add_test(NAME script_fails COMMAND false)
add_test(NAME script_skips COMMAND sh -c "exit 77")
set_tests_properties(script_skips PROPERTIES SKIP_RETURN_CODE 77)
EOF
cmake -S "$tmp/tiny-src" -B "$tmp/build/tiny" -G Ninja >"$tmp/tiny-cmake.log" 2>&1 || cat "$tmp/tiny-cmake.log"
( source scripts/ctest-run.sh; ctest_run "$tmp/build/tiny" 2 )
# The same project, its ctest stopped before any test (a resource file that is not there).
cmake -S "$tmp/tiny-src" -B "$tmp/build/short" -G Ninja >"$tmp/tiny-cmake.log" 2>&1 || cat "$tmp/tiny-cmake.log"
( source scripts/ctest-run.sh; ctest_run "$tmp/build/short" 2 --resource-spec-file "$tmp/none.json" )

summary() { python3 scripts/test-summary.py "$@" 2>&1; echo "exit status $?"; }
args=()
for b in native win64 win32; do args+=("$tmp/build/$b/test-results" "$tmp/build/$b/ctest-junit.xml" "$tmp/build/$b-ctest.log"); done
out=$(summary "${args[@]}")
# As the summary used to be: the Google Test results alone.
gtest_only=$(summary "$tmp/build/win64/test-results" "$tmp/build/native/test-results" "$tmp/build/win32/test-results")
# Without the console logs: the reasons come from the JUnit files alone.
no_logs=$(summary "$tmp/build/win64/ctest-junit.xml" "$tmp/build/native/ctest-junit.xml")
reruns=$(summary "$tmp/reruns/win64/test-results" "$tmp/reruns/win64/ctest-junit.xml" "$tmp/reruns/win64-ctest.log")
tiny=$(summary "$tmp/build/tiny/test-results" "$tmp/build/tiny/ctest-junit.xml" "$tmp/build/tiny-ctest.log")
tiny_counts=$(cut -d' ' -f1,2 "$tmp/build/tiny.counts" 2>&1)
tiny_log=$(cat "$tmp/build/tiny-ctest.log")
cut=$(summary "$tmp/cut/win64-ctest.log")
short=$(summary "$tmp/build/short/test-results" "$tmp/build/short/ctest-junit.xml" "$tmp/build/short-ctest.log")
short_counts=$(cut -d' ' -f1,2 "$tmp/build/short.counts" 2>&1)

# Each case: NAME|OUTPUT|WANT|PATTERN: OUTPUT (a variable above) holds WANT lines matching the
# extended regular expression PATTERN (WANT "+" for one or more; "1:N" for the line and the N after it).
table=$(cat <<'EOF'
AFailedCaseIsNamedWithItsMessage|out|1|^  win64: voice_test: Voice\.StealsTheOldest: voice\.cpp:40 \| Expected: a <b> & "c" \|   Actual: 2$
AProgramWithAFailedCaseIsNotNamedAgain|out|1|^  win64: voice_test:
ATimedOutProgramIsNamedWithItsLimit|out|1|^  win64: pages_test: ran out of its time limit \(600 s\) without results; its last lines:$
ItsLastTwelveOutputLinesFollowIndented|out|1:12|^  win64: pages_test: |^      pages step (9|1[0-9]|20)$
AnEarlierLineIsLeftOut|out|0|pages step 8$
ACrashedProgramIsNamedWithTheSignal|out|1|^  native: mixer_test: ended by a signal \(SEGFAULT\) without results; its last lines:$
ItsOutputFollows|out|1:2|^  native: mixer_test: |^      mixing [12]$
CutShortResultsAreNoted|out|1|^  note: .*/native/test-results/mixer_test\.xml: not readable as XML
ACrashedProgramIsNamedCrashedWithWinesLine|out|1|^  win64: crash_test: crashed \("wine: Unhandled page fault on execute access to 00000000 at address 00000000 \(thread 0024\)"\) without results; its last lines:$
ACrashHeldToItsLimitIsNamedCrashed|out|1|^  win64: held_crash_test: crashed \("wine: Unhandled exception 0xc0000094 in thread 24 at address 0040113A \(thread 0024\)"\), then ran out of its time limit \(480 s\) without results; its last lines:$
AFailureWhoseResultsNameNoCaseIsNamed|out|1|^  win64: leak_test: ended with a failing exit status, its results name no failed case; its last lines:$
ItsOutputIsUnescapedOnce|out|1|^      leak <block> & more$
ATestNotRunForAFailedFixtureIsNamed|out|1|^  win64: after_setup: did not run \(Fixture dependency failed\); its last lines:$
AProgramPassedWithoutResultsIsNamed|out|1|^  win64: silent_test: ended without writing its results, although ctest called it passed; its last lines:$
PassingAndSkippedTestsAreNotNamed|out|0|tone_test|skipped_test|bank_test|voice output|tone output
AMissingFileIsNoted|out|1|^  note: .*/build/win32-ctest\.log: missing$
NoTraceback|out|0|Traceback
TheSummaryEndsWell|out|1|^exit status 0$
WithoutTheLogTheTimeIsSaid|no_logs|1|^  win64: pages_test: ctest called it failed after 600 s without results; its last lines:$
WithoutTheJUnitFileTheTimedOutProgramGoesUnnamed|gtest_only|0|pages_test
ARerunThatCrashedIsNamedWithTheSignal|reruns|1|^  win64: crashy_test: ctest called it passed but it wrote no results; run again alone, it ended by a signal \(SEGFAULT\) without results; its last lines:$
ItsFirstRunsOutputFollows|reruns|1:1|^  win64: crashy_test: |^      wine: Unhandled page fault on read access to 0+ in crashy_test$
ARerunThatFailedWithResultsIsNamed|reruns|1|^  win64: leaky_test: ctest called it passed but it wrote no results; run again alone, it ended with a failing exit status, its results name no failed case; its last lines:$
ARerunThatPassedIsNotNamed|reruns|0|again_test
ALaterListLeavesTheRunsVerdict|reruns|1|^  win64: held_test: ran out of its time limit \(90 s\) without results; its last lines:$
EveryFailureCountedIsNamed|tiny|3|^  tiny: [a-z_]+: 
ARerunsFailuresAreCounted|tiny_counts|1|^2 3$
ARealRerunThatCrashedIsNamedCrashedWithItsOwnLine|tiny|1|^  tiny: crashes_on_rerun: ctest called it passed but it wrote no results; run again alone, it crashed \("wine: Unhandled page fault on read access to 0+ in crashes_on_rerun alone"\) without results; its last lines:$
TheRerunsOwnOutputFollows|tiny|1:2|^  tiny: crashes_on_rerun: |^      (rerun of crashes_on_rerun|wine: Unhandled page fault on read access to 0+ in crashes_on_rerun alone)$
ARealRerunThatFailedIsNamed|tiny|1|^  tiny: fails_on_rerun: ctest called it passed but it wrote no results; run again alone, it ended with a failing exit status, its results name no failed case; its last lines:$
AFailedScriptIsNamed|tiny|1|^  tiny: script_fails: ended with a failing exit status without results, no output$
ASkippedScriptIsNotNamed|tiny|0|script_skips
ASkippedScriptIsCountedApart|tiny_log|1|^count: 1 skipped, neither passed nor failed \(
ARunThatStoppedShortIsNamedWithItsLastLines|cut|1:5|^  win64: ctest ended without its totals line \(its run stopped short, or found no tests\); its last lines:$|^      (time limits|Test project|    Start [12]|1/3 Test #1: tone_test)
AProgramOnlyTheLogNamesIsNamed|cut|1|^  win64: pages_test: ended without writing its results \(from ctest's log\)$
ARerunThatPassedIsNotNamedFromTheLog|cut|0|tone_test:
AFinishedRunIsNotCalledShort|out|0|without its totals
AStoppedRunIsCounted|short_counts|1|^0 3$
ItIsNamedWithWhyItStopped|short|1|^  short: ctest ended without its totals line .*; its last lines:$
ItsLastLinesSayWhy|short|1|^      Could not read/parse resource spec file .*/none\.json: File not found$
ItsProgramsAreNamed|short|3|^  short: [a-z_]+_on_rerun: ended without writing its results \(from ctest's log\)$
EOF
)
check() {   # check NAME OUTPUT WANT PATTERN
  local name=$1 text=$2 want=$3 pattern=$4 got ok=0
  case $want in
    +) got=$(grep -cE -- "$pattern" <<<"$text"); [ "$got" -ge 1 ] && ok=1 ;;
    1:*)   # the first pattern once, the N lines after it all matching the second
      local head=${pattern%%|^*} rest="^${pattern#*|^}" n=${want#1:}
      got=$(grep -cE -- "$head" <<<"$text")
      [ "$got" = 1 ] && [ "$(grep -A"$n" -E -- "$head" <<<"$text" | tail -n +2 | grep -cE -- "$rest")" = "$n" ] &&
        [ "$(grep -A"$((n + 1))" -E -- "$head" <<<"$text" | tail -n +$((n + 2)) | grep -cE -- "$rest")" = 0 ] && ok=1 ;;
    *) got=$(grep -cE -- "$pattern" <<<"$text"); [ "$got" = "$want" ] && ok=1 ;;
  esac
  verdict "$name" "$ok" "wanted $want lines matching /$pattern/ in:"$'\n'"$text"
}
while IFS='|' read -r name which want pattern; do
  check "$name" "${!which}" "$want" "$pattern"
done <<<"$table"

write_results "$results" testSummary TestSummary
