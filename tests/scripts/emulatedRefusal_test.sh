#!/usr/bin/env bash
# The emulated i686 step (scripts/i686-emulated.sh over scripts/emulate-i686.sh) where the machine cannot
# give the emulation: no user namespaces, a kernel before 6.7 (its user namespaces mount no binfmt_misc
# of their own), no package registry to fetch 32-bit Wine from. Each says why in one line, NOT RUN, its
# run ends with status 0 and counts nothing, so the rest of test.sh goes on. The kernel's answers are
# stand-ins on PATH (unshare, mount, uname); the registry is a sources list whose one server refuses the
# connection (EMULATE_I686_SOURCES). The step runs in a copy of the scripts, its build folder the copy's.
# Writes Google Test style results to $1 when given.
set -uo pipefail
cd "$(dirname "$0")/../.."
results=${1:-}
source tests/scripts/testLib.sh
work_folder_open "$results"

tree=$work/tree
mkdir -p "$tree" "$work/bin"
cp -r scripts "$tree/"
printf 'deb http://127.0.0.1:9/debian bookworm main\n' >"$work/refused.list"

# The kernel's answers: KERNEL (uname -r), and what unshare does: "refused" as a kernel without user
# namespaces refuses, "old" runs its command where binfmt_misc cannot be mounted, "new" where it can.
stand_ins() {
  printf '#!/bin/sh\n[ "$1" = -r ] && echo %s || exec /bin/uname "$@"\n' "$1" >"$work/bin/uname"
  case $2 in
    refused) printf '#!/bin/sh\necho "unshare: unshare failed: Operation not permitted" >&2\nexit 1\n' >"$work/bin/unshare" ;;
    old | new)
      # (its options skipped up to the command, which runs with the mount the kernel gives)
      printf '#!/bin/sh\nwhile [ "$1" != -- ]; do shift; done\nshift\nPATH=%s/mounts-%s:$PATH exec "$@"\n' "$work" "$2" \
        >"$work/bin/unshare" ;;
  esac
  mkdir -p "$work/mounts-old" "$work/mounts-new"
  printf '#!/bin/sh\necho "mount: /proc/sys/fs/binfmt_misc: permission denied." >&2\nexit 32\n' >"$work/mounts-old/mount"
  printf '#!/bin/sh\nexit 0\n' >"$work/mounts-new/mount"
  chmod +x "$work/bin/"* "$work/mounts-old/mount" "$work/mounts-new/mount"
}

# Each row: NAME KERNEL UNSHARE|THE LINE WANTED (after "NOT RUN: ")
while IFS='|' read -r row line; do
  read -r name kernel unshare <<<"$row"
  stand_ins "$kernel" "$unshare"
  rm -rf "$tree/build"
  mkdir -p "$tree/build"
  out=$(PATH=$work/bin:$PATH EMULATE_I686_SOURCES=$work/refused.list bash -c \
    "'$tree/scripts/i686-emulated.sh' prepare >'$tree/build/prepare.log' 2>&1 && '$tree/scripts/i686-emulated.sh' run" 2>&1)
  status=$?
  counts=$(cat "$tree/build/emulated-i686.counts" 2>/dev/null)
  want="Windows i686 under emulation: NOT RUN: $line"
  [ "$out" = "$want" ] && [ "$status" = 0 ] && [ "${counts% *}" = "0 0 0" ]
  verdict "$name" $((! $?)) "status $status, counts '$counts', said: $out
wanted: $want"
done <<'ROWS'
WithoutUserNamespacesItSaysSo 6.18.0 refused|user namespaces are not allowed here (unshare: unshare failed: Operation not permitted)
OnAKernelBefore67ItSaysSo 6.1.0-18-amd64 old|a user namespace cannot mount a binfmt_misc of its own here (Linux 6.7 or later is needed; this is 6.1.0-18-amd64: mount: /proc/sys/fs/binfmt_misc: permission denied.)
WithoutARegistryItSaysSo 6.18.0 new|no package registry answered (apt-get update: W: Failed to fetch http://127.0.0.1:9/debian/dists/bookworm/InRelease  Could not connect to 127.0.0.1:9 (127.0.0.1). - connect (111: Connection refused))
ROWS

write_results "$results" emulatedRefusal EmulatedRefusal
