# What the shell tests share, sourced by each as it starts (after it has gone to the source folder):
# - results: verdict NAME OK MESSAGE for each case, write_results FILE SUITE CLASS at the end (Google
#   Test style XML); a test that runs no case on this machine ends with status $SKIPPED instead;
# - the time factor: $scale, from scripts/time-factor.sh as the test starts (the load now, with
#   MORVANE_TIMEOUT_SCALE as its floor; a bad MORVANE_TIMEOUT_SCALE ends the test with its one line and
#   status 2), ticks, nap (a pause without a process), and the one wait: waits_for, and waits_while (a
#   wait that ends with the process it waits on);
# - processes: a process is ended only while its number and start time are those recorded for it
#   (end_recorded); a test records what it starts in its run folder (records_open, record_started),
#   and end_leftovers ends what a run folder's case left running, also when the case was killed;
# - work_folder_open: a test's work folder in the build folder, never in /tmp;
# - take_wine_folder: a copy of a Wine folder for a run; own_display_and_wine_folder: a test's own
#   display and Wine folder.
source "${BASH_SOURCE[0]%/*}/../../scripts/time-factor.sh"
scale=$(morvane_time_factor) || exit 2
ticks() { echo $(($1 * 10 * scale)); }   # ticks SECONDS: that wait, scaled, in tenths of a second
# nap SECONDS: a pause that starts no process (read's time limit on a pipe nobody writes to). A wait
# loop's `sleep 0.1` is a process each tenth of a second: under Wine's load, beside a dozen such
# loops, starting processes took a core.
exec {nap_fd}<> <(:)
nap() { read -r -t "$1" -u "$nap_fd" _; }

# waits_for SECONDS COMMAND...: COMMAND tried every tenth of a second until it succeeds, SECONDS times
# the factor at most (tried once more at the end). True when COMMAND succeeded. The shell tests' one
# wait: none writes a loop of its own.
# waits_while PID SECONDS COMMAND...: the same while process PID runs: a wait for what PID would bring
# about ends with it (COMMAND is tried once more then).
# has_ended PID: process PID has ended (or never ran: a PID that is no number has ended).
waits_for() { waits_while - "$@"; }
waits_while() {
  local process='' i n
  [ "$1" = - ] || process="$1 $(proc_started "$1")"
  n=$(ticks "$2"); shift 2
  for ((i = 0; i < n; i++)); do
    "$@" && return 0
    [ -z "$process" ] || proc_alive "$process" || break
    nap 0.1
  done
  "$@"
}
has_ended() { ! kill -0 "$1" 2>/dev/null; }

# ---- Results

# The status of a test that runs no case on this machine: its entry's SKIP_RETURN_CODE
# (tests/CMakeLists.txt), so that ctest counts it skipped, never passed.
SKIPPED=77
passed=0; failed=0; verdict_names=(); verdict_failures=()
# xml_text TEXT: TEXT fit for an XML attribute (other control characters become '?')
xml_text() {
  local s=$1 amp='&amp;' quot='&quot;' lt='&lt;' gt='&gt;' nl='&#10;' cr='&#13;' tab='&#9;'
  s=${s//&/"$amp"}; s=${s//\"/"$quot"}; s=${s//</"$lt"}; s=${s//>/"$gt"}
  s=${s//$'\n'/"$nl"}; s=${s//$'\r'/"$cr"}; s=${s//$'\t'/"$tab"}
  s=${s//[$'\001'-$'\010'$'\013'$'\014'$'\016'-$'\037'$'\177']/?}
  printf '%s' "$s"
}
verdict() {   # verdict NAME OK(1: passed, 0: failed) MESSAGE (said only for a failure)
  verdict_names+=("$1")
  if [ "$2" = 1 ]; then
    passed=$((passed + 1)); verdict_failures+=("")
    echo "[       OK ] $1"
  else
    failed=$((failed + 1)); verdict_failures+=("<failure message=\"$(xml_text "${3:-}")\"/>")
    echo "[  FAILED  ] $1: ${3:-}"
  fi
}
# write_results FILE SUITE CLASS: the verdicts so far into FILE (none when FILE is empty), each case of
# class CLASS in the suite SUITE; says the counts; fails when a case failed.
# checked_run NAME RC ARGS... -- WANT...: the caller's `check` over ARGS exits with RC and says each WANT
# (a line holding it: grep's pattern as the caller's want_grep says, fixed and in any case by default);
# a WANT that starts with "!" is a text no line may hold. Its output in NAME.out, its verdict NAME's.
want_grep=(-iF)
checked_run() {
  local name=$1 rc_want=$2 args=() out rc want
  shift 2
  while [ "$#" -gt 0 ] && [ "$1" != -- ]; do args+=("$1"); shift; done
  shift
  out=$(check "${args[@]}"); rc=$?
  echo "$out" >"$name.out"
  [ "$rc" = "$rc_want" ] || { verdict "$name" 0 "exit $rc, want $rc_want: $out"; return; }
  for want; do
    if [ "${want:0:1}" = "!" ]; then
      ! grep -q "${want_grep[@]}" -- "${want:1}" <<<"$out" || { verdict "$name" 0 "\"${want:1}\" in: $out"; return; }
    else
      grep -q "${want_grep[@]}" -- "$want" <<<"$out" || { verdict "$name" 0 "no \"$want\" in: $out"; return; }
    fi
  done
  verdict "$name" 1 ""
}
write_results() {
  local file=$1 tests=$((passed + failed)) i
  if [ -n "$file" ]; then
    mkdir -p "$(dirname "$file")"
    { echo '<?xml version="1.0" encoding="UTF-8"?>'
      echo "<testsuites tests=\"$tests\" failures=\"$failed\" disabled=\"0\" errors=\"0\" name=\"$2\">"
      if [ "$tests" -gt 0 ]; then
        echo "<testsuite name=\"$3\" tests=\"$tests\" failures=\"$failed\" disabled=\"0\" errors=\"0\">"
        for i in "${!verdict_names[@]}"; do
          if [ -z "${verdict_failures[i]}" ]; then
            echo "<testcase name=\"${verdict_names[i]}\" classname=\"$3\"/>"
          else
            echo "<testcase name=\"${verdict_names[i]}\" classname=\"$3\">${verdict_failures[i]}</testcase>"
          fi
        done
        echo "</testsuite>"
      fi
      echo "</testsuites>"; } >"$file"
  fi
  echo "$passed passed, $failed failed"
  [ "$failed" = 0 ]
}

# ---- Processes

# proc_started PID: when process PID started (field 22 of /proc/PID/stat, clock ticks since boot, read
# after the last ')': the name before it may hold spaces and parentheses); fails without a process PID.
# With its number it names one process: a later one given the same number started later.
proc_started() {
  local stat= fields
  [[ ${1:-} =~ ^[1-9][0-9]*$ ]] || return 1
  read -r -d '' stat 2>/dev/null <"/proc/$1/stat"
  read -r -a fields <<<"${stat##*)}"
  [ -n "${fields[19]:-}" ] && echo "${fields[19]}"
}
# recorded_stat "PID START": whether PID is the process that started at START; the fields of its
# /proc/PID/stat after its name go to the caller's $fields.
recorded_stat() {
  local pid start stat=
  read -r pid start _ <<<"$1"
  [[ ${pid:-} =~ ^[1-9][0-9]*$ && ${start:-} =~ ^[0-9]+$ ]] || return 1
  read -r -d '' stat 2>/dev/null <"/proc/$pid/stat"
  read -r -a fields <<<"${stat##*)}"
  [ "${fields[19]:-}" = "$start" ]
}
# end_recorded "PID START" [SIGNAL]: SIGNAL (KILL) to process PID, or to the process group it leads,
# only while PID is the process that started at START; true when it was sent. The only way a test ends
# a process that is not its own unwaited child.
end_recorded() {
  local pid fields
  read -r pid _ <<<"$1"
  recorded_stat "$1" || return 1
  if [ "${fields[2]}" = "$pid" ]; then kill "-${2:-KILL}" -- "-$pid"; else kill "-${2:-KILL}" "$pid"; fi 2>/dev/null
}

# A test's run folder holds test.started: "WHAT PID START" a line for what the test started that it must
# end ("test": the test itself, written first, before anything is started; "job": run.sh's job; "xvfb":
# a display of its own; anything else: a helper). Every process the test starts, and all they start,
# carry MORVANE_TEST_RUN=<the run folder> in their environment, so that a process started before its
# line was written (the test killed in that moment) is found as well, by end_leftovers.
#
# records_open DIR: DIR's test.started begun (its "test" line), kept open on $records_fd (lines are
# written there even once a file system is mounted on DIR), and MORVANE_TEST_RUN set for all the test
# starts from here on. Called once DIR is made and what an earlier run left is ended.
records_open() {
  exec {records_fd}>>"$1/test.started"
  echo "test $$ $(proc_started $$)" >&"$records_fd"
  export MORVANE_TEST_RUN=$1
}
# record_started WHAT PID: PID's line added to the records; "PID START" in $recorded
record_started() {
  recorded="$2 $(proc_started "$2")"
  echo "$1 $recorded" >&"$records_fd"
}
# proc_alive "PID START": whether that process runs (and has not ended: a zombie is gone)
proc_alive() {
  local fields
  recorded_stat "$1" && [ "${fields[0]}" != Z ] && [ "${fields[0]}" != X ]
}
# run_processes DIR FLOOR: "PID START" of each process whose environment names DIR as its test's run
# folder, started at FLOOR or later (this shell excepted). Only a test's own processes carry that name,
# and only those of the test of that folder: a process of any other program or test is never among them.
run_processes() {
  local file pid start
  for file in $(grep -lsxzF -e "MORVANE_TEST_RUN=$1" /proc/[0-9]*/environ); do
    pid=${file#/proc/}; pid=${pid%/environ}
    [ "$pid" = $$ ] || [ "$pid" = "$BASHPID" ] && continue
    start=$(proc_started "$pid") && [ "$start" -ge "$2" ] && echo "$pid $start"
  done
}
# end_all LIST [DIR FLOOR]: ends each "PID START" of LIST (lines, the first two words of each) and, with DIR, the processes of DIR's
# run (run_processes DIR FLOOR, asked again each round: what they start meanwhile is ended as well):
# KILL, but a display server (Xvfb) and a Wine server (wineserver; Debian's runs as wineserver64, for
# the 32-bit programs too) get TERM first (they remove their sockets and locks) and KILL once they have
# had 3 s. Returns once none of them is left (10 s at most); prints how many it ended.
end_all() {
  local list=$1 round pid start comm sig n=0 now left
  local -A first=()
  for round in $(seq "$(ticks 10)"); do
    [ -n "${2:-}" ] && list+=$'\n'$(run_processes "$2" "$3")
    now=${EPOCHREALTIME/./}
    left=
    while read -r pid start _; do
      proc_alive "$pid $start" || continue
      [ -n "${first["$pid $start"]:-}" ] || { first["$pid $start"]=$now; n=$((n + 1)); }
      sig=KILL
      read -r comm 2>/dev/null <"/proc/$pid/comm"
      case ${comm:-} in Xvfb | wineserver | wineserver64) ((now - first["$pid $start"] < 3000000)) && sig=TERM ;; esac
      end_recorded "$pid $start" "$sig" && left+="$pid $start"$'\n'
    done <<<"$list"
    [ -z "$left" ] && break
    list=$left
    nap 0.1
  done
  echo "$n"
}
# end_display_files :N: the socket (and lock) in /tmp of display N, once its server has ended outright
# (KILL leaves them): the socket only when no process holds it, the lock only when it names no process.
end_display_files() {
  local n=${1#:} holder
  [[ $n =~ ^[0-9]+$ ]] || return 0
  [ ! -S "/tmp/.X11-unix/X$n" ] || grep -qE " /tmp/\.X11-unix/X$n\$" /proc/net/unix || rm -f "/tmp/.X11-unix/X$n"
  read -r holder 2>/dev/null <"/tmp/.X$n-lock" && [[ $holder =~ ^[0-9]+$ ]] && [ ! -e "/proc/$holder" ] &&
    rm -f "/tmp/.X$n-lock"
  return 0
}
# wine_server_files PREFIX: the folder in /tmp where the Wine server of PREFIX keeps its socket and lock
# (this Wine names its parent in PREFIX/wineserver; the folder, server-DEVICE-INODE of PREFIX, stays when
# the server has ended); fails when PREFIX names none.
wine_server_files() {
  local name dev ino
  name=$(cat "$1/wineserver" 2>/dev/null)
  [[ $name =~ ^wine-[A-Za-z0-9]+$ ]] || return 1
  read -r dev ino 2>/dev/null < <(stat -c '%D %i' "$1") || return 1
  echo "/tmp/$name/server-$dev-$(printf %x "$ino")"
}
# wine_server_of PREFIX: "PID START" of the Wine server of PREFIX that runs now (the holder of its lock,
# as /proc/locks names it); fails when none runs.
wine_server_of() {
  local dir lock pid start
  dir=$(wine_server_files "$1") && lock=$(stat -c %i "$dir/lock" 2>/dev/null) || return 1
  # (a line: "N: POSIX ADVISORY WRITE PID MAJOR:MINOR:INODE START END", a waiter's with "->" after "N:")
  pid=$(awk -v lock="$lock" '{ for (i = 2; i <= NF; i++) if ($i ~ /^[0-9a-f]+:[0-9a-f]+:[0-9]+$/) {
    split($i, id, ":"); if (id[3] == lock && $2 != "->") { print $(i - 1); exit } } }' /proc/locks)
  start=$(proc_started "$pid") && echo "$pid $start"
}
# end_wine_server_files PREFIX: the folder in /tmp of the Wine server of PREFIX (wine_server_files),
# once no process holds its lock; its parent too when that is left empty.
end_wine_server_files() {
  local dir
  dir=$(wine_server_files "$1") && [ -d "$dir" ] || return 0
  wine_server_of "$1" >/dev/null && return 0
  rm -rf "$dir"
  rmdir "${dir%/*}" 2>/dev/null
  return 0
}
# end_wine_server PREFIX: the Wine server of PREFIX ended (with every program it runs) and its folder in
# /tmp removed; true when one was running
end_wine_server() {
  local ran=1
  if [ -d "$1" ] && WINEPREFIX=$1 wineserver -k </dev/null >/dev/null 2>&1; then
    WINEPREFIX=$1 wineserver -w </dev/null >/dev/null 2>&1
    ran=0
  fi
  end_wine_server_files "$1"
  return $ran
}
# end_leftovers DIR: ends what a test's run in DIR left running: run.sh's job, the test's own displays
# and helpers (DIR/test.started), the run's supervisor, virtual display and Morvane (DIR/run.state, as the
# supervisor writes it), the Wine server of DIR/wineprefix, and every other process of the run (its
# sound sink, what the supervisor or the test started before it was recorded); then the files in /tmp of
# the displays they name and of its Wine server. Prints what it ended.
end_leftovers() {
  local dir=$1 what=() floor= kind pid start n d lines= displays=
  while read -r kind pid start _; do
    case $kind in
      test) floor=$start ;;
      display) displays+=" $pid" ;;
      job) end_recorded "$pid $start" && what+=("its run.sh") ;;
      *) lines+="$pid $start"$'\n' ;;
    esac
  done < <(cat "$dir/test.started" 2>/dev/null)
  while read -r kind pid start _; do
    case $kind in
      display) displays+=" $pid" ;;
      supervisor) end_recorded "$pid $start" && what+=("its supervisor") ;;
      xvfb | morvane) lines+="$pid $start"$'\n' ;;
    esac
  done < <(cat "$dir/run.state" 2>/dev/null)
  end_wine_server "$dir/wineprefix" && what+=("its Wine server")
  # (Without a "test" line the test had started nothing yet.)
  n=$(end_all "$lines" ${floor:+"$dir" "$floor"})
  [ "$n" = 0 ] || what+=("$n more of its processes")
  for d in $displays; do end_display_files "$d"; done   # (":N" each)
  end_wine_server_files "$dir/wineprefix"   # (one that ended only now)
  [ ${#what[@]} = 0 ] || (IFS=,; echo "${dir##*/}: ended what it left: ${what[*]}" | sed 's/,/, /g')
}

# ---- The Wine folder of a run

# run_folder_open DIR: what an earlier run in DIR left (killed, its Wine server, display and helpers)
# ended, DIR made anew (with DIR/audio) and its records begun (records_open); at the test's exit what
# this run left is ended and DIR removed.
run_folder_open() {
  run_folder=$1
  end_leftovers "$run_folder"
  rm -rf "$run_folder"
  mkdir -p "$run_folder/audio"
  records_open "$run_folder"
  trap 'end_leftovers "$run_folder"; rm -rf "$run_folder"' EXIT
}
# work_folder_open RESULTS: $work, the test's work folder (test-work/NAME in the build folder, beside
# the folder of its results file RESULTS, NAME that file's; without RESULTS the source tree's build/ and
# the script's name), opened as a run folder (run_folder_open). Nothing of the test is left in /tmp, and
# what a run killed at its limit left there is cleared by the next run.
work_folder_open() {
  local name
  name=$(basename -- "${1:-$0}"); name=${name%.*}
  if [ -n "${1:-}" ]; then work=$(realpath -m -- "$(dirname -- "$1")/../test-work/$name")
  else work=$(realpath -m -- "${BASH_SOURCE[0]%/*}/../../build/test-work/$name"); fi
  run_folder_open "$work"
}
# own_display_and_wine_folder: a display of the test's own (recorded: records_open first), and the
# Wine folder $WINEPREFIX: BUILD_DIR's own copied when it is set up (take_wine_folder), else a new one;
# either way with Wine's crash debugger off (a copy of a folder an earlier version made has it on).
own_display_and_wine_folder() {
  unset DISPLAY
  XVFB_SESSION=own XVFB_RECORD=/dev/fd/$records_fd source "$SRC_DIR/scripts/start-xvfb.sh"
  if [ -f "$BUILD_DIR/wineprefix/.morvane-ready" ]; then
    take_wine_folder "$BUILD_DIR/wineprefix" "$WINEPREFIX"
    source "$SRC_DIR/scripts/prefix-no-debugger.sh"
    prefix_no_debugger
  else
    source "$SRC_DIR/scripts/prefix-create.sh"
  fi
}

# take_wine_folder FROM TO: a copy of the Wine folder FROM. Wine's own libraries and fonts (nine tenths
# of it, never written) are linked, not copied; every other file is the copy's own.
take_wine_folder() {
  cp -al "$1" "$2" || return 1
  find "$2" -type f ! -path '*/system32/*' ! -path '*/syswow64/*' ! -path '*/winsxs/*' ! -path '*/Fonts/*' \
    -exec sh -c 'for f; do cp -p "$f" "$f.own" && mv -f "$f.own" "$f"; done' sh {} +
}
