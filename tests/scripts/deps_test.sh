#!/usr/bin/env bash
# scripts/deps.sh over a stand-in dpkg (its state folder DPKG_ADMINDIR, dpkg-query answering for each
# package named, apt-get noting what it is asked): dpkg is asked once for every package, and not at all
# while its state is as the last check that found everything left it; a changed state, a changed list
# and a package installed just now are asked about again. Writes Google Test style results to $1 when
# given.
set -uo pipefail
cd "$(dirname "$0")/../.."
results=${1:-}
source tests/scripts/testLib.sh
work_folder_open "$results"
mkdir -p "$work/tree/scripts" "$work/bin" "$work/dpkg"
cp scripts/deps.sh scripts/machine-32bit.sh "$work/tree/scripts/"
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

deps
[ "$(calls)" = 0 ] && [ "$(cat "$work/out")" = "$first" ]
verdict ALaterCheckAsksNothingAndSaysTheSame $((! $?)) "$(calls) calls, said '$(cat "$work/out")'"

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

write_results "$results" deps Deps
