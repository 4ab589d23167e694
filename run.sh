#!/usr/bin/env bash
# Builds Morvane and starts it: the shipped 32-bit Windows build under 32-bit Wine, or, on a machine
# that cannot run 32-bit programs (scripts/machine-32bit.sh tries one), the 64-bit build under 64-bit
# Wine.
#   ./run.sh               sound through the machine's own sound card or sound server when it has one,
#                          else into a file (said when it starts)
#   ./run.sh --audio-file  always into the file
#   ./run.sh --no-build    start the build that is there (the tests' way in)
# Without a display it runs on a virtual one. Ctrl+C (or TERM) closes Morvane as its close box does:
# its settings are saved and its audio closed before the script ends. Should Morvane ask something
# first (Save changes?), a line here says what and waits for the answer; Ctrl+C again closes it
# without saving, and a third time stops it at once. Before Morvane runs, Ctrl+C stops the start.
# Installs what is missing first (Debian 12, as root). The run keeps its own Wine folder and settings
# in build/run/, apart from the tests'.
#
# This script only makes sure python3 is there and hands over to scripts/run_supervisor.py, which does
# the rest. Ctrl+C, TERM and HUP are counted here from the first line: the supervisor runs in a session
# of its own (no signal of the terminal reaches it or anything it starts), and every signal this script
# gets is passed on to it as the whole history so far ("ITH...": Ctrl+C, TERM, the terminal's close),
# one line each time on a pipe, so that a repeated line costs nothing and none is lost.
signals=
channel=
install_pid=
dpkg_said=   # the signals come when the stop began to wait for dpkg's step (said then)
ready=
pass_on() { [ -z "$channel" ] || printf '%s\n' "$signals" >&"$channel"; } 2>/dev/null
# end_install: python3's installation, when one runs, is asked to end: TERM to its session, but never
# while it is in dpkg's steps (scripts/dpkg-step.sh: a dpkg at work, or an apt-get seen running one or
# holding dpkg's frontend lock alone; never its download): the stop waits for their end, said once. A Ctrl+C
# or TERM after that line is the user's choice to stop dpkg anyway: KILL (a dpkg ended in its step
# leaves the same either way, and nothing below may hold the stop); the next start repairs the database.
end_install() {
  [ -n "$install_pid" ] || return 0
  if [ -n "$dpkg_said" ]; then
    case ${signals:${#dpkg_said}} in *[IT]*) kill -KILL -- "-$install_pid" 2>/dev/null; return 0 ;; esac
  fi
  if dpkg_step_below "$install_pid" 2>/dev/null; then
    if [ -z "$dpkg_said" ]; then
      dpkg_said=$signals
      echo
      echo "python3's installation is in a step of dpkg (unpacking or setting up packages): the start stops once dpkg's steps have ended, so that dpkg's package database is not left broken. Another Ctrl+C stops dpkg at once, and the next start repairs the database."
    fi
    return 0
  fi
  kill -TERM -- "-$install_pid" 2>/dev/null
}
trap 'signals+=I; pass_on' INT
trap 'signals+=T; pass_on' TERM
trap 'signals+=H; pass_on' HUP   # (the terminal closed: passed on as such, never as a Ctrl+C)
trap 'ready=1' USR1   # the supervisor has taken over: from here on it says how the run ends
trap '' PIPE   # (a supervisor that has ended reads no more; the script goes on to its end)
# stop_line: what the first signal stopped, said here when the supervisor could not say it
stop_line() {
  local name=Ctrl+C status=130
  case ${signals:0:1} in T) name=TERM status=143 ;; H) name="its terminal closed" status=129 ;; esac
  echo
  echo "The start is stopped ($name $1): Morvane was not started."
  exit "$status"
}
case $0 in */*) cd "${0%/*}" || exit 1 ;; esac   # (no command substitution: nothing forks before the traps)
# The script never blocks in a builtin for long: a signal caught just as bash enters one (read, wait)
# leaves its trap pending until that returns. It naps instead (read -t on a pipe nobody writes: no
# process is started), and each trap has run by the nap's end.
exec 8<> <(:)
nap() { read -r -t "$1" _ <&8; }
for arg in "$@"; do
  case $arg in -h | --help) sed -n '2,14p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;; esac
done
# A MORVANE_TIMEOUT_SCALE (the floor of the time factor every wait of the run takes) that is no whole
# number from 1 to 99 is refused before anything starts, as test.sh refuses it: its line, status 2.
source scripts/time-factor.sh
morvane_time_factor_valid || exit 2

# python3, where it is missing, is installed first (in a session of its own, ended by a signal).
python=/usr/bin/python3   # (the system's own: it starts at once, whatever else is on PATH)
if [ ! -x "$python" ]; then
  python=$(type -P python3)
  [ -x "$python" ] || python=   # (bash names a python3 on PATH that cannot run, when that is all)
fi
if [ -z "$python" ]; then
  [ -z "$signals" ] || stop_line "before Morvane was started"
  echo "Installing python3, which runs Morvane's start"
  source scripts/dpkg-step.sh
  # (A package database an earlier installation left interrupted is repaired first: apt refuses
  # to install anything until it is.)
  (trap '' INT TERM HUP; exec setsid env --default-signal=INT,TERM,HUP bash -c 'source scripts/dpkg-step.sh
    dpkg_repair ""; apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends python3 >/dev/null' 8<&-) &
  install_pid=$!
  # Until the installation has its session (setsid), it ignores signals and no session is there to
  # end: once a signal has come, its end is asked again every 50 ms until it has ended. (Asked here, not
  # in the traps: a trap that reads files, as the look for dpkg does, within the nap's timed read,
  # leaves that read without its time limit.)
  while kill -0 "$install_pid" 2>/dev/null; do
    [ -z "$signals" ] || end_install
    nap 0.05
  done
  wait "$install_pid" 2>/dev/null; status=$?   # (bash's own line on a KILLed job is not the user's)
  install_pid=
  [ -z "$signals" ] || stop_line "during python3's installation"
  python=/usr/bin/python3
  if [ "$status" != 0 ] || [ ! -x "$python" ]; then
    echo "The start failed: the installation of python3 ended with status $status; Morvane was not started." >&2
    exit 1
  fi
fi

# The supervisor: the channel is its fd 5, the user's input its own. (It ignores INT and TERM until it
# has set up its own handling of them; it is in a session of its own by then, and what the terminal
# sends meanwhile reaches this script, which passes it on.) It writes its exit status on fd 6, a pipe
# of which this script keeps only the reading end: the script waits by reading it (a line, or the end
# when the supervisor has gone). (bash's wait would not do: waiting for a process substitution, it
# drops a Ctrl+C that came meanwhile when the child does not die of it, and it can lose its status.)
# The terminal keeps what was typed but not read yet at a Ctrl+C (NOFLSH): a line typed just before one
# reaches the supervisor, which takes it first. The flag is cleared again by whichever of the two ends
# last (the supervisor is told that it was set: --noflsh-set), so that the terminal's mode is as it was
# also once a killed script's supervisor has ended; a terminal that had it set keeps it.
noflsh=()
if tty_mode=$(stty -g 2>/dev/null); then
  IFS=: read -r _ _ _ lflag _ <<<"$tty_mode"   # (GNU stty -g: the flags in hex, NOFLSH 0x80 of the local ones)
  if [[ $lflag =~ ^[0-9a-fA-F]+$ ]] && (((0x$lflag & 0x80) == 0)) && (trap '' TTOU; exec stty noflsh) 2>/dev/null; then
    noflsh=(--noflsh-set)
    trap '(trap "" TTOU; exec stty -noflsh) 2>/dev/null' EXIT
  fi
fi
exec 6<> <(:)
exec 3<&0
exec 4> >(trap '' INT TERM HUP; exec setsid "$python" scripts/run_supervisor.py --signals 5 --status 6 \
  --run-pid $$ "${noflsh[@]}" "$@" 5<&0 <&3 3<&- 4>&- 8<&-)
supervisor=$!
exec 7</proc/self/fd/6 6>&- 3<&-
channel=4
pass_on
status=
while :; do   # (a line, read in naps of 0.2 s: what a nap's end cuts short is kept)
  read -r -t 0.2 part <&7; got=$?
  status+=$part
  [ "$got" -gt 128 ] || break
done
wait "$supervisor" 2>/dev/null
if [ -n "$status" ]; then exit "$status"; fi
# A signal in the moment the supervisor was started (before it ignores the terminal's signals) ended it
# before it could say anything: the line is said here.
if [ -z "$ready" ]; then
  [ -z "$signals" ] || stop_line "before Morvane was started"
  echo "run.sh: its supervisor could not start; Morvane was not started." >&2
  exit 1
fi
# The supervisor says how every run ends; a supervisor killed outright could not. (A build it started
# is recorded beside the build folder's lock: a later start waits for it.)
echo "run.sh: its supervisor was killed; what it started may still run: the next ./run.sh of this folder ends it, or waits for a build it left to end." >&2
exit 1
