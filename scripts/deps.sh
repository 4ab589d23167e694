#!/usr/bin/env bash
# Installs what the build and the tests need on a Debian 12 machine (as root), only when missing.
# 32-bit Wine (wine32:i386, for the shipped i686 build's tests) comes last and on its own, and only on
# a machine that runs 32-bit programs (scripts/machine-32bit.sh): elsewhere it could run nothing and
# would stand in the way of the 64-bit loader. Should the i386 package index be broken on a machine,
# that is said loudly and the rest stays installed; test.sh then reports the i686 tests as not run.
# A package database that an installation stopped half way left interrupted (apt then refuses to install
# anything) is repaired first, also where the stamp below would skip the check (scripts/dpkg-step.sh: a
# quick look at dpkg's folder, and dpkg --audit only when that finds a step left half done).
set -euo pipefail
source "$(dirname "$0")/machine-32bit.sh"
source "$(dirname "$0")/dpkg-step.sh"
dpkg_repair "deps: " || true
morvane_32bit_decide
packages=(cmake ninja-build ccache g++ clang clang-format libclang-rt-14-dev lld googletest libbenchmark-dev
          libboost-dev wine wine64 g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix
          xvfb xauth fonts-wine imagemagick x11-apps python3 valgrind
          python3-pil fonts-dejavu-core fonts-dejavu-extra)
# dpkg is asked once for every package ("NAME" stands for the machine's own architecture and "all",
# "NAME:ARCH" for any). Asking it reads its whole database; so it is asked again only once dpkg's status
# file has changed since the last check that found all that this machine needs: that check leaves a
# stamp below the build folder, with the list it checked and what it found of 32-bit Wine.
declare -A have=()
ask_dpkg() {
  local native name arch status
  native=$(dpkg --print-architecture 2>/dev/null) || native=
  while read -r _ _ status name arch; do
    [ "$status" = installed ] || continue
    if [ "$arch" = "$native" ] || [ "$arch" = all ]; then have[$name]=1; fi
    have[$name:$arch]=1
  done < <(dpkg-query -W -f='${Status} ${Package} ${Architecture}\n' "${packages[@]}" wine32:i386 2>/dev/null)
}
installed() { [ -n "${have[$1]:-}" ]; }
dpkg_status=${DPKG_ADMINDIR:-/var/lib/dpkg}/status   # (dpkg's own folder, as dpkg and dpkg-query find it)
stamp=$(dirname "$0")/../build/.deps-checked
wanted="${packages[*]}; 32-bit programs: $MORVANE_RUNS_32BIT"
if [ -f "$stamp" ] && ! [ "$dpkg_status" -nt "$stamp" ]; then
  checked= wine32=
  { read -r checked && read -r wine32; } <"$stamp" || true
  if [ "$checked" = "$wanted" ]; then
    [ "$wine32" = installed ] || echo "deps: 32-bit Wine (wine32:i386) is not installed: $MORVANE_32BIT_NOTE."
    exit 0
  fi
fi
mkdir -p "${stamp%/*}"
rm -f "$stamp"
# (the stamp takes the time of dpkg's status file as it was asked: a change made meanwhile is newer)
touch -r "$dpkg_status" "$stamp.when" 2>/dev/null || rm -f "$stamp.when"
ask_dpkg
missing=()
for p in "${packages[@]}"; do installed "$p" || missing+=("$p"); done
updated=0
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  # A broken i386 index can make 'apt-get update' exit non-zero; the amd64 lists still update.
  apt-get update -qq || true
  updated=1
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

if [ "$MORVANE_RUNS_32BIT" = 0 ]; then
  installed wine32:i386 || echo "deps: 32-bit Wine (wine32:i386) is not installed: $MORVANE_32BIT_NOTE."
elif ! installed wine32:i386; then
  echo "Installing 32-bit Wine (wine32:i386)"
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    dpkg --add-architecture i386
    updated=0
  fi
  ((updated)) || apt-get update -qq || echo "deps: 'apt-get update' reported errors (the i386 index may be broken)" >&2
  if ! DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends wine32:i386 >/dev/null; then
    cat >&2 <<'END'
deps: ************************************************************************************
deps: 32-bit Wine (wine32:i386) could not be installed. The i686 build's tests cannot run on
deps: this machine; everything else is installed and test.sh goes on without them.
deps: ************************************************************************************
END
  fi
fi

# All there (installed just now, dpkg is asked again next time): the stamp.
if ((${#missing[@]} == 0)) && [ -f "$stamp.when" ] && { [ "$MORVANE_RUNS_32BIT" = 0 ] || installed wine32:i386; }; then
  printf '%s\n%s\n' "$wanted" "$(installed wine32:i386 && echo installed || echo missing)" >"$stamp.new"
  touch -r "$stamp.when" "$stamp.new" && mv -f "$stamp.new" "$stamp"
fi
rm -f "$stamp.when" "$stamp.new"
