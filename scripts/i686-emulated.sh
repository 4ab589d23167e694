#!/usr/bin/env bash
# The shipped i686 build checked under emulation, on a machine that cannot run 32-bit programs
# (scripts/emulate-i686.sh: QEMU's user-mode emulator in namespaces of their own, 32-bit Wine unpacked
# below build/, nothing on the machine changed). test.sh runs it in two parts:
#
#   scripts/i686-emulated.sh prepare   the emulation's set-up and its Wine folder, from the run's start
#                                      beside the builds (it needs none of them)
#   scripts/i686-emulated.sh run       once build/win32's programs below and build/win64's
#                                      MorvaneClose.exe (Wine's desktop held) and morvane_runinput.exe
#                                      are built
#   scripts/i686-emulated.sh targets   the build targets of build/win32 that `run` needs
#
# `run` runs in the emulation, three programs at a time (BUDGET_EMULATED_CORES, scripts/job-budget.sh),
# each run in the order of tests/emulated-i686.list, the one list of them:
#   - on one of the three, Morvane.exe started MORVANE_EMULATED_STARTS times (3), one after the other:
#     each must come up to its main window with its sound stream playing into the file device, then
#     close when its close box is clicked (morvane_runinput.exe closebox, through the system's input),
#     and end with status 0, with no crash in Wine's exception trace (on for it; under
#     emulation a process that crashes may still end with 0): each address of a crash is named with its
#     module and function (in Morvane.exe by i686-w64-mingw32-nm -n, in Wine's DLLs by their exports);
#     then the list's window programs ("desktop"), one at a time on the step's display;
#   - on the others, the list's other runs (the render digests, each lane set's in a run of its own, and
#     test programs, most of them whole), each its cases by a filter; those that take the fake ASIO
#     driver's registration ("asio_registry") one at a time.
# Morvane's starts and the test programs run in copies of the prepared Wine folder of their own, made
# for each run: what the tests store there (the audio host's settings) reaches neither.
# Nothing is timed: under emulation every figure is the emulator's. The test programs are told so
# (MORVANE_EMULATED_CLOCK=1: a case that asserts a time leaves it to the machines that run them
# natively) and take a time factor EMULATED_SLOWDOWN times the machine's for their waits. Each wait here
# is bounded only against a hang (five times its quiet length under emulation and more, times the time
# factor), and so are the set-up and the Wine folder made under emulation: one that passes its limit is
# said, NOT RUN, with the step it was at.
# The helpers that watch and close Morvane are the x86_64 build's (they run natively; the step needs no
# other i686 program than those it checks). Where the emulation cannot run here (no user namespaces, a
# /proc masked as in a container, a kernel before 6.7, no package registry to fetch 32-bit Wine from),
# `prepare` writes why in one line and `run` says it, NOT RUN, and counts nothing.
#
# In build/: emulate-i686/ (the set-up, its Wine folder wineprefix/, and run/: the logs, results and
# sound files of the last run), emulated-i686.note (why it did not run), emulated-i686.prepare.log,
# emulated-i686.prepared (test.sh's mark that `prepare` has ended: its status), emulated-i686.log (the
# lines of `run`), emulated-i686.counts ("passed failed seconds start", as the ctest runs' counts).
set -uo pipefail
cd "$(dirname "$0")/.."
SRC_DIR=$PWD
BUILD=$SRC_DIR/build
STATE=$BUILD/emulate-i686
NOTE=$BUILD/emulated-i686.note
PREFIX=$STATE/wineprefix
WORK=$STATE/run
STARTS=${MORVANE_EMULATED_STARTS:-3}
SETTINGS_KEY='HKCU\Software\Veltrano\Morvane'
LIST=$SRC_DIR/tests/emulated-i686.list
source scripts/time-factor.sh
source scripts/job-budget.sh

# The runs of test programs: "NAME PROGRAM FILTER [LOCKS]" each (tests/emulated-i686.list).
mapfile -t RUNS < <(grep -vE '^[[:space:]]*(#|$)' "$LIST")
# The bounds against a hang, in seconds on a quiet machine (times the time factor): a run of a test
# program (the longest, engine_tests or the rest of render_tests, under four minutes under emulation on
# a busy machine), Morvane's start to its window and sound (6-10 s), its close (1-2 s), the Wine folder
# made under emulation (about 20 s; the set-up's own limit is emulate-i686.sh's).
PROGRAM_LIMIT=600
START_LIMIT=300
CLOSE_LIMIT=120
PREFIX_LIMIT=${EMULATED_PREFIX_LIMIT:-300}
# How many times slower than the machine its programs run under emulation (a test program's cases
# 10 to 30 times): the factor of the waits inside the test programs is the machine's times this.
EMULATED_SLOWDOWN=10

wine_env() {   # the Wine folder's environment (the file devices of scripts/asound.conf)
  export WINEPREFIX=$PREFIX WINEARCH=win64 WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
  export ALSA_CONFIG_PATH=$SRC_DIR/scripts/asound.conf MORVANE_SOURCE_DIR=$SRC_DIR
}

# ------------------------------------------------------------------------------------------- prepare
prepare() {
  rm -f "$NOTE"
  local out status factor
  factor=$(morvane_time_factor) || return 2
  # (its lines into the log as they come, so that a set-up killed midway leaves those it said)
  { out=$(scripts/emulate-i686.sh --setup-only 2>&1 | tee /dev/fd/3; exit "${PIPESTATUS[0]}"); status=$?; } 3>&1
  if ((status == 3)); then
    tail -n 1 <<<"$out" >"$NOTE"
    return 0
  fi
  ((status == 0)) || { echo "the emulation's set-up failed ($(status_words "$status"))"; return 1; }
  [ -f "$PREFIX/.morvane-ready" ] && return 0
  rm -rf "$PREFIX"
  timeout -k 10 $((PREFIX_LIMIT * factor)) scripts/emulate-i686.sh "$0" --make-prefix
  status=$?
  if ((status == 124 || status == 137)); then
    echo "its Wine folder, made under emulation, passed its time limit ($PREFIX_LIMIT s times the time factor $factor)" |
      tee "$NOTE"
    return 0
  fi
  return "$status"
}

# status_words STATUS: "status N", or "killed by SIGNAL, status N" where a signal ended it
status_words() {
  if (($1 > 128 && $1 < 160)); then echo "killed by SIG$(kill -l $(($1 - 128))), status $1"; else echo "status $1"; fi
}

# (in the emulation) the Wine folder, with its 32-bit half: made as the tests' folders are
# (prefix-create.sh), then Morvane's sound device, the file device through MultiMedia; marked ready only
# once that is in it too
make_prefix() {
  wine_env
  source scripts/prefix-create.sh
  rm -f "$PREFIX/.morvane-ready"
  local value
  for value in "/v;AB AudioDevice;/d;MME Out: default" "/v;AB SampleRate;/t;REG_DWORD;/d;44100" \
    "/v;AB Latency;/t;REG_DWORD;/d;100" "/v;AB OutputChannel 0;/t;REG_DWORD;/d;0" \
    "/v;AB OutputChannel 1;/t;REG_DWORD;/d;1"; do
    IFS=';' read -r -a value <<<"$value"
    wine reg add "$SETTINGS_KEY" "${value[@]}" /f </dev/null >/dev/null 2>&1 || { echo "reg add failed"; return 1; }
  done
  wineserver -k </dev/null >/dev/null 2>&1
  wineserver -w </dev/null >/dev/null 2>&1
  touch "$PREFIX/.morvane-ready"
}

# ----------------------------------------------------------------------------------------------- run
# fresh_prefix DIR: a copy of the prepared Wine folder at DIR, so that what a run writes there (the
# settings the audio host's tests store, the fake ASIO driver's registration) reaches neither the next
# run nor Morvane's starts (a start that finds another sound device asks for one): Wine's own libraries
# and fonts (nine tenths of it, never written) linked, every other file the copy's own
fresh_prefix() {
  rm -rf "$1"
  cp -al "$PREFIX" "$1" || return 1
  find "$1" -type f ! -path '*/system32/*' ! -path '*/syswow64/*' ! -path '*/winsxs/*' ! -path '*/Fonts/*' \
    -exec sh -c 'for f; do cp -p "$f" "$f.own" && mv -f "$f.own" "$f"; done' sh {} +
}

# crash_named LOG EXE: the addresses of the exceptions in Wine's trace in LOG, each with the module it
# lies in (EXE, or a DLL of Wine's that the trace says was loaded, or 32-bit ntdll) and its function:
# in EXE by its symbols (i686-w64-mingw32-nm -n), in Wine's DLLs by their exports; an address in none
# lies in the system's own code (Wine's unix side, the C library). A line each.
crash_named() {
  SYSROOT_DLLS=$STATE/sysroot/usr/lib/i386-linux-gnu/wine/i386-windows python3 - "$1" "$2" <<'PY'
import os, re, struct, subprocess, sys
log, exe = sys.argv[1], sys.argv[2]
text = open(log, errors="replace").read()
dlls = os.environ["SYSROOT_DLLS"]

def pe_size(path):   # (ImageBase, SizeOfImage) of a PE32 file, or None
    try:
        with open(path, "rb") as f:
            head = f.read(4096)
        pe = struct.unpack_from("<I", head, 0x3C)[0]
        return struct.unpack_from("<I", head, pe + 24 + 28)[0], struct.unpack_from("<I", head, pe + 24 + 56)[0]
    except (OSError, struct.error):
        return None

def unix_path(windows):   # where a module Wine loaded lies here
    if windows[:2].upper() == "Z:":
        return windows[2:].replace("\\", "/")
    return os.path.join(dlls, windows.split("\\")[-1].lower())

def functions(path):   # [(address, name)] sorted: EXE's symbols, a DLL's exports
    out = []
    if os.path.abspath(path) == os.path.abspath(exe):
        nm = subprocess.run(["i686-w64-mingw32-nm", "-n", "-C", path], capture_output=True, text=True).stdout
        for line in nm.splitlines():
            m = re.match(r"([0-9a-fA-F]+) [TtWw] (.*)", line)
            if m:
                out.append((int(m.group(1), 16), m.group(2)))
        return out
    dump = subprocess.run(["i686-w64-mingw32-objdump", "-p", path], capture_output=True, text=True).stdout
    base = pe_size(path)[0]
    eat = {int(i): int(r, 16) for i, r in re.findall(r"\[\s*(\d+)\] \+base\[\s*\d+\] ([0-9a-f]+) Export RVA", dump)}
    names = dump.split("[Ordinal/Name Pointer] Table")[-1]
    for i, name in re.findall(r"\[\s*(\d+)\] (\S+)", names):
        if int(i) in eat:
            out.append((base + eat[int(i)], name))
    return sorted(out)

modules = []   # (base, end, name, path)
for windows, at in re.findall(r'Loaded L"([^"]+)" at ([0-9A-Fa-f]+)', text):
    path = unix_path(windows)
    size = pe_size(path)
    if size:
        modules.append((int(at, 16), int(at, 16) + size[1], windows.split("\\")[-1], path))
ntdll = os.path.join(dlls, "ntdll.dll")
if pe_size(ntdll):
    b, n = pe_size(ntdll)
    modules.append((b, b + n, "ntdll.dll", ntdll))
# The exceptions a crash raises (codes c... and 80000003: access violations, illegal instructions,
# breakpoints, stack overflows; not the thread names, C++ exceptions and debug strings a start raises
# and handles) and Wine's own line on an unhandled one.
found = re.findall(r"code=(?:c[0-9a-f]{7}|80000003) flags=\S+ addr=(?:0x)?([0-9A-Fa-f]+|\(nil\))", text)
found += re.findall(r"wine: Unhandled .* at address (?:0x)?([0-9A-Fa-f]+)", text)
seen = set()
for hexa in found:
    a = 0 if hexa == "(nil)" else int(hexa, 16)
    if a in seen:
        continue
    seen.add(a)
    where = "at 0 (a call through a null pointer)" if a == 0 else "in the system's own code (Wine's unix side or the C library)"
    for lo, hi, name, path in modules:
        if lo <= a < hi:
            at = [f for f in functions(path) if f[0] <= a]
            where = "in %s" % name + (" (%s+0x%x)" % (at[-1][1], a - at[-1][0]) if at else "")
    print("    0x%08x %s" % (a, where))
PY
}

# program_run NAME PROGRAM FILTER: one run of a test program, its cases by FILTER, its results in
# $WORK/test-results/NAME.xml, its status and seconds in $WORK/NAME.status ("STATUS SECONDS"); in the
# test programs' Wine folder, with sound files, artifacts and a time factor of its own (EMULATED_SLOWDOWN
# times the machine's, at most 99)
program_run() {
  local name=$1 program=$2 filter=$3 status t0=$SECONDS exe try
  exe=$(find "$BUILD/win32/tests" -name "$program.exe" -print -quit 2>/dev/null)
  mkdir -p "$WORK/audio-$name"
  : >"$WORK/audio-$name/in.raw"
  # (Wine now and then fails to create a process at all on a busy machine: a program that never ran,
  # ended without a word or a result, starts once more, as scripts/wine-run.sh.in starts it)
  for try in 1 2; do
    WINEPREFIX=$WORK/prefix-tests MORVANE_EMULATED_CLOCK=1 \
      MORVANE_TIMEOUT_SCALE=$((factor * EMULATED_SLOWDOWN > 99 ? 99 : factor * EMULATED_SLOWDOWN)) \
      MORVANE_AUDIO_OUT=$WORK/audio-$name/out-%r-%c-%f.raw MORVANE_AUDIO_IN=$WORK/audio-$name/in.raw \
      MORVANE_ARTIFACTS=$WORK/artifacts/$name \
      timeout -k 10 $((PROGRAM_LIMIT * factor)) wine "${exe:-$BUILD/win32/tests/$program.exe}" --gtest_filter="$filter" \
      --gtest_output="xml:Z:$WORK/test-results/$name.xml" </dev/null >>"$WORK/$name.log" 2>&1
    status=$?
    ((status != 0)) && [ ! -s "$WORK/$name.log" ] && [ ! -e "$WORK/test-results/$name.xml" ] || break
    echo "i686-emulated.sh: Wine did not start $program.exe (status $status, no output); starting it once more" \
      >"$WORK/$name.log"
  done
  echo "$status $((SECONDS - t0))" >"$WORK/$name.status"
}
# run_taken NAME PROGRAM FILTER [LOCKS]: program_run, holding each of LOCKS (comma-separated names,
# each a file of $WORK, taken in their sorted order so that two runs never wait for each other)
run_taken() {
  local lock fd fds=()
  for lock in $(tr ',' '\n' <<<"${4:-}" | sort); do
    exec {fd}>"$WORK/$lock.lock"
    flock "$fd"
    fds+=("$fd")
  done
  program_run "$1" "$2" "$3"
  for fd in "${fds[@]}"; do exec {fd}>&-; done
}
# worker QUEUE...: the runs of the queues (files of $WORK, a run a line) one after the other, each taken
# from the head of the first queue that holds one (one worker at a time), until none is left; the line
# "starts" is Morvane's starts
next_run() { flock "$WORK/queue.lock" sh -c 'head -n 1 "$1"; sed -i 1d "$1"' sh "$WORK/$1"; }
worker() {
  local queue line k ok name program filter locks
  for queue; do
    while line=$(next_run "$queue") && [ -n "$line" ]; do
      if [ "$line" = starts ]; then
        (
          export WINEPREFIX=$WORK/prefix-starts
          ok=0
          for ((k = 1; k <= STARTS; k++)); do start_once "$k" && ok=$((ok + 1)); done >>"$WORK/starts.txt"
          echo "$ok" >"$WORK/starts.ok"
        )
      else
        read -r name program filter locks <<<"$line"
        run_taken "$name" "$program" "$filter" "$locks"
      fi
    done
  done
}

# waits_for SECONDS COMMAND...: true once COMMAND is, false after SECONDS (times the factor)
waits_for() {
  local end=$((SECONDS + $1 * factor))
  shift
  until "$@"; do ((SECONDS < end)) || return 1; sleep 1; done 2>/dev/null
}
playing() { [ -n "$(find "$audio" -name 'out-*.raw' -size +8k 2>/dev/null)" ]; }

# start_once K: Morvane.exe started, its window and sound waited for, closed by a click on its close box;
# one line, and 0 when all went as it should
start_once() {
  local k=$1 m status log=$WORK/morvane-$k.log why=
  audio=$WORK/audio-$k
  rm -rf "$audio"
  mkdir -p "$audio"
  : >"$audio/in.raw"
  MORVANE_AUDIO_OUT=$audio/out-%r-%c-%f.raw MORVANE_AUDIO_IN=$audio/in.raw WINEDEBUG=+seh,+loaddll \
    wine "$BUILD/win32/source/app/Morvane.exe" </dev/null >"$log" 2>&1 &
  m=$!
  # (its sound; its end meanwhile is a failure, said below)
  waits_for "$START_LIMIT" eval "! kill -0 $m || playing"
  if ! playing; then
    kill -0 "$m" 2>/dev/null && why="no sound after $((START_LIMIT * factor)) s" || why="it ended before its sound played"
  elif ! MORVANE_TIMEOUT_SCALE=$factor waits_for "$START_LIMIT" wine "$BUILD/win64/tests/morvane_runinput.exe" ready; then
    why="its sound played, its main window took no input"
  else
    # (its lines through a file: a pipe would stay open as long as a Wine service it started runs)
    MORVANE_TIMEOUT_SCALE=$factor timeout -k 10 $((CLOSE_LIMIT * factor)) \
      wine "$BUILD/win64/tests/morvane_runinput.exe" closebox </dev/null >"$WORK/close-$k.out" 2>&1 ||
      why="its close box could not be clicked: $(tr -d '\r' <"$WORK/close-$k.out" | tr '\n' '|')"
  fi
  if ! waits_for "$CLOSE_LIMIT" eval "! kill -0 $m"; then
    why=${why:-"it did not end once closed"}
    restart_server   # (ends it, and whatever it holds)
  fi
  wait "$m"
  status=$?
  # Under emulation a crash may end the process with status 0: qemu's and Wine's own lines say it.
  local crash
  crash=$(grep -m 3 -E 'uncaught target signal|unexpected trap|wine: Unhandled|not in stack limits' "$log")
  if [ -z "$why" ] && ((status == 0)) && [ -z "$crash" ]; then
    echo "  start $k: its main window up, its sound playing; closed by its close box: status 0"
    return 0
  fi
  echo "  start $k FAILED: ${why:-its status}: status $status${crash:+; crashed: $(tr '\n' '|' <<<"$crash")}"
  [ -z "$crash" ] || crash_named "$log" "$BUILD/win32/source/app/Morvane.exe"
  echo "    (its Wine log: $log)"
  return 1
}

# restart_server: the Wine server ended with everything of the folder, then started again, with Wine's
# desktop held for the rest of the run as run.sh holds it (Morvane's first window would otherwise have
# Wine wait for a desktop with a limit of its own)
restart_server() {
  wineserver -k </dev/null >/dev/null 2>&1
  wineserver -w </dev/null >/dev/null 2>&1
  wineserver -p </dev/null >/dev/null 2>&1
  local out=$WORK/desktop-${WINEPREFIX##*/}.out
  rm -f "$out"
  wine "$BUILD/win64/source/app/MorvaneClose.exe" --desktop </dev/null >"$out" 2>&1 &
  waits_for 120 grep -q '^#desktop ready' "$out" || echo "  Wine's desktop did not come up: $(tr '\n' '|' <"$out")"
}

# (in the emulation) the runs side by side, BUDGET_EMULATED_CORES at a time (the cores test.sh counts
# the step for), each queue in the list's order
run_inside() {
  wine_env
  unset DISPLAY
  source scripts/start-xvfb.sh
  # Two copies of the prepared Wine folder, each with its server and desktop: one for Morvane's starts,
  # one for the test programs
  local prefix
  : >"$WORK/starts.txt"
  for prefix in "$WORK/prefix-starts" "$WORK/prefix-tests"; do
    fresh_prefix "$prefix" || echo "  the Wine folder could not be copied to $prefix" >>"$WORK/starts.txt"
    WINEPREFIX=$prefix restart_server >>"$WORK/starts.txt"
  done
  # The display's runs (Morvane's starts first, then the window programs, "desktop") take turns on one
  # worker, which then helps with the rest; the other workers take the rest alone.
  { echo starts; printf '%s\n' "${RUNS[@]}" | awk '$4 ~ /(^|,)desktop(,|$)/'; } >"$WORK/display"
  printf '%s\n' "${RUNS[@]}" | awk '$4 !~ /(^|,)desktop(,|$)/' >"$WORK/others"
  local pids=() i
  for ((i = 1; i < BUDGET_EMULATED_CORES; i++)); do
    worker others &
    pids+=($!)
  done
  worker display others
  wait "${pids[@]}"
  for prefix in "$WORK/prefix-starts" "$WORK/prefix-tests"; do WINEPREFIX=$prefix wineserver -k </dev/null >/dev/null 2>&1; done
  [ -z "${XVFB_PID:-}" ] || kill "$XVFB_PID" 2>/dev/null
  true
}

# setup_failure: why `prepare` left no Wine folder, in words: how it ended (the status test.sh's mark
# holds: a signal's name where one ended it) and its last line, or that it said nothing
setup_failure() {
  local status= last how
  read -r status 2>/dev/null <"$BUILD/emulated-i686.prepared"
  last=$(grep -v '^[[:space:]]*$' "$BUILD/emulated-i686.prepare.log" 2>/dev/null | tail -n 1)
  if [[ $status =~ ^[0-9]+$ ]]; then how="it ended ($(status_words "$status"))"; else how="it left no status"; fi
  if [ -n "$last" ]; then echo "$how; its last line: $last"; else echo "$how, having said nothing"; fi
}

run() {
  local t0=$SECONDS
  if [ -f "$NOTE" ]; then
    echo "Windows i686 under emulation: NOT RUN: $(cat "$NOTE")"
    echo "0 0 0 0" >"$BUILD/emulated-i686.counts"
    return 0
  fi
  if [ ! -f "$PREFIX/.morvane-ready" ]; then
    echo "Windows i686 under emulation: FAILED: its set-up was not made: $(setup_failure)"
    tail -n 5 "$BUILD/emulated-i686.prepare.log" 2>/dev/null | sed 's/^/  /'
    echo "0 1 0 0" >"$BUILD/emulated-i686.counts"
    return 1
  fi
  factor=$(morvane_time_factor) || return 2
  export factor
  rm -rf "$WORK"
  mkdir -p "$WORK/test-results"
  local p name program filter passed=0 failed=0
  scripts/emulate-i686.sh "$0" --run-inside
  echo "Windows i686 under emulation (time factor $factor): ${#RUNS[@]} runs of test programs (tests/emulated-i686.list), $STARTS starts of Morvane.exe"
  local x t n f d e k status secs counts
  for p in "${RUNS[@]}"; do
    read -r name program filter _ <<<"$p"
    x=$WORK/test-results/$name.xml
    read -r status secs 2>/dev/null <"$WORK/$name.status" || status="?" secs="?"
    t=$(grep -o -m1 '<testsuites tests="[0-9]*" failures="[0-9]*" disabled="[0-9]*" errors="[0-9]*"' "$x" 2>/dev/null |
      sed -E 's/.*tests="([0-9]+)" failures="([0-9]+)" disabled="([0-9]+)" errors="([0-9]+)"/\1 \2 \3 \4/')
    if [ -z "$t" ]; then
      echo "  $name ($filter): FAILED, no results (status $status after $secs s); its output: $WORK/$name.log"
      tr -d '\r' <"$WORK/$name.log" 2>/dev/null | tail -n 5 | sed 's/^/    /'
      failed=$((failed + 1))
      continue
    fi
    read -r n f d e <<<"$t"
    if ((n == 0)); then   # (a filter that matches no case checks nothing)
      echo "  $name ($filter): FAILED, no case ran (status $status)"
      failed=$((failed + 1))
      continue
    fi
    # (a case skipped, as one that asserts a time skips here, is neither passed nor failed)
    k=$(grep -c '<testcase [^>]*result="skipped"' "$x")
    passed=$((passed + n - d - f - e - k)); failed=$((failed + f + e))
    ((status == 0 || f + e > 0)) || failed=$((failed + 1))
    counts="$((n - d - f - e - k)) passed, $((f + e)) failed"
    ((k == 0)) || counts+=", $k skipped"
    echo "  $name ($filter): $counts (status $status, $secs s)"
    ((f + e == 0 && status == 0)) ||
      tr -d '\r' <"$WORK/$name.log" | grep -E '^\[  FAILED  \] .* \([0-9]+ ms\)$|renders differently' | head -n 10 |
        sed 's/^/    /'
  done
  cat "$WORK/starts.txt" 2>/dev/null
  local ok
  ok=$(cat "$WORK/starts.ok" 2>/dev/null || echo 0)
  passed=$((passed + ok)); failed=$((failed + STARTS - ok))
  echo "  Windows i686 under emulation: $passed passed, $failed failed; $ok of $STARTS starts up and closed with status 0"
  local began=$(($(date +%s) - (SECONDS - t0)))
  echo "$passed $failed $((SECONDS - t0)) $((began - ${T0:-$began}))" >"$BUILD/emulated-i686.counts"
}

case ${1:-} in
  targets) printf '%s\n' Morvane "${RUNS[@]}" | awk '!seen[$2 == "" ? $1 : $2]++ { printf "%s%s", n++ ? " " : "", $2 == "" ? $1 : $2 } END { print "" }' ;;
  prepare) prepare ;;
  run) run ;;
  --make-prefix) make_prefix ;;
  --run-inside) run_inside ;;
  *) echo "usage: $0 prepare | run | targets" >&2; exit 1 ;;
esac
