# dpkg's steps, as run.sh and scripts/deps.sh see them (test.sh's stop, in Python, holds a dpkg at
# work by the same rule: scripts/run_processes.py, held_by_dpkg; tests/scripts/dpkgStep_cases.txt
# holds both to one table of cases).
# A dpkg ended while it unpacks or configures leaves its database interrupted: apt then refuses every
# installation ("dpkg was interrupted, you must manually run 'dpkg --configure -a'") until it is repaired.
# So a stop never ends a dpkg that is in a step (it waits for the step, unless the user asks again), and
# an installation repairs a database left interrupted before it installs anything. dpkg's folder is
# DPKG_ADMINDIR when set, as dpkg itself takes it. Pure bash, no process started: run.sh uses it before
# python3 is there. (dpkg_step_below reads files with bash's read: called from a trap that came during a
# timed read, `read -t`, it leaves that read without its time limit; so run.sh calls it from its loop.)

# dpkg_step_below PID [PROC]: whether the installation below process PID is in dpkg's work: a dpkg runs
# there (a process of PID's descendants, or of the session it leads: a dpkg whose apt-get has ended is
# still the installation's), or an installer there (apt-get, apt) holds dpkg's frontend lock and has
# handed dpkg's own to dpkg (its dpkg runs, unpack then configure, and the gap between them; never its
# download, which a stop ends at once), or an earlier call saw it run a dpkg and it still lives. Those
# installers are noted in dpkg_installers ("PID" -> its start), kept from call to call. PROC: the folder
# read for /proc (a test's copy).
declare -gA dpkg_installers=()
dpkg_step_below() {
  local top=$1 proc=${2:-/proc} stat line pid comm at_work=0
  local -A parent=() session=() name=() start=()
  local -a dpkgs=() field
  for stat in "$proc"/[0-9]*/stat; do
    read -r line 2>/dev/null <"$stat" || continue
    pid=${line%% *}
    comm=${line#*(}
    comm=${comm%)*}
    field=(${line##*) })   # (state, parent, group, session, ...: numbers and a letter)
    [ "${field[0]}" = Z ] || [ "${field[0]}" = X ] && continue
    parent[$pid]=${field[1]}
    session[$pid]=${field[3]}
    name[$pid]=$comm
    start[$pid]=${field[19]}
    [ "$comm" = dpkg ] && dpkgs+=("$pid")
  done
  for pid in "${dpkgs[@]}"; do
    dpkg_of_run "$pid" || continue
    at_work=1
    pid=${parent[$pid]}
    case ${name[$pid]:-} in
      apt-get | apt) [ "$pid" != "$top" ] && dpkg_of_run "$pid" && dpkg_installers[$pid]=${start[$pid]} ;;
    esac
  done
  ((at_work)) && return 0
  for pid in "${!name[@]}"; do
    case ${name[$pid]} in
      apt-get | apt) [ "$pid" != "$top" ] && dpkg_of_run "$pid" && dpkg_lock_held "$proc/$pid" && return 0 ;;
    esac
  done
  for pid in "${!dpkg_installers[@]}"; do
    [ "${start[$pid]:-}" = "${dpkg_installers[$pid]}" ] && return 0
  done
  return 1
}
# dpkg_of_run PID: whether process PID is of the run of dpkg_step_below's top (its descendant, or of the
# session it leads), read from that call's look
dpkg_of_run() {
  local pid=$1
  [ "${session[$pid]:-}" = "$top" ] && return 0
  while [ -n "${parent[$pid]:-}" ] && [ "$pid" != 1 ]; do
    pid=${parent[$pid]}
    [ "$pid" = "$top" ] && return 0
  done
  return 1
}

# dpkg_lock_held FOLDER: whether the process whose /proc folder that is holds dpkg's frontend lock but not
# dpkg's own (DPKG_ADMINDIR's lock-frontend, lock: apt holds both as it downloads, and hands dpkg's own to
# dpkg from its first dpkg run on): a "lock:" line in the fdinfo of a descriptor it has open on the file.
dpkg_lock_held() {
  local admin=${DPKG_ADMINDIR:-/var/lib/dpkg} fd key frontend=1
  for fd in "$1"/fd/*; do
    [[ $fd -ef $admin/lock-frontend ]] || [[ $fd -ef $admin/lock ]] || continue
    while read -r key _; do
      [ "$key" != lock: ] || { [[ $fd -ef $admin/lock ]] && return 1; frontend=0; }
    done 2>/dev/null <"$1/fdinfo/${fd##*/}"
  done
  return "$frontend"
}

# dpkg_interrupted: whether dpkg's database was left in the middle of a step, as apt and dpkg --audit see
# it: a journal entry dpkg did not fold into its status (apt's "dpkg was interrupted"), or a package that
# was unpacked or configured only half way. Quick: dpkg --audit, which reads the whole database, is asked
# only when the journal or the status file says a step was left half done.
dpkg_interrupted() {
  local admin=${DPKG_ADMINDIR:-/var/lib/dpkg} entry journal=0
  for entry in "$admin"/updates/[0-9]*; do
    [ -e "$entry" ] && journal=1 && break
  done
  if ((!journal)); then
    grep -qE '^Status: [a-z]+ [a-z-]+ (unpacked|half-configured|triggers-awaited|triggers-pending)$' \
      "$admin/status" 2>/dev/null || return 1
  fi
  ((journal)) || [ -n "$(dpkg --audit 2>/dev/null)" ]
}

# dpkg_repair PREFIX: a database left interrupted is repaired (dpkg --configure -a), said in one line that
# begins with PREFIX; dpkg's own lines are shown only should the repair fail. Status: the repair's.
dpkg_repair() {
  local out status=0
  dpkg_interrupted || return 0
  echo "${1}dpkg's package database was left interrupted by an installation that was stopped: it is repaired first (dpkg --configure -a)."
  out=$(DEBIAN_FRONTEND=noninteractive dpkg --configure -a 2>&1) || status=$?
  if ((status)); then
    printf '%s\n' "$out" | tail -n 5 >&2
    echo "${1}the repair (dpkg --configure -a) ended with status $status; the installation goes on, and apt says what it still finds." >&2
  fi
  return "$status"
}
