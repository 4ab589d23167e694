#!/usr/bin/env bash
# The emulated i686 step (scripts/i686-emulated.sh over scripts/emulate-i686.sh) where the machine cannot
# give the emulation, each refusal with its true reason in one line, NOT RUN, its run ending with status
# 0 and counting nothing, so that the rest of test.sh goes on: no user namespaces, a /proc masked as in a
# container, a kernel before 6.7 (its user namespaces mount no binfmt_misc of their own) and a newer one
# that still refuses it, no package registry, a registry that takes the connection and never answers
# (bounded by the set-up's time limit), an apt that cannot switch to its download user (root in a user
# namespace). And a set-up killed midway: FAILED, saying how it ended and its last line.
# The kernel's answers are stand-ins on PATH (unshare, mount, uname), and so is apt-get where it is
# refused its user; the registry is a sources list whose one server refuses the connection, or one of
# the test's own that never answers (EMULATE_I686_SOURCES). The step runs in a copy of the scripts, its
# build folder the copy's. Writes Google Test style results to $1 when given.
set -uo pipefail
cd "$(dirname "$0")/../.."
results=${1:-}
source tests/scripts/testLib.sh
work_folder_open "$results"

tree=$work/tree
mkdir -p "$tree" "$work/bin" "$work/apt-refused"
cp -r scripts "$tree/"
mkdir -p "$tree/tests"
cp tests/emulated-i686.list "$tree/tests/"
printf 'deb http://127.0.0.1:9/debian bookworm main\n' >"$work/refused.list"

# A registry that takes every connection and never answers (its port in $silent_port).
python3 -c '
import socket, sys
s = socket.socket()
s.bind(("127.0.0.1", 0))
s.listen(64)
print(s.getsockname()[1], flush=True)
held = []
while True:
    held.append(s.accept())
' >"$work/silent.port" &
record_started helper $!
disown
waits_for 10 test -s "$work/silent.port"
printf 'deb http://127.0.0.1:%s/debian bookworm main\n' "$(cat "$work/silent.port")" >"$work/silent.list"

# apt refused its download user, as root in a user namespace where setgroups is refused
printf '#!/bin/sh\necho "E: setgroups 65534 failed - setgroups (1: Operation not permitted)"\nexit 100\n' \
  >"$work/apt-refused/apt-get"
chmod +x "$work/apt-refused/apt-get"

# The kernel's answers: KERNEL (uname -r), and what unshare does: "refused" as a kernel without user
# namespaces refuses, "procmasked" refuses only a new /proc (a container's masked one), "old" runs its
# command where binfmt_misc cannot be mounted, "new" where it can.
stand_ins() {
  printf '#!/bin/sh\n[ "$1" = -r ] && echo %s || exec /bin/uname "$@"\n' "$1" >"$work/bin/uname"
  case $2 in
    refused) printf '#!/bin/sh\necho "unshare: unshare failed: Operation not permitted" >&2\nexit 1\n' >"$work/bin/unshare" ;;
    procmasked | old | new)
      # (its options skipped up to the command, which runs with the mount the kernel gives; a new /proc
      # refused where it is masked)
      local masked=
      [ "$2" = procmasked ] && masked='case " $* " in *" --mount-proc "*) echo "unshare: mount /proc failed: Operation not permitted" >&2; exit 1 ;; esac'
      printf '#!/bin/sh\n%s\nwhile [ "$1" != -- ] && [ "${1#-}" != "$1" ]; do shift; done\n[ "$1" = -- ] && shift\nPATH=%s/mounts-%s:$PATH exec "$@"\n' \
        "$masked" "$work" "${2/procmasked/new}" >"$work/bin/unshare" ;;
  esac
  mkdir -p "$work/mounts-old" "$work/mounts-new"
  printf '#!/bin/sh\necho "mount: /proc/sys/fs/binfmt_misc: permission denied." >&2\nexit 32\n' >"$work/mounts-old/mount"
  printf '#!/bin/sh\nexit 0\n' >"$work/mounts-new/mount"
  chmod +x "$work/bin/"* "$work/mounts-old/mount" "$work/mounts-new/mount"
}

# prepare_killed: `prepare` started as test.sh starts it (its status into the mark once it ends), then
# killed (KILL) once its set-up is under way; what it started is ended with it afterwards
prepare_killed() {
  setsid bash -c '"$1/scripts/i686-emulated.sh" prepare >"$1/build/emulated-i686.prepare.log" 2>&1 & echo $! >"$2"
    wait $! 2>/dev/null; echo $? >"$1/build/emulated-i686.prepared"' sh "$tree" "$work/prepare.pid" 2>/dev/null &
  record_started helper $!
  disown
  local group=$recorded
  waits_for 30 grep -qs 'setting up in' "$tree/build/emulated-i686.prepare.log"
  kill -KILL "$(cat "$work/prepare.pid")"
  waits_for 10 test -s "$tree/build/emulated-i686.prepared"
  end_recorded "$group"
}

base_path=$PATH
# Each row: NAME KERNEL UNSHARE REGISTRY|THE LINE WANTED, after "Windows i686 under emulation: " (a
# pattern: * stands for the time factor, the killed set-up's last line). REGISTRY: "refused", "silent"
# (with a set-up limit of 4 s), "sandbox" (refused, apt-get a stand-in refused its user), "killed"
# (silent, the set-up killed midway).
while IFS='|' read -r row line; do
  read -r name kernel unshare registry <<<"$row"
  stand_ins "$kernel" "$unshare"
  rm -rf "$tree/build"
  mkdir -p "$tree/build"
  path=$work/bin:$base_path limit=
  sources=$work/refused.list
  case $registry in
    silent | killed) sources=$work/silent.list ;;
    sandbox) path=$work/apt-refused:$path ;;
  esac
  [ "$registry" = silent ] && limit=4
  export PATH=$path EMULATE_I686_SOURCES=$sources EMULATE_I686_SETUP_LIMIT=${limit:-900}
  if [ "$registry" = killed ]; then
    prepare_killed
  else
    "$tree/scripts/i686-emulated.sh" prepare >"$tree/build/emulated-i686.prepare.log" 2>&1
    echo $? >"$tree/build/emulated-i686.prepared"
  fi
  out=$("$tree/scripts/i686-emulated.sh" run 2>&1)
  status=$?
  PATH=$base_path
  counts=$(cat "$tree/build/emulated-i686.counts" 2>/dev/null)
  want="Windows i686 under emulation: $line"
  case $line in
    NOT\ RUN:*) ok_status=0 ok_counts="0 0 0" ;;
    *) ok_status=1 ok_counts="0 1 0" ;;
  esac
  # shellcheck disable=SC2053
  [[ $(head -n 1 <<<"$out") == $want ]] && [ "$status" = "$ok_status" ] && [ "${counts% *}" = "$ok_counts" ]
  verdict "$name" $((! $?)) "status $status, counts '$counts', said: $out
wanted: $want"
done <<'ROWS'
WithoutUserNamespacesItSaysSo 6.18.0 refused refused|NOT RUN: user namespaces are not allowed here (unshare: unshare failed: Operation not permitted)
WithAMaskedProcItSaysSoNotThatNamespacesAreRefused 6.18.0 procmasked refused|NOT RUN: a user namespace cannot mount a /proc of its own here (the machine's /proc is masked or read-only, as in a container: unshare: mount /proc failed: Operation not permitted)
OnAKernelBefore67ItSaysSo 6.1.0-18-amd64 old refused|NOT RUN: a user namespace cannot mount a binfmt_misc of its own here (Linux 6.7 or later is needed; this is 6.1.0-18-amd64: mount: /proc/sys/fs/binfmt_misc: permission denied.)
OnANewerKernelThatStillRefusesItSaysSo 6.18.0 old refused|NOT RUN: a user namespace cannot mount a binfmt_misc of its own here, though this Linux (6.18.0) could: mount: /proc/sys/fs/binfmt_misc: permission denied.
WithoutARegistryItSaysSo 6.18.0 new refused|NOT RUN: no package registry answered (apt-get update: W: Failed to fetch http://127.0.0.1:9/debian/dists/bookworm/InRelease  Could not connect to 127.0.0.1:9 (127.0.0.1). - connect (111: Connection refused))
ARegistryThatNeverAnswersIsBoundedByTheSetUpsLimit 6.18.0 new silent|NOT RUN: its set-up passed its time limit (4 s times the time factor *) while fetching the package lists (apt-get update)
AnAptRefusedItsDownloadUserSaysSoNotThatNoRegistryAnswered 6.18.0 new sandbox|NOT RUN: apt cannot switch to its download user (_apt) here (E: setgroups 65534 failed - setgroups (1: Operation not permitted))
AKilledSetUpSaysHowItEndedAndItsLastLine 6.18.0 new killed|FAILED: its set-up was not made: it ended (killed by SIGKILL, status 137); its last line: emulate-i686: setting up in *
ROWS

write_results "$results" emulatedRefusal EmulatedRefusal
