#!/usr/bin/env bash
# Runs a command in which 32-bit x86 (i386) Linux programs, and with them Debian's 32-bit Wine, work on a
# machine whose kernel refuses 32-bit programs: each i386 program runs under QEMU's user-mode emulator
# (qemu-i386). Nothing on the machine changes: no package is installed, no architecture added to dpkg,
# nothing registered in the machine's binfmt_misc.
#
#   scripts/emulate-i686.sh --check          whether this machine can (status 0), else one line why (status 3)
#   scripts/emulate-i686.sh --setup-only     the check and the set-up (once per state folder)
#   scripts/emulate-i686.sh [--] COMMAND...  COMMAND in the emulating namespace (the set-up made first)
#
# The set-up (in EMULATE_I686_DIR, by default build/emulate-i686 of this tree; about 1 GB):
#   1. a private apt configuration and state over the machine's own sources (i386 and amd64) and their
#      release's backports that downloads, at the version of the installed wine64, wine32:i386 and
#      libwine:i386 with their i386 dependencies and the X libraries Wine loads at run time, unpacked
#      (dpkg-deb -x) into a sysroot with a library cache of its own, and the one step of libwine's
#      installation that matters done by hand (Wine's zlib1.dll, which the 32-bit user32.dll imports);
#      and QEMU's user-mode emulators of the backports (qemu-user, statically linked; its qemu-i386
#      alone is used): the release's own, QEMU 7.2, crashed 32-bit Wine's threads in one start of two
#      (a new thread's first call into Wine's unix side went to address 0, or to a stack frame of
#      another thread's) and took 100 s and more to start a 32-bit Wine program; QEMU 10.0 of
#      bookworm-backports, in none of dozens of starts, in 3 to 6 s;
#   2. a small static interpreter that starts qemu-i386 with the sysroot as its library prefix (-L), so
#      that an i386 program finds its libraries whatever environment its parent gave it.
# A run enters new user, mount, PID and network namespaces (unshare) and there:
#   - mounts a binfmt_misc of the namespace's own (Linux 6.7 or later) and registers the interpreter for
#     i386 ELF programs;
#   - lays Wine's 32-bit loader and the sysroot's i386 libraries over /usr/lib (an overlay), where the
#     64-bit loader hands 32-bit programs on and 32-bit Wine looks up its DLLs folder by folder (qemu's
#     -L only redirects whole absolute paths);
#   - gives the command a private /tmp (the state folder and the current folder stay seen), a home of its
#     own (the state folder's home/) and a network of loopback alone: its displays and Wine servers are
#     its own and clash with nobody's;
#   - puts scripts/wine64 first on PATH (`wine` starts the 64-bit loader, which hands 32-bit programs
#     on: Debian's launcher would start even Wine's 64-bit tools through the emulated 32-bit loader) and
#     says the machine runs 32-bit programs (MORVANE_RUNS_32BIT=1): inside, it does;
#   - runs COMMAND; when it ends, every process left in the namespace ends with it.
# What the check tries (what the machine does, not what is installed): a user namespace, a /proc of its
# own there, and a binfmt_misc of its own. Without one (user namespaces off, a /proc masked as in a
# container, a kernel before 6.7) it says which.
# A set-up that cannot fetch its packages (no package registry answers, apt cannot switch to its
# download user) says so in one line (status 3), and so does one that passes its time limit
# (EMULATE_I686_SETUP_LIMIT seconds, 900 by default, times the time factor of scripts/time-factor.sh),
# with the step it was at.
# Nothing is written outside the state folder: the private apt reads none of the machine's
# configuration files but for the options that reach a registry (its Acquire options, less the index
# targets, and its sandbox user), so none of the machine's hooks (APT::Update's, AppStream's) runs, and
# it keeps its logs (Dir::Log: the planner's eipp log) and temporary files in the state folder.
# A state folder copied or moved elsewhere keeps its downloads: the interpreter and the overlay, which
# name the folder, are made anew for where it is.
# Needs: util-linux's unshare, apt-get and dpkg-deb (to download and unpack, never to install), Debian's
# wine64, gcc with a static C library, ldconfig, iproute2 (loopback; optional).
# EMULATE_I686_SOURCES names an apt sources list to fetch from in place of the machine's (a test's).
set -euo pipefail

HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
SELF=$HERE/$(basename "${BASH_SOURCE[0]}")
STATE=${EMULATE_I686_DIR:-$HERE/../build/emulate-i686}
mkdir -p "$STATE"
STATE=$(cd "$STATE" && pwd)
SYSROOT=$STATE/sysroot
WRAP=$STATE/qemu-i386-wrap
QEMU=$STATE/qemu/usr/bin/qemu-i386
# (where the interpreter and the overlay were made for: the state folder's path when they were made)
PLACED=$STATE/.placed
SETUP_LIMIT=${EMULATE_I686_SETUP_LIMIT:-900}
say() { printf 'emulate-i686: %s\n' "$*" >&2; }
# cannot WHY: this machine or its registry cannot give the emulation: one line on the script's own
# output (also from a step whose output goes to a log), status 3
exec {out_fd}>&1
cannot() { printf '%s\n' "$*" >&"$out_fd"; exit 3; }
fail() { say "$*"; exit 1; }

# ------------------------------------------------------------------------------------------ the check
# (a user namespace with a /proc of its own that mounts a binfmt_misc of its own: what a run needs of
# the kernel, tried one after the other so that a refusal names the one that failed)
check() {
  local out
  out=$(unshare --user --map-root-user true 2>&1) ||
    cannot "user namespaces are not allowed here ($(head -1 <<<"$out"))"
  out=$(unshare --user --map-root-user --mount --pid --fork --mount-proc true 2>&1) ||
    cannot "a user namespace cannot mount a /proc of its own here (the machine's /proc is masked or read-only, as in a container: $(head -1 <<<"$out"))"
  out=$(unshare --user --map-root-user --mount --pid --fork --mount-proc -- \
    sh -c 'mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc && echo mounted' 2>&1) || true
  case $out in *mounted) return 0 ;; esac
  local major minor
  IFS=. read -r major minor _ <<<"$(uname -r)"
  if ((major < 6 || (major == 6 && ${minor%%[!0-9]*} < 7))); then
    cannot "a user namespace cannot mount a binfmt_misc of its own here (Linux 6.7 or later is needed; this is $(uname -r): $(head -1 <<<"$out"))"
  fi
  cannot "a user namespace cannot mount a binfmt_misc of its own here, though this Linux ($(uname -r)) could: $(head -1 <<<"$out")"
}

# ---------------------------------------------------------------------------------------------- set-up
# bounded WHAT COMMAND...: COMMAND within what is left of the set-up's time limit; once that passes, the
# refusal names WHAT (the step it was at)
bounded() {
  local what=$1 left status=0
  shift
  left=$((deadline - SECONDS))
  ((left > 0)) || over "$what"
  timeout -k 5 "$left" "$@" || status=$?
  if ((status == 124 || (status == 137 && SECONDS >= deadline))); then over "$what"; fi
  return "$status"
}
over() { cannot "its set-up passed its time limit ($SETUP_LIMIT s times the time factor $factor) while $1"; }

# The machine's apt options that reach a registry (its proxies, timeouts, date checks, sandbox user):
# its Acquire options but for what to fetch (the index targets, AppStream's among them), changelogs and
# CD-ROMs, and APT::Sandbox. Read as the machine's apt reads them (APT_CONFIG of the caller too).
machine_apt_options() {
  apt-config dump 2>/dev/null | grep -E '^(Acquire|APT::Sandbox)::' | grep -vE '^Acquire::(IndexTargets|Changelogs|cdrom)(::| )' || true
}

# Whether apt, run as root, cannot switch to its download user (_apt): root in a user namespace where
# setgroups is refused (as unshare --map-root-user leaves it) or where that user is not mapped. There it
# downloads as root: in such a namespace root is no more than the user who made it.
sandbox_refused() {
  ((EUID == 0)) || return 1
  [ "$(cat /proc/self/setgroups 2>/dev/null)" = deny ] && return 0
  local uid
  uid=$(getent passwd _apt | cut -d: -f3) && [ -n "$uid" ] || return 1
  ! awk -v u="$uid" '$1 <= u && u < $1 + $3 { found = 1 } END { exit !found }' /proc/self/uid_map
}

# The release's backports, from the mirror its own packages come from (a one-line source, its options
# but the architectures kept; or a deb822 one, its Signed-By kept): "deb [OPTIONS] MIRROR", or nothing.
backports_source() {
  local codename=$1 list=$2
  { cat "$list/sources.list" "$list"/sources.list.d/*.list 2>/dev/null || true; } | awk -v c="$codename" '
    $1 == "deb" {
      opts = ""
      if ($2 ~ /^\[/) { line = $0; sub(/^deb +\[/, "", line); opts = substr(line, 1, index(line, "]") - 1)
        sub(/^deb +\[[^]]*\] +/, ""); n = split(opts, o, " "); opts = ""
        for (i = 1; i <= n; i++) if (o[i] !~ /^arch(-|\+)?=/) opts = opts (opts == "" ? "" : " ") o[i] }
      else sub(/^deb +/, "")
      if ($2 == c) { print "deb " (opts == "" ? "" : "[" opts "] ") $1; exit }
    }'
}
backports_deb822() {
  local codename=$1 list=$2
  { cat "$list"/sources.list.d/*.sources 2>/dev/null || true; } | awk -v c="$codename" '
    function out() { if (hit && uri) { print "deb " (key ? "[signed-by=" key "] " : "") uri; exit } uri = ""; key = ""; hit = 0 }
    /^$/ { out(); next }
    $1 == "URIs:" { uri = $2 } $1 == "Signed-By:" && $2 ~ /^\// { key = $2 }
    $1 == "Suites:" { for (i = 2; i <= NF; i++) if ($i == c) hit = 1 }
    END { out() }' | head -n 1
}

# place: the interpreter and the overlay made for the state folder where it is now (each names it)
place() {
  # (each file made anew, never written through: a copy made with hard links shares them with its source)
  rm -rf "$STATE/overlay" "$PLACED" "$WRAP"
  mkdir -p "$STATE/overlay/usrlib/wine"
  # What is laid over /usr/lib in the namespace: Wine's 32-bit loader beside the 64-bit one (a copy: its
  # own path names its folder) and the sysroot's i386 library folder.
  cp "$SYSROOT/usr/lib/wine/wine" "$STATE/overlay/usrlib/wine/wine"
  ln -s "$SYSROOT/usr/lib/i386-linux-gnu" "$STATE/overlay/usrlib/i386-linux-gnu"
  gcc -static -O2 -DQEMU="\"$QEMU\"" -DSYSROOT="\"$SYSROOT\"" -o "$WRAP" -x c - <<'EOF'
/* Started by the namespace's binfmt_misc for an i386 ELF program as: wrap PROGRAM ARG...; starts QEMU's
   i386 user-mode emulator on it with the 32-bit sysroot as its library prefix. */
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>
int main(int argc, char **argv) {
  char *args[argc + 4];
  int n = 0;
  args[n++] = (char *)QEMU;
  args[n++] = (char *)"-L";
  args[n++] = (char *)SYSROOT;
  for (int i = 1; i < argc; i++) args[n++] = argv[i];
  args[n] = NULL;
  execv(QEMU, args);
  fprintf(stderr, "qemu-i386-wrap: cannot start %s: %s\n", QEMU, strerror(errno));
  return 127;
}
EOF
  echo "$STATE" >"$PLACED"
}

setup() {
  local version apt_dir cfg list t0=$SECONDS deadline factor
  version=$(dpkg-query -W -f='${Version}' wine64 2>/dev/null) || cannot "Debian's wine64 is not installed"
  if [ -f "$SYSROOT/.ready" ] && [ "$(cat "$SYSROOT/.ready")" = "$version" ] && [ -x "$QEMU" ]; then
    if [ "$(cat "$PLACED" 2>/dev/null)" != "$STATE" ] || [ ! -x "$WRAP" ]; then
      say "the set-up was made in $(cat "$PLACED" 2>/dev/null || echo 'a folder it does not name'): its interpreter and overlay made anew for $STATE"
      place || fail "the interpreter could not be made for $STATE"
    fi
    return 0
  fi
  factor=$("$HERE/time-factor.sh") || exit 2
  deadline=$((SECONDS + SETUP_LIMIT * factor))
  say "setting up in $STATE (wine32:i386 $version, qemu-user of the backports; once)"
  apt_dir=$STATE/apt
  rm -rf "$apt_dir" "$STATE/debs" "$STATE/tmp"
  mkdir -p "$apt_dir"/{state/lists/partial,cache/archives/partial,log,etc/sources.list.d,etc/preferences.d,etc/apt.conf.d} \
    "$STATE/debs" "$STATE/tmp"
  # (apt's, dpkg-deb's and gcc's temporary files too)
  export TMPDIR=$STATE/tmp
  : >"$apt_dir/state/status"
  : >"$apt_dir/etc/sources.list"
  if [ -n "${EMULATE_I686_SOURCES:-}" ]; then
    cp "$EMULATE_I686_SOURCES" "$apt_dir/etc/sources.list"
  else
    cp /etc/apt/sources.list "$apt_dir/etc/sources.list" 2>/dev/null || true
    cp /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources "$apt_dir/etc/sources.list.d/" 2>/dev/null || true
  fi
  local codename backports
  codename=$(. /etc/os-release 2>/dev/null && echo "${VERSION_CODENAME:-}")
  backports=$(backports_source "$codename" "$apt_dir/etc")
  [ -n "$backports" ] || backports=$(backports_deb822 "$codename" "$apt_dir/etc")
  [ -n "$codename" ] && [ -n "$backports" ] || cannot "no Debian release and mirror found in the machine's package sources"
  echo "$backports $codename-backports main" >"$apt_dir/etc/sources.list.d/morvane-backports.list"
  cfg=$apt_dir/apt.conf
  # Read first, it names the configuration files apt reads after it: its own, empty (the machine's would
  # bring its hooks); the machine's options that reach a registry are copied in below.
  cat >"$cfg" <<EOF
APT::Architecture "amd64";
APT::Architectures { "amd64"; "i386"; };
Dir::Etc::Main "$apt_dir/etc/apt.conf";
Dir::Etc::Parts "$apt_dir/etc/apt.conf.d";
Dir::State "$apt_dir/state";
Dir::State::status "$apt_dir/state/status";
Dir::Cache "$apt_dir/cache";
Dir::Log "$apt_dir/log";
Dir::Etc::SourceList "$apt_dir/etc/sources.list";
Dir::Etc::SourceParts "$apt_dir/etc/sources.list.d";
Dir::Etc::Preferences "$apt_dir/etc/preferences";
Dir::Etc::PreferencesParts "$apt_dir/etc/preferences.d";
Debug::NoLocking "true";
Acquire::Retries "2";
Acquire::http::Timeout "30";
Acquire::https::Timeout "30";
EOF
  machine_apt_options >>"$cfg"
  if sandbox_refused; then echo 'APT::Sandbox::User "root";' >>"$cfg"; fi
  export APT_CONFIG=$cfg
  # (an index that fails to download is a warning to apt-get update: what it found is judged below)
  bounded "fetching the package lists (apt-get update)" apt-get -qq update >"$apt_dir/update.log" 2>&1 || true
  local sandbox
  sandbox=$(grep -m1 -E 'set(e?[ug]id|groups|res[ug]id) [0-9]* failed' "$apt_dir/update.log") &&
    cannot "apt cannot switch to its download user (_apt) here ($sandbox)"
  # The dependency closure as apt reckons it for a machine with nothing installed: its i386 part (the
  # amd64 and arch-independent packages it names are the machine's own business), libz-mingw-w64,
  # whose zlib DLL libwine's installation makes Wine's own, and the backports' qemu-user.
  list="wine32:i386=$version libwine:i386=$version libz-mingw-w64 libxcomposite1:i386 libxcursor1:i386 libxfixes3:i386
        libxi6:i386 libxinerama1:i386 libxrandr2:i386 libxrender1:i386 libxxf86vm1:i386 qemu-user/$codename-backports"
  # shellcheck disable=SC2086
  bounded "reckoning the packages to fetch (apt-get install -s)" apt-get install -s --no-install-recommends $list \
    >"$apt_dir/closure.out" 2>"$apt_dir/closure.err" || true
  sed -nE 's/^Inst ([^ ]+:i386) \(([^ ]+) .*/\1=\2/p; s/^Inst (libz-mingw-w64|qemu-user) \(([^ ]+) .*/\1=\2/p' \
    "$apt_dir/closure.out" >"$apt_dir/closure.txt"
  if ! grep -q '^wine32:i386=' "$apt_dir/closure.txt" || ! grep -q '^qemu-user=' "$apt_dir/closure.txt"; then
    if ! compgen -G "$apt_dir/state/lists/*_Packages*" >/dev/null; then
      cannot "no package registry answered (apt-get update: $(grep -m1 -E '^(E|W): ' "$apt_dir/update.log" ||
        tail -n 1 "$apt_dir/update.log"))"
    fi
    cannot "the package registry has no wine32:i386 $version or $codename-backports' qemu-user to fetch ($(grep -m1 -E '^E: ' \
      "$apt_dir/closure.err" || tail -n 1 "$apt_dir/closure.err"))"
  fi
  say "downloading $(wc -l <"$apt_dir/closure.txt") packages"
  bounded "downloading $(wc -l <"$apt_dir/closure.txt") packages (apt-get download)" \
    env -C "$STATE/debs" xargs -a "$apt_dir/closure.txt" apt-get -qq download >"$apt_dir/download.log" 2>&1 ||
    cannot "the packages could not be fetched from the registry ($(grep -m1 -E '^(E|W): ' "$apt_dir/download.log" || tail -1 "$apt_dir/download.log"))"
  say "unpacking"
  rm -rf "$SYSROOT.part" "$STATE/qemu"
  mkdir -p "$SYSROOT.part" "$STATE/qemu"
  local deb
  for deb in "$STATE"/debs/qemu-user_*.deb; do bounded "unpacking qemu-user" dpkg-deb -x "$deb" "$STATE/qemu"; done
  [ -x "$QEMU" ] || fail "qemu-user's package holds no qemu-i386"
  find "$STATE/debs" -name '*.deb' ! -name 'qemu-user_*' -print0 >"$STATE/debs.list"
  bounded "unpacking the packages" xargs -0 -P4 -I{} -a "$STATE/debs.list" dpkg-deb -x {} "$SYSROOT.part" ||
    fail "the packages could not be unpacked"
  [ -x "$SYSROOT.part/usr/lib/wine/wine" ] || cannot "the unpacked packages hold no /usr/lib/wine/wine"
  # What libwine's installation does (dpkg-deb -x runs no scripts): Wine's builtin zlib1.dll, made from
  # libz-mingw-w64's (the 32-bit user32.dll imports it: without it no 32-bit program starts).
  local mingw_arch wine_arch in out
  for mingw_arch in i686 x86_64; do
    wine_arch=$mingw_arch
    [ "$mingw_arch" = i686 ] && wine_arch=i386
    in=$(ls "$SYSROOT.part/usr/$mingw_arch-w64-mingw32/lib/"zlib*.dll 2>/dev/null | head -1)
    [ -n "$in" ] || cannot "libz-mingw-w64's zlib DLL for $mingw_arch is missing"
    out=$SYSROOT.part/usr/lib/i386-linux-gnu/wine/$wine_arch-windows/$(basename "$in")
    { head -c 64 "$in"; printf '%b' 'Wine builtin DLL' '\0\0\0\0\0\0\0\0' '\0\0\0\0\0\0\0\0'; tail -c +97 "$in"; } >"$out"
  done
  # The sysroot's own library cache: without it the loader reads the machine's /etc/ld.so.cache, and
  # where the machine has 32-bit libraries of its own (libc6-i386, in /usr/lib32) it takes the C library
  # from there, of another build than the sysroot's loader: a thread's start then jumped to address 0.
  printf 'include /etc/ld.so.conf.d/*.conf\n' >"$SYSROOT.part/etc/ld.so.conf"
  bounded "making the sysroot's library cache" unshare --user --map-root-user ldconfig -r "$SYSROOT.part" ||
    fail "ldconfig could not make the sysroot's library cache"
  rm -rf "$SYSROOT" "$STATE/debs" "$STATE/debs.list"
  mv "$SYSROOT.part" "$SYSROOT"
  place || fail "the interpreter could not be made"
  rm -rf "$STATE/tmp"
  echo "$version" >"$SYSROOT/.ready"
  say "set-up done in $((SECONDS - t0)) s ($(du -sh "$STATE" | cut -f1))"
}

# ------------------------------------------------------------------------------------ in the namespace
inside() {
  local hold=/mnt
  ip link set lo up 2>/dev/null || true
  mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc
  echo ':i386-emulated:M::\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00:\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff:'"$WRAP"':F' \
    >/proc/sys/fs/binfmt_misc/register
  mount -t overlay overlay -o "lowerdir=$STATE/overlay/usrlib:/usr/lib" /usr/lib
  # A private /tmp: the state folder and the current folder, where they lie under /tmp, are bound back
  # from the real one (seen meanwhile at $hold).
  mount --rbind /tmp "$hold"
  mount -t tmpfs -o mode=1777 tmpfs /tmp
  local p
  for p in "$STATE" "$PWD"; do
    case $p in /tmp/*) mkdir -p "$p"; mount --rbind "$hold/${p#/tmp/}" "$p" ;; esac
  done
  umount -l "$hold"
  cd "$PWD"
  # A home of its own: what Wine and the libraries it loads keep there (fontconfig's cache, the folders
  # a Wine folder links its user's folders to) stays in the state folder.
  mkdir -p "$STATE/home"
  export HOME=$STATE/home
  unset XDG_CACHE_HOME XDG_CONFIG_HOME XDG_DATA_HOME XDG_STATE_HOME
  export PATH=$HERE/wine64:$PATH MORVANE_RUNS_32BIT=1
  export MORVANE_32BIT_NOTE="this machine runs 32-bit programs under emulation (qemu-i386, scripts/emulate-i686.sh)"
  # (the namespace's first process takes a signal from outside only where it has a handler: on one
  # it ends, and with it every process of the namespace)
  trap 'exit 143' TERM
  trap 'exit 130' INT
  trap 'exit 129' HUP
  local status=0
  "$@" || status=$?
  [ -z "${WINEPREFIX:-}" ] || timeout 30 wineserver -k >/dev/null 2>&1 || true
  exit "$status"
}

case ${1:-} in
  --inside) shift; inside "$@" ;;
  --check) check; exit 0 ;;
  --setup-only) check; setup; exit 0 ;;
  -h | --help) sed -n '2,/^set -euo/p' "$SELF" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
  --) shift ;;
esac
(($#)) || { echo "usage: $0 --check | --setup-only | [--] COMMAND..." >&2; exit 1; }
check
setup
# (signals at their defaults: a shell started in the background ignores INT, and so would all below.
# unshare holds INT and TERM back while its child runs; they reach the namespace's first process, and
# should unshare itself be killed, so is that process, and with it the namespace: --kill-child)
exec env --default-signal=INT,TERM,HUP,QUIT unshare --user --map-root-user --mount --pid --fork --kill-child \
  --mount-proc --net -- "$SELF" --inside "$@"
