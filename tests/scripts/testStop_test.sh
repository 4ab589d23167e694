#!/usr/bin/env bash
# A TERM, a Ctrl+C or a closed terminal stops test.sh at once and ends what it started: test.sh, in a
# copy of the tree, is signalled while its first build runs. The build is a stand-in (cmake on PATH)
# that keeps starting compilers (a process each 5 ms, as ninja starts them); its display is a real
# Xvfb; a Wine server of one of its build folders runs apart from it, as Wine's do (a stand-in
# `wineserver` ends it with -k). test.sh ends with the signal's status and its one line, and none of
# those processes is left.
#   testStop_test.sh RESULTS     (its work folder: test-work/NAME beside the folder of RESULTS, NAME.xml)
set -uo pipefail
cd "$(dirname "$0")/../.."
results=${1:-}
source tests/scripts/testLib.sh
work_folder_open "$results"   # (its EXIT trap ends what a failed case left running)
floor=$(proc_started $$)

# The tree: test.sh and its scripts; the dependencies count as installed; one build folder with a
# Wine folder.
tree=$work/tree
mkdir -p "$tree/build/win64/wineprefix" "$work/bin"
cp -p test.sh "$tree/"
cp -pR scripts "$tree/"
printf '#!/bin/sh\nexit 0\n' >"$tree/scripts/deps.sh"
cat >"$work/bin/cmake" <<'EOF'
#!/bin/sh
# configure: done at once; --build: starts a compiler every 5 ms until it is ended
case " $* " in
  *" --build "*)
    echo $$ >"$STOP_TEST_DIR/build.pid"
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

# described "PID START"...: each process by its name and command line, in one line
described() {
  local p
  while read -r p _; do
    echo "$(cat "/proc/$p/comm" 2>/dev/null) ($p: $(tr '\0' ' ' <"/proc/$p/cmdline" 2>/dev/null | cut -c1-80))"
  done <<<"$1" | paste -sd';'
}
# stop_case NAME SIGNAL HOW STATUS WORDS: test.sh started in a job of its own (INT reaches it as a
# terminal's Ctrl+C does), signalled once its build runs (HOW: job, the whole job as Ctrl+C; alone,
# test.sh alone); it ends within 30 s with STATUS, its last line naming WORDS, and nothing is left.
stop_case() {
  local name=$1 sig=$2 how=$3 want=$4 words=$5 log=$work/$1.log server pid status='' why='' seen left
  rm -f "$work/build.pid"
  setsid sleep 600 </dev/null & server=$!
  disown "$server"
  echo "$server" >"$prefix/server.pid"
  record_started wineserver "$server"
  set -m
  /usr/bin/python3 -c 'import os, signal as s, sys; [s.signal(n, s.SIG_DFL) for n in (s.SIGINT, s.SIGHUP)]; os.execvp("env", ["env"] + sys.argv[1:])' \
    -u DISPLAY PATH="$work/bin:$PATH" STOP_TEST_DIR="$work" MORVANE_RUNS_32BIT=0 \
    bash "$tree/test.sh" </dev/null >"$log" 2>&1 &
  pid=$!
  set +m
  record_started job "$pid"
  if waits_while "$pid" 60 test -s "$work/build.pid"; then
    nap 0.3   # (a few compilers under way)
    seen=$(run_processes "$work" "$floor")
    seen=$(while read -r p _; do cat "/proc/$p/comm" 2>/dev/null; done <<<"$seen" | sort | uniq -c | tr -s ' \n' ' ')
    if [ "$how" = job ]; then kill "-$sig" -- "-$pid"; else kill "-$sig" "$pid"; fi
    if waits_for 30 has_ended "$pid"; then
      wait "$pid"; status=$?
      [ "$status" = "$want" ] || why+="${why:+; }status $status, not $want"
      tail -1 "$log" | grep -qxF "test.sh: stopped by $words: its builds, test runs, Wine servers and displays are ended." ||
        why+="${why:+; }its last line is not the stop's"
    else
      why="test.sh did not end within 30 s of the signal"
    fi
    waits_for 2 eval '[ -z "$(run_processes "$work" "$floor")" ]'
    left=$(run_processes "$work" "$floor")
    [ -z "$left" ] || why+="${why:+; }left running: $(described "$left") (of those seen before the signal: $seen)"
  else
    why="test.sh never reached its first build"
  fi
  end_all "$(run_processes "$work" "$floor")" >/dev/null   # (what a failed case left)
  [ -z "$why" ]
  verdict "$name" $((! $?)) "$why: $(tail -3 "$log" | tr '\n' '|')"
}
stop_case TermStopsTheRunAndEndsWhatItStarted TERM alone 143 TERM
stop_case CtrlCStopsTheRunAndEndsWhatItStarted INT job 130 Ctrl+C
stop_case AClosedTerminalStopsTheRunAndEndsWhatItStarted HUP alone 129 HUP

write_results "$results" testStop TestStop
