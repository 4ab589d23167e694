#!/usr/bin/env bash
# A TERM, a Ctrl+C or a closed terminal stops test.sh at once and ends what it started: test.sh, in a
# copy of the tree, is signalled while its first build runs. The build is a stand-in (cmake on PATH)
# that keeps starting compilers (a process each 5 ms, as ninja starts them), one of which ignores TERM
# (and INT and HUP: KILLed half a second after its TERM, it is gone while one that has TERM blocked,
# which only the last KILL at the end of the stop's grace ends, still runs), one starts another as TERM
# ends it, and a process that has left test.sh's tree and its process group (its parent ended: only the
# run's mark names it); and, where test.sh alone is signalled (its tree whole), one starts a process
# without the run's mark just after the stop's first look (the stop's seam MORVANE_TEST_STOP_LOOKED: a
# known moment), which only the tree names while its parent lives (a Ctrl+C ends that parent's parents
# at once); its display is a real Xvfb; a Wine server of one of its build folders runs apart from it, as
# Wine's do (a stand-in `wineserver` ends it with -k). test.sh ends with the signal's status and its one
# line, and none of those processes is left. And a
# stop while dpkg unpacks leaves the installation to finish each step (tests/scripts/dpkgStandIn.sh:
# the real dpkg over a database of the test's own, run twice by a stand-in apt-get, unpack then
# configure, each moment held until the test lets it go on; the unpack ends right after the stop's first
# look), says so, naming that dpkg, and ends the rest; a further signal ends dpkg too, said; so does a
# stop while apt-get is between its dpkg runs (it holds dpkg's lock), naming apt-get. A KILL of
# test.sh during its stop leaves the session it was started from as it was (never put ahead).
#   testStop_test.sh RESULTS     (its work folder: test-work/NAME beside the folder of RESULTS, NAME.xml)
set -uo pipefail
cd "$(dirname "$0")/../.."
results=${1:-}
source tests/scripts/testLib.sh
work_folder_open "$results"   # (its EXIT trap ends what a failed case left running)
# (stand-ins of cmake, wineserver and the installation are written below it: never anywhere but in a
# folder of its own)
case $work in */test-work/*) ;; *) echo "testStop_test: no work folder of its own ($work)"; exit 2 ;; esac
floor=$(proc_started $$)

# The tree: test.sh and its scripts; the dependencies count as installed; one build folder with a
# Wine folder.
tree=$work/tree
mkdir -p "$tree/build/win64/wineprefix" "$work/bin"
cp -p test.sh "$tree/"
cp -pR scripts "$tree/"
# (with STOP_TEST_DPKG set, the installation: apt-get, which runs dpkg)
printf '#!/bin/sh\n[ -z "$STOP_TEST_DPKG" ] || apt-get install -y stand-in\nexit 0\n' >"$tree/scripts/deps.sh"
cat >"$work/bin/cmake" <<'EOF'
#!/bin/sh
# configure: done at once; --build: starts a compiler every 5 ms until it is ended; trap.ready once the
# one that starts another as TERM ends it is ready for TERM
case " $* " in
  *" --build "*)
    echo $$ >"$STOP_TEST_DIR/build.pid"
    sh -c 'trap "" TERM INT HUP; echo $$ >"$STOP_TEST_DIR/ignores.pid"; exec sleep 600' &
    python3 -c 'import os, signal as s; s.pthread_sigmask(s.SIG_BLOCK, {s.SIGTERM, s.SIGINT, s.SIGHUP})
open(os.environ["STOP_TEST_DIR"] + "/blocks.pid", "w").write("%d" % os.getpid()); os.execvp("sleep", ["sleep", "600"])' &
    sh -c 'trap "setsid sleep 600 </dev/null >/dev/null 2>&1 & exit 0" TERM; : >"$STOP_TEST_DIR/trap.ready"
      sleep 600 & wait' &
    (setsid sleep 600 </dev/null >/dev/null 2>&1 &)
    [ -z "$MORVANE_TEST_STOP_LOOKED" ] || sh -c 'until [ -e "$MORVANE_TEST_STOP_LOOKED" ]; do sleep 0.01; done
      env -u MORVANE_TEST_SH_RUN sleep 600 & rm -f "$MORVANE_TEST_STOP_LOOKED"; wait' &
    while :; do sleep 600 & sleep 0.005; done ;;
esac
exit 0
EOF
cat >"$work/bin/wineserver" <<'EOF'
#!/bin/sh
# -k: ends the Wine server of $WINEPREFIX (its number in server.pid there); fails without one
[ "$1" = -k ] && [ -f "$WINEPREFIX/server.pid" ] && kill "$(cat "$WINEPREFIX/server.pid")" 2>/dev/null
EOF
chmod +x "$work/bin/"*
prefix=$tree/build/win64/wineprefix
fixture=$work/dpkg

# described "PID START"...: each process by its name and command line, in one line
described() {
  local p
  while read -r p _; do
    echo "$(cat "/proc/$p/comm" 2>/dev/null) ($p: $(tr '\0' ' ' <"/proc/$p/cmdline" 2>/dev/null | cut -c1-80))"
  done <<<"$1" | paste -sd';'
}
# launch [VAR=VALUE...]: test.sh started in a job of its own (INT reaches it as a terminal's Ctrl+C
# does), with a Wine server of its build folder running apart; $pid its job, its output in $log
launch() {
  local server
  rm -f "$work/build.pid" "$work/trap.ready" "$work/looked" "$work/ignores.pid" "$work/blocks.pid"
  setsid sleep 600 </dev/null & server=$!
  disown "$server"
  echo "$server" >"$prefix/server.pid"
  record_started wineserver "$server"
  set -m
  /usr/bin/python3 -c 'import os, signal as s, sys; [s.signal(n, s.SIG_DFL) for n in (s.SIGINT, s.SIGHUP)]; os.execvp("env", ["env"] + sys.argv[1:])' \
    -u DISPLAY PATH="$work/bin:$PATH" STOP_TEST_DIR="$work" MORVANE_RUNS_32BIT=0 "$@" \
    bash "$tree/test.sh" </dev/null >"$log" 2>&1 &
  pid=$!
  set +m
  record_started job "$pid"
}
# none_alive "PID START"...: none of those processes runs
none_alive() {
  local p
  while read -r p; do
    [ -z "$p" ] || ! proc_alive "$p" || return 1
  done <<<"$1"
}
# ended STATUS WORDS: test.sh ends within 30 s with STATUS, its last line the stop's (naming WORDS), and
# nothing is left; what is wrong added to $why
ended() {
  local status left
  if waits_for 30 has_ended "$pid"; then
    wait "$pid"; status=$?
    [ "$status" = "$1" ] || why+="${why:+; }status $status, not $1"
    tail -1 "$log" | grep -qxF "test.sh: stopped by $2: its builds, test runs, Wine servers and displays are ended." ||
      why+="${why:+; }its last line is not the stop's"
  else
    why+="${why:+; }test.sh did not end within 30 s of the signal"
  fi
  # (those still there are given a moment to end: a look at them alone, where a look at every
  # process's environment a tenth of a second took seconds each on a busy machine)
  left=$(run_processes "$work" "$floor")
  [ -z "$left" ] || ! waits_for 2 none_alive "$left" || left=$(run_processes "$work" "$floor")
  [ -z "$left" ] || why+="${why:+; }left running: $(described "$left")${seen:+ (of those seen before the signal: $seen)}"
}
# watch_kills: a watcher, beside the run, of the build's two processes that no TERM ends: the one that
# ignores it (ignores.pid) and the one that has it blocked (blocks.pid: its TERM never comes to it, and
# only the stop's last KILL, at the end of its grace, ends it). Once the first is gone, the second runs
# on for a quarter of a second at least (the first was KILLed half a second after its TERM came, a
# second and a half before the grace is over, not by that last KILL with the second). Says "watching",
# then, once both are gone, "apart" or what it saw; $watcher its number. (It runs ahead of the machine's
# other work, as root: a watcher woken late on a busy machine would see the two go together.)
watch_kills() {
  nice -n -10 /usr/bin/python3 -c '
import os, select, sys
ignores, blocks = (os.pidfd_open(int(open(name).read())) for name in sys.argv[1:3])
limit = float(sys.argv[3]) * 1000
print("watching", flush=True)
def gone(fd, ms):
    poll = select.poll()
    poll.register(fd, select.POLLIN)
    return bool(poll.poll(ms))
if not gone(ignores, limit):
    print("the process ignoring TERM was not ended")
elif gone(blocks, 250):
    print("the process ignoring TERM was ended only with the one whose TERM never came to it (by the KILL at "
          "the end of the grace), not half a second after its TERM")
else:
    print("apart" if gone(blocks, limit) else "the process whose TERM never came to it was not ended")' \
    "$work/ignores.pid" "$work/blocks.pid" "$((30 * scale))" >"$work/watch.log" 2>&1 &
  watcher=$!
  waits_while "$watcher" 10 grep -q '^watching$' "$work/watch.log"
}
# build_ready: the stand-in build runs, with its processes that take TERM their own way (they start at
# the build's lower priority: beside a busy machine's work the python3 one took 17 s)
build_ready() {
  test -s "$work/build.pid" && test -e "$work/trap.ready" && test -s "$work/ignores.pid" && test -s "$work/blocks.pid"
}
# note_seen: the names of the run's processes, counted, in $seen (for a failure's message)
note_seen() {
  local p name
  seen=$(while read -r p _; do read -r name <"/proc/$p/comm" && echo "$name"; done 2>/dev/null \
           <<<"$(run_processes "$work" "$floor")" | sort | uniq -c | tr -s ' \n' ' ')
}
# stop_case NAME SIGNAL HOW STATUS WORDS: test.sh signalled once its build runs (HOW: job, the whole job
# as Ctrl+C; alone, test.sh alone); it ends (ended STATUS WORDS).
stop_case() {
  local name=$1 sig=$2 how=$3 log=$work/$1.log pid why='' seen='' watcher
  if [ "$how" = job ]; then launch; else launch MORVANE_TEST_STOP_LOOKED="$work/looked"; fi
  # (what runs before the signal is noted first: the watcher's bound counts from the signal, and on a
  # busy machine that look took most of it)
  if waits_while "$pid" 60 build_ready && note_seen && watch_kills; then
    if [ "$how" = job ]; then kill "-$sig" -- "-$pid"; else kill "-$sig" "$pid"; fi
    waits_for 30 has_ended "$watcher"
    grep -qx apart "$work/watch.log" || why=$(grep -vx watching "$work/watch.log")
    ended "$4" "$5"
  else
    why="test.sh never reached its first build${watcher:+ (or the watcher did not start: $(cat "$work/watch.log"))}"
  fi
  end_all "$(run_processes "$work" "$floor")" >/dev/null   # (what a failed case left)
  verdict "$name" "$([ -z "$why" ] && echo 1 || echo 0)" "$why: $(tail -3 "$log" | tr '\n' '|')"
}
# database: the package's state in the fixture's database ("interrupted" while dpkg's journal holds a
# step, as apt sees it)
database() {
  if ls "$fixture/admin/updates" | grep -q '^[0-9]'; then echo interrupted; return; fi
  sed -n 's/^Status: //p' "$fixture/admin/status"
}
# dpkg_case NAME AGAIN: test.sh TERMed while dpkg unpacks; it says that dpkg is left to finish (naming
# it), and ends the rest. AGAIN 0: the unpack is let go right after the stop's first look (its seam,
# MORVANE_TEST_STOP_LOOKED), and the stop looks again only once that dpkg run has ended and apt-get is
# between its two runs: apt-get and then its second run (configure) go on (each held until a pause in
# which the stop could have ended it is over) and finish, the package installed. AGAIN 1: a second TERM
# once that is said stops dpkg too, said. Either way test.sh ends with the stop's line and nothing is
# left.
dpkg_case() {
  local name=$1 again=$2 log=$work/$1.log pid why='' seen='' moment last='' looked=()
  rm -rf "$fixture"
  bash tests/scripts/dpkgStandIn.sh "$fixture"
  [ "$again" = 1 ] || looked=(MORVANE_TEST_STOP_LOOKED="$work/looked")
  launch STOP_TEST_DPKG=1 PATH="$fixture/bin:$work/bin:$PATH" DPKG_ADMINDIR="$fixture/admin" \
    DPKG_FORCE=not-root,script-chrootless MORVANE_DPKG_HOLD="unpack between configure" "${looked[@]}"
  if waits_while "$pid" 60 test -e "$fixture/at-unpack"; then
    kill -TERM "$pid"
    if [ "$again" = 0 ]; then
      # (the stop has looked once, dpkg at its unpack: the unpack let go, and the stop looks on once
      # apt-get is between its runs, that dpkg run ended)
      if waits_while "$pid" 10 test -e "$work/looked"; then
        : >"$fixture/go-unpack"
        last=unpack
        waits_while "$pid" 10 test -e "$fixture/at-between" || why="the installation did not reach its between"
      else
        why="the stop never looked (no $work/looked)"
      fi
      rm -f "$work/looked"
    fi
    if [ -n "$why" ]; then
      :
    elif waits_while "$pid" 10 grep -q 'is installing packages: it and its apt-get are left to finish' "$log"; then
      if ! grep -q 'dpkg ([0-9][0-9, ]*) is installing packages' "$log"; then
        why="its line names no dpkg: $(grep -m1 'is installing packages' "$log")"
      elif [ "$again" = 1 ]; then
        kill -TERM "$pid"
      else
        for moment in between configure; do
          # (held there for a pause in which the stop, had it meant to end it, would have; then let go)
          if [ -n "$last" ] && ! waits_while "$pid" 10 test -e "$fixture/at-$moment"; then
            why="the installation did not reach its $moment: it was ended after its $last"
            break
          fi
          nap "$scale"
          : >"$fixture/go-$moment"
          last=$moment
        done
      fi
    else
      why="it did not say that dpkg is left to finish its step"
    fi
    [ -z "$why" ] || : >"$fixture/go"   # (a failed case's installation let go: test.sh ends then)
    ended 143 TERM
    if [ "$again" = 0 ]; then
      [ "$(database)" = "install ok installed" ] || why+="${why:+; }dpkg's database: $(database), not the package installed"
    else
      [ ! -e "$fixture/at-between" ] || why+="${why:+; }dpkg was not stopped at the second signal"
      grep -qF "test.sh: dpkg is stopped in its step, as asked" "$log" || why+="${why:+; }the second stop is not said"
    fi
  else
    why="test.sh never reached dpkg"
  fi
  : >"$fixture/go"
  end_all "$(run_processes "$work" "$floor")" >/dev/null   # (what a failed case left)
  verdict "$name" "$([ -z "$why" ] && echo 1 || echo 0)" "$why: $(tail -3 "$log" | tr '\n' '|')"
}
# gap_case NAME: test.sh TERMed while apt-get is between its two dpkg runs (no dpkg runs; apt-get holds
# dpkg's frontend lock, as apt does for a whole installation): it says that apt-get is left to finish,
# naming it, and its second run (configure) goes on and finishes (each moment held until a pause in
# which the stop could have ended it is over), the package installed; test.sh ends with the stop's line
# and nothing is left.
gap_case() {
  local name=$1 log=$work/$1.log pid why='' seen='' moment
  rm -rf "$fixture"
  bash tests/scripts/dpkgStandIn.sh "$fixture"
  launch STOP_TEST_DPKG=1 PATH="$fixture/bin:$work/bin:$PATH" DPKG_ADMINDIR="$fixture/admin" \
    DPKG_FORCE=not-root,script-chrootless MORVANE_DPKG_HOLD="between configure"
  if waits_while "$pid" 60 test -e "$fixture/at-between"; then
    kill -TERM "$pid"
    if waits_while "$pid" 10 grep -q "apt-get ([0-9][0-9, ]*) holds dpkg's lock, installing packages: it is left to finish" "$log"; then
      for moment in between configure; do
        # (held there for a pause in which the stop, had it meant to end it, would have; then let go)
        if ! waits_while "$pid" 10 test -e "$fixture/at-$moment"; then
          why="the installation did not reach its $moment"
          break
        fi
        nap "$scale"
        : >"$fixture/go-$moment"
      done
    else
      why="it did not say that apt-get is left to finish"
    fi
    [ -z "$why" ] || : >"$fixture/go"
    ended 143 TERM
    [ "$(database)" = "install ok installed" ] || why+="${why:+; }dpkg's database: $(database), not the package installed"
  else
    why="test.sh never reached apt-get's gap between its dpkg runs"
  fi
  : >"$fixture/go"
  end_all "$(run_processes "$work" "$floor")" >/dev/null   # (what a failed case left)
  verdict "$name" "$([ -z "$why" ] && echo 1 || echo 0)" "$why: $(tail -3 "$log" | tr '\n' '|')"
}
# killed_stop_case NAME: test.sh TERMed while dpkg unpacks (its stop waits for dpkg), then KILLed during
# that stop: the session it was started from (this test's own, as a terminal's would be) keeps its
# autogroup's niceness, during the stop and after the KILL. (Only root may put a session ahead.)
killed_stop_case() {
  local name=$1 log=$work/$1.log pid why='' before during after
  read -r _ _ before </proc/$$/autogroup
  rm -rf "$fixture"
  bash tests/scripts/dpkgStandIn.sh "$fixture"
  launch STOP_TEST_DPKG=1 PATH="$fixture/bin:$work/bin:$PATH" DPKG_ADMINDIR="$fixture/admin" \
    DPKG_FORCE=not-root,script-chrootless MORVANE_DPKG_HOLD="unpack"
  if ((EUID)); then
    : # (nothing may be put ahead)
  elif waits_while "$pid" 60 test -e "$fixture/at-unpack"; then
    kill -TERM "$pid"
    if waits_while "$pid" 10 grep -q 'is installing packages: it and its apt-get are left to finish' "$log"; then
      read -r _ _ during </proc/$$/autogroup
      kill -KILL "$pid"
      wait "$pid" 2>/dev/null
      read -r _ _ after </proc/$$/autogroup
      [ "$during $after" = "$before $before" ] ||
        why="the niceness of the session test.sh was started from: $before before, $during during its stop, $after once test.sh was killed"
    else
      why="it did not say that dpkg is left to finish its step"
    fi
  else
    why="test.sh never reached dpkg"
  fi
  [ -z "$before" ] || echo "$before" 2>/dev/null >/proc/$$/autogroup   # (put back, should the stop have left it)
  : >"$fixture/go"
  kill -KILL "$pid" 2>/dev/null
  end_all "$(run_processes "$work" "$floor")" >/dev/null   # (the stop, which goes on, and what it holds)
  verdict "$name" "$([ -z "$why" ] && echo 1 || echo 0)" "$why: $(tail -3 "$log" | tr '\n' '|')"
}
stop_case TermStopsTheRunAndEndsWhatItStarted TERM alone 143 TERM
stop_case CtrlCStopsTheRunAndEndsWhatItStarted INT job 130 Ctrl+C
stop_case AClosedTerminalStopsTheRunAndEndsWhatItStarted HUP alone 129 HUP
dpkg_case AStopLeavesEachDpkgRunOfTheInstallationToFinish 0
dpkg_case ASecondSignalStopsDpkgToo 1
gap_case AStopBetweenAptGetsDpkgRunsLeavesItToFinish
killed_stop_case AStopKilledLeavesTheSessionItCameFromAsItWas

write_results "$results" testStop TestStop
