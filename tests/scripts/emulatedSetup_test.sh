#!/usr/bin/env bash
# The emulated i686 step's set-up (scripts/emulate-i686.sh, scripts/i686-emulated.sh) where the machine
# can give the emulation, over a fake registry and a fake set-up of the test's own (no download):
# - its private apt runs none of the machine's hooks and writes nothing of the machine's: a machine
#   whose apt configuration plants APT::Update hooks (as AppStream's does) and whose apt folders in /var
#   are the test's own (bound over them in a user namespace, where the test is root as in a rootless
#   container: apt cannot switch to its download user there) gets none run, and its folders stay empty,
#   while the set-up reckons and fetches from a registry of a few package records (file:) as far as
#   their missing files let it;
# - a state folder moved elsewhere (with the tree) is mended by the set-up: its interpreter starts the
#   emulator where it now lies, its overlay names the sysroot there;
# - a Wine folder that is never made (Wine's commands stand-ins that hang) passes its time limit and is
#   said, NOT RUN, with nothing of the namespace left running.
# Needs user namespaces that mount a binfmt_misc of their own (Linux 6.7): skipped where the machine
# cannot give the emulation. Writes Google Test style results to $1 when given.
set -uo pipefail
cd "$(dirname "$0")/../.."
SRC_DIR=$PWD
results=${1:-}
source tests/scripts/testLib.sh
if ! why=$(scripts/emulate-i686.sh --check); then
  echo "the emulation cannot run here ($why): no case runs (skipped)"
  exit "$SKIPPED"
fi
work_folder_open "$results"
version=9.0~test-1

# a_tree DIR: a copy of the scripts and the list of emulated runs at DIR, as a source tree
a_tree() {
  mkdir -p "$1/tests" "$1/build"
  cp -r scripts "$1/"
  cp tests/emulated-i686.list "$1/tests/"
}
# fake_state DIR: a set-up already made at DIR (for wine64 $version): a sysroot that holds Wine's 32-bit
# loader, and an emulator that says how it was started
fake_state() {
  mkdir -p "$1/sysroot/usr/lib/wine" "$1/sysroot/usr/lib/i386-linux-gnu" "$1/qemu/usr/bin"
  echo "$version" >"$1/sysroot/.ready"
  : >"$1/sysroot/usr/lib/wine/wine"
  printf '#!/bin/sh\necho "qemu-i386 $*"\n' >"$1/qemu/usr/bin/qemu-i386"
  chmod +x "$1/sysroot/usr/lib/wine/wine" "$1/qemu/usr/bin/qemu-i386"
}
# A stand-in: Debian's wine64 at $version (dpkg-query)
mkdir -p "$work/bin"
printf '#!/bin/sh\n[ "$1" = -W ] && [ "$*" != "${*%%wine64}" ] && { printf %%s "%s"; exit 0; }\nexec /usr/bin/dpkg-query "$@"\n' \
  "$version" >"$work/bin/dpkg-query"
chmod +x "$work/bin/dpkg-query"

# ---- No hook of the machine's, nothing written outside
# A registry of package records alone (no package files), unsigned and trusted by its sources line,
# with the release and its backports: every package the set-up asks for, so that it reckons them all
# (apt's planner runs, and writes its log) and fails only to download them.
repo=$work/repo
release() {   # release SUITE: dists/SUITE/Release over the index files written there
  local dir=$repo/dists/$1 f
  {
    printf 'Suite: %s\nCodename: %s\nArchitectures: amd64 i386\nComponents: main\nDate: %s\nSHA256:\n' \
      "$1" "$1" "$(LC_ALL=C date -u -R)"
    for f in "$dir"/main/binary-*/Packages; do
      printf ' %s %s %s\n' "$(sha256sum <"$f" | cut -d' ' -f1)" "$(stat -c %s "$f")" "${f#"$dir/"}"
    done
  } >"$dir/Release"
}
record() {   # record NAME VERSION ARCH: its package file named, never there
  printf 'Package: %s\nVersion: %s\nArchitecture: %s\nMaintainer: t <t@t>\nDescription: t\n' "$@"
  printf 'Filename: pool/%s_%s.deb\nSize: 1000\nSHA256: %064d\n\n' "$1" "$3" 0
}
mkdir -p "$repo/dists/bookworm/main/binary-i386" "$repo/dists/bookworm/main/binary-amd64" \
  "$repo/dists/bookworm-backports/main/binary-amd64" "$repo/dists/bookworm-backports/main/binary-i386"
{
  record wine32 "$version" i386
  record libwine "$version" i386
  for p in libxcomposite1 libxcursor1 libxfixes3 libxi6 libxinerama1 libxrandr2 libxrender1 libxxf86vm1; do
    record "$p" 1 i386
  done
} >"$repo/dists/bookworm/main/binary-i386/Packages"
record libz-mingw-w64 1 all >"$repo/dists/bookworm/main/binary-amd64/Packages"
record qemu-user 1:10.0 amd64 >"$repo/dists/bookworm-backports/main/binary-amd64/Packages"
: >"$repo/dists/bookworm-backports/main/binary-i386/Packages"
release bookworm
release bookworm-backports
printf 'deb [trusted=yes] file:%s bookworm main\n' "$repo" >"$work/sources.list"
# The machine's apt folders as the test's own: its configuration parts with the planted hooks (each
# leaves a file), its logs, cache and state (each to stay empty)
machine=$work/machine
mkdir -p "$machine/apt.conf.d" "$machine/log" "$machine/cache" "$machine/lib"
cat >"$machine/apt.conf.d/50planted" <<EOF
APT::Update::Pre-Invoke { "touch $work/hook-pre-invoke"; };
APT::Update::Post-Invoke { "touch $work/hook-post-invoke"; };
APT::Update::Post-Invoke-Success { "touch $work/hook-post-invoke-success"; };
EOF
a_tree "$work/hooks"
/usr/bin/unshare --user --map-root-user --mount bash -c '
  m=$1; shift
  mount --bind "$m/apt.conf.d" /etc/apt/apt.conf.d && mount --bind "$m/log" /var/log/apt &&
    mount --bind "$m/cache" /var/cache/apt && mount --bind "$m/lib" /var/lib/apt || exit 1
  exec "$@"' sh "$machine" env PATH="$work/bin:$PATH" EMULATE_I686_SOURCES="$work/sources.list" \
  "$work/hooks/scripts/i686-emulated.sh" prepare >"$work/hooks.out" 2>&1
note=$(cat "$work/hooks/build/emulated-i686.note" 2>/dev/null)
ran=$(cd "$work" && ls -d hook-* 2>/dev/null | tr '\n' ' ')
left=$(cd "$machine" && find log cache lib -mindepth 1 2>/dev/null | tr '\n' ' ')
planned=$(ls "$work/hooks/build/emulate-i686/apt/log" 2>/dev/null | tr '\n' ' ')
[[ $note == "the packages could not be fetched from the registry ("* ]] && [ -z "$ran" ] && [ -z "$left" ] &&
  [[ $planned == *eipp.log* ]]
verdict ItRunsNoHookOfTheMachinesAndWritesNothingOutsideItsFolder $((! $?)) "NOT RUN line '$note'; hooks run: '$ran';
in the machine's apt folders: '$left'; in its own apt log folder: '$planned'; its output: $(cat "$work/hooks.out")"

# ---- A state folder moved elsewhere
a_tree "$work/before"
fake_state "$work/before/build/emulate-i686"
PATH=$work/bin:$PATH "$work/before/scripts/emulate-i686.sh" --setup-only >"$work/before.out" 2>&1
mv "$work/before" "$work/moved"
state=$work/moved/build/emulate-i686
out=$(PATH=$work/bin:$PATH "$work/moved/scripts/emulate-i686.sh" --setup-only 2>&1)
started=$("$state/qemu-i386-wrap" /bin/true an-argument 2>&1)
linked=$(readlink "$state/overlay/usrlib/i386-linux-gnu")
[ "$started" = "qemu-i386 -L $state/sysroot /bin/true an-argument" ] && [ "$linked" = "$state/sysroot/usr/lib/i386-linux-gnu" ] &&
  [[ $out == *"its interpreter and overlay made anew for $state"* ]]
verdict AStateFolderMovedElsewhereIsMendedBySetUp $((! $?)) "its interpreter said: '$started'; its overlay links to '$linked'; its set-up said: $out"

# ---- A Wine folder that is never made
a_tree "$work/hang"
fake_state "$work/hang/build/emulate-i686"
for tool in wine wine-stable wineserver wineboot; do
  printf '#!/bin/sh\nexec sleep 600\n' >"$work/hang/scripts/wine64/$tool"
  chmod +x "$work/hang/scripts/wine64/$tool"
done
floor=$(proc_started $$)
PATH=$work/bin:$PATH EMULATED_PREFIX_LIMIT=3 "$work/hang/scripts/i686-emulated.sh" prepare >"$work/hang.out" 2>&1
echo $? >"$work/hang/build/emulated-i686.prepared"
out=$("$work/hang/scripts/i686-emulated.sh" run 2>&1)
left=$(run_processes "$work" "$floor")
[[ $out == "Windows i686 under emulation: NOT RUN: its Wine folder, made under emulation, passed its time limit (3 s times the time factor "*")" ]] &&
  [ -z "$left" ]
verdict AWineFolderNeverMadeUnderEmulationIsBoundedAndSaid $((! $?)) "said: $out; left running: '$left';
its prepare: $(cat "$work/hang.out")"

write_results "$results" emulatedSetup EmulatedSetup
