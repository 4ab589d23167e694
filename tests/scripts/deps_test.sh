#!/usr/bin/env bash
# scripts/deps.sh over a stand-in dpkg (its state folder DPKG_ADMINDIR, dpkg-query answering for each
# package named, apt-get noting what it is asked): dpkg is asked once for every package, and not at all
# while its state is as the last check that found everything left it; a changed state, a changed list
# and a package installed just now are asked about again. Then over the real dpkg and a database of the
# test's own (tests/scripts/dpkgStandIn.sh), left interrupted by a dpkg KILLed in its step: deps.sh
# repairs it first, in one line, also where its stamp skips the check; without the repair the
# installation fails. Writes Google Test style results to $1 when given.
set -uo pipefail
cd "$(dirname "$0")/../.."
results=${1:-}
source tests/scripts/testLib.sh
work_folder_open "$results"
mkdir -p "$work/tree/scripts" "$work/bin" "$work/dpkg"
cp scripts/deps.sh scripts/machine-32bit.sh scripts/dpkg-step.sh "$work/tree/scripts/"
: >"$work/dpkg/status"
touch -d '-1 hour' "$work/dpkg/status"
# dpkg-query notes the packages of each call and answers as dpkg does, for each one not listed in
# $WORK/missing: "Status Package Architecture".
cat >"$work/bin/dpkg-query" <<'END'
#!/bin/sh
printf '%s\n' "$*" >>"$WORK/calls"
for p; do
  case $p in -*) continue ;; esac
  grep -qxF "$p" "$WORK/missing" 2>/dev/null && continue
  case $p in *:*) echo "install ok installed ${p%%:*} ${p#*:}" ;; *) echo "install ok installed $p amd64" ;; esac
done
END
cat >"$work/bin/dpkg" <<'END'
#!/bin/sh
echo "dpkg $*" >>"$WORK/dpkg-calls"
case $1 in --print-architecture) echo amd64 ;; --print-foreign-architectures) echo i386 ;; esac
END
printf '#!/bin/sh\necho "apt-get $*" >>"$WORK/installs"\n' >"$work/bin/apt-get"
chmod +x "$work/bin/"*

# deps [32BIT]: one run of the copy (on a machine that runs 32-bit programs with 32BIT=1); its output in
# $work/out, the dpkg-query calls it made in $work/calls, what it installed in $work/installs.
deps() {
  rm -f "$work/calls" "$work/installs"
  env PATH="$work/bin:$PATH" WORK="$work" DPKG_ADMINDIR="$work/dpkg" MORVANE_RUNS_32BIT="${1:-0}" \
    MORVANE_32BIT_NOTE="no 32-bit here" bash "$work/tree/scripts/deps.sh" >"$work/out" 2>&1
}
calls() { [ -f "$work/calls" ] && wc -l <"$work/calls" || echo 0; }
note='deps: 32-bit Wine (wine32:i386) is not installed: no 32-bit here.'
echo wine32:i386 >"$work/missing"

deps
[ "$(calls)" = 1 ] && grep -q ' cmake .* fonts-dejavu-extra wine32:i386$' "$work/calls" && [ ! -f "$work/installs" ]
verdict TheFirstCheckAsksDpkgOnceForEveryPackage $((! $?)) "calls: $(cat "$work/calls" 2>/dev/null), installs: $(cat "$work/installs" 2>/dev/null)"
first=$(cat "$work/out")
[ "$first" = "$note" ]; verdict ItSaysWhy32BitWineIsMissing $((! $?)) "said '$first'"

rm -f "$work/dpkg-calls"
deps
[ "$(calls)" = 0 ] && [ "$(cat "$work/out")" = "$first" ] && [ ! -e "$work/dpkg-calls" ]
verdict ALaterCheckAsksNothingAndSaysTheSame $((! $?)) "$(calls) calls, said '$(cat "$work/out")', dpkg: $(cat "$work/dpkg-calls" 2>/dev/null)"

touch "$work/dpkg/status"
deps
[ "$(calls)" = 1 ]; verdict AChangedDpkgStateIsAskedAgain $((! $?)) "$(calls) calls"
deps
[ "$(calls)" = 0 ]; verdict ThenItIsNotAskedAgain $((! $?)) "$(calls) calls"

sed -i 's/^\(packages=(\)/\1x11-utils /' "$work/tree/scripts/deps.sh"
deps
[ "$(calls)" = 1 ] && grep -q ' x11-utils ' "$work/calls"
verdict AChangedListIsAskedAgain $((! $?)) "$(calls) calls: $(cat "$work/calls" 2>/dev/null)"

printf '%s\n' wine32:i386 valgrind >"$work/missing"
touch "$work/dpkg/status"
deps
grep -qx 'apt-get install -y -qq --no-install-recommends valgrind' "$work/installs" 2>/dev/null
verdict AMissingPackageIsInstalled $((! $?)) "installs: $(cat "$work/installs" 2>/dev/null)"
echo wine32:i386 >"$work/missing"
deps
[ "$(calls)" = 1 ]; verdict APackageInstalledJustNowIsAskedAboutNextTime $((! $?)) "$(calls) calls"

# A machine that runs 32-bit programs wants 32-bit Wine: while it cannot be installed, every start tries.
touch "$work/dpkg/status"
deps 1
deps 1
[ "$(calls)" = 1 ] && grep -q 'wine32:i386' "$work/installs" 2>/dev/null
verdict Missing32BitWineIsTriedAtEveryStart $((! $?)) "$(calls) calls, installs: $(cat "$work/installs" 2>/dev/null)"
: >"$work/missing"
deps 1
deps 1
[ "$(calls)" = 0 ] && [ ! -s "$work/out" ]
verdict With32BitWineALaterCheckAsksNothing $((! $?)) "$(calls) calls, said '$(cat "$work/out")'"

# The real dpkg, over a database of the test's own: its package KILLed in a step (interrupt STEP: "unpack"
# or "configure"), deps.sh run over it (deps_real SCRIPT; dpkg-query still the stand-in, apt-get the
# fixture's, which refuses as apt does while dpkg's journal says it was interrupted).
fixture=$work/real
bash tests/scripts/dpkgStandIn.sh "$fixture"
mkdir -p "$work/real-bin"
cp "$work/bin/dpkg-query" "$work/real-bin/"
real_env=(DPKG_ADMINDIR="$fixture/admin" DPKG_FORCE=not-root,script-chrootless)
interrupt() {
  local pid
  rm -f "$fixture/go" "$fixture/at-$1"
  (exec env "${real_env[@]}" MORVANE_DPKG_HOLD="$1" setsid dpkg --instdir="$fixture/root" -i "$fixture/stand-in.deb") \
    >/dev/null 2>&1 &
  pid=$!
  waits_for 30 test -e "$fixture/at-$1"
  kill -KILL -- "-$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
}
deps_real() {
  rm -f "$fixture/apt.log"
  env PATH="$work/real-bin:$fixture/bin:$PATH" WORK="$work" "${real_env[@]}" MORVANE_RUNS_32BIT=0 \
    MORVANE_32BIT_NOTE="no 32-bit here" bash "$1" >"$work/out" 2>&1
}
# database: "interrupted" while dpkg's journal holds a step, else what dpkg --audit says ("" when whole)
database() {
  if ls "$fixture/admin/updates" | grep -q '^[0-9]'; then echo interrupted; else env "${real_env[@]}" dpkg --audit; fi
}
repaired="deps: dpkg's package database was left interrupted by an installation that was stopped: it is repaired first (dpkg --configure -a)."
echo valgrind >"$work/missing"
interrupt configure
before=$(database)
grep -v '^dpkg_repair ' "$work/tree/scripts/deps.sh" >"$work/tree/scripts/deps-unrepaired.sh"
deps_real "$work/tree/scripts/deps-unrepaired.sh"; status=$?
((status)) && grep -qF "E: dpkg was interrupted" "$work/out"
verdict WithoutTheRepairAnInterruptedDatabaseFailsTheInstallation $((! $?)) \
  "database '$before', status $status, said '$(cat "$work/out")'"
deps_real "$work/tree/scripts/deps.sh"; status=$?
[ "$status" = 0 ] && [ "$(head -n 1 "$work/out")" = "$repaired" ] && [ -z "$(database)" ] &&
  grep -q '^apt-get install .* valgrind$' "$fixture/apt.log"
verdict AnInterruptedDatabaseIsRepairedFirst $((! $?)) \
  "status $status, said '$(cat "$work/out")', database after: '$(database)', apt-get: $(cat "$fixture/apt.log" 2>/dev/null)"
# Everything there, the stamp says so; then dpkg KILLed as it unpacks, its status file as old as before.
: >"$work/missing"
deps_real "$work/tree/scripts/deps.sh"
interrupt unpack
touch -d '-1 hour' "$fixture/admin/status"
before=$(database)
deps_real "$work/tree/scripts/deps.sh"; status=$?
[ "$before" = interrupted ] && [ "$status" = 0 ] && [ "$(head -n 1 "$work/out")" = "$repaired" ] &&
  [ "$(database)" != interrupted ]
verdict ItIsRepairedAlsoWhereTheStampSkipsTheCheck $((! $?)) \
  "database before '$before', status $status, said '$(cat "$work/out")', database after: '$(database)'"
deps_real "$work/tree/scripts/deps.sh"
[ -z "$(grep -F "$repaired" "$work/out")" ]; verdict ARepairedDatabaseIsNotRepairedAgain $((! $?)) "said '$(cat "$work/out")'"

write_results "$results" deps Deps
