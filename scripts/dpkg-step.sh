# dpkg's steps, as run.sh and scripts/deps.sh see them (test.sh's stop, in Python, holds a dpkg at
# work the same way: scripts/run_processes.py, held_by_dpkg).
# A dpkg ended while it unpacks or configures leaves its database interrupted: apt then refuses every
# installation ("dpkg was interrupted, you must manually run 'dpkg --configure -a'") until it is repaired.
# So a stop never ends a dpkg that is in a step (it waits for the step, unless the user asks again), and
# an installation repairs a database left interrupted before it installs anything. dpkg's folder is
# DPKG_ADMINDIR when set, as dpkg itself takes it. Pure bash, no process started: run.sh uses it before
# python3 is there. (dpkg_step_below reads files with bash's read: called from a trap that came during a
# timed read, `read -t`, it leaves that read without its time limit; so run.sh calls it from its loop.)

# dpkg_step_below PID: whether a dpkg runs below process PID (a process of its descendants, or of the
# session it leads: a dpkg whose apt-get has ended is still the installation's).
dpkg_step_below() {
  local top=$1 stat line pid comm
  local -A parent=()
  local -a dpkgs=() field
  for stat in /proc/[0-9]*/stat; do
    read -r line 2>/dev/null <"$stat" || continue
    pid=${line%% *}
    comm=${line#*(}
    comm=${comm%)*}
    field=(${line##*) })   # (state, parent, group, session, ...: numbers and a letter)
    [ "${field[0]}" = Z ] && continue
    parent[$pid]=${field[1]}
    [ "$comm" = dpkg ] || continue
    [ "${field[3]}" = "$top" ] && return 0
    dpkgs+=("$pid")
  done
  for pid in "${dpkgs[@]}"; do
    while [ -n "${parent[$pid]:-}" ] && [ "$pid" != 1 ]; do
      pid=${parent[$pid]}
      [ "$pid" = "$top" ] && return 0
    done
  done
  return 1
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
