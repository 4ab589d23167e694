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
# bash loses signals this script traps where it runs a command or process substitution: it parses the
# substitution's text as it expands it, and a trap pending then (its signal came as the command began)
# runs within that parse, where it fails ("unexpected EOF while looking for matching `)'"); and a Ctrl+C
# that comes as a command substitution's process ends is dropped. While bash waits for a command, the
# Ctrl+C that come count as one. So the script runs no substitution and waits for no command: what it
# runs runs beside it (&) while it naps. A pipe is made with no process: a here-string's, which bash
# writes into a pipe (from bash 5.1, at the compatibility level of its version), opened again to read
# and write, its line read.
# The script never blocks in a builtin for long either: a signal caught just as bash enters one (read,
# wait) leaves its trap pending until that returns. It naps instead (read -t on a pipe nobody writes: no
# process is started), and each trap has run by the nap's end.
unset BASH_COMPAT
exec 8<<<'' 8<>/proc/self/fd/8
read -r _ <&8
nap() { read -r -t "$1" _ <&8; }
# read_line VAR FD [PID]: a line of FD into VAR, read in naps of 0.2 s (what a nap's end cuts short is
# kept); the end of FD ends it, and so does the end of process PID, which was to write it
read_line() {
  local part got
  printf -v "$1" ''
  while :; do
    read -r -t 0.2 part <&"$2"; got=$?
    printf -v "$1" '%s%s' "${!1}" "$part"
    [ "$got" -gt 128 ] || return 0
    [ -z "${3:-}" ] || kill -0 "$3" 2>/dev/null || break
  done
  read -r -t 0.01 part <&"$2"   # (what it wrote as it ended)
  printf -v "$1" '%s%s' "${!1}" "$part"
}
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
  hash python3 2>/dev/null && python=${BASH_CMDS[python3]}   # (as type -P finds it, with no process)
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
# sends meanwhile reaches this script, which passes it on.) The channel is a pipe of which it has only
# the reading end (its end is this script's end), and this script only the writing end. The supervisor
# writes its exit status on fd 6, the pipe to the last command of its pipeline, which this script runs
# itself (lastpipe) and which waits by reading it in naps (a line, or the end when the supervisor has
# gone). Only then does bash wait for the supervisor, as for any command of a pipeline, once nothing is
# left to lose (and it says nothing of how it ended, where a job killed outright would have a line).
# The terminal keeps what was typed but not read yet at a Ctrl+C (NOFLSH): a line typed just before one
# reaches the supervisor, which takes it first. The flag is cleared again by whichever of the two ends
# last (the supervisor is told that it was set: --noflsh-set), so that the terminal's mode is as it was
# also once a killed script's supervisor has ended; a terminal that had it set keeps it.
# set_noflsh: sets NOFLSH on the terminal where it is not set, and says whether it did (a line, set or
# no). Run beside the script, which naps until it has its line (or it has ended without one: a signal
# ended it before it ignored them).
set_noflsh() {
  local lflag
  trap '' INT TERM HUP TTOU
  stty -g 2>/dev/null | IFS=: read -r _ _ _ lflag _   # (GNU stty -g: the flags in hex, NOFLSH 0x80 of the local ones)
  if [[ $lflag =~ ^[0-9a-fA-F]+$ ]] && (((0x$lflag & 0x80) == 0)) && stty noflsh 2>/dev/null; then
    echo set
  else
    echo no
  fi
}
shopt -s lastpipe   # (the last command of a pipeline runs in the shell itself: read's variable stays)
set_noflsh <&0 >&8 8<&- &
read_line noflsh_set 8 $!
noflsh=()
if [ "$noflsh_set" = set ]; then
  noflsh=(--noflsh-set)
  trap '(trap "" TTOU; exec stty -noflsh) 2>/dev/null' EXIT
fi
exec 9<<<'' 9<>/proc/self/fd/9
read -r _ <&9
exec 3<&0 7>&1
{ trap '' INT TERM HUP; exec setsid "$python" scripts/run_supervisor.py --signals 5 --status 6 --run-pid $$ \
  "${noflsh[@]}" "$@"; } 5</proc/self/fd/9 6>&1 >&7 <&3 3<&- 7>&- 8<&- 9>&- | {
  exec 4>/proc/self/fd/9 9>&- 3<&- 7>&-
  channel=4
  pass_on
  read_line status 0
}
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
