# run.sh's own tests' run library (runStop_test.sh sources it, then its case files): the run folders and
# what a killed case leaves in them (clear_run_dir, finish), run.sh launched in a job of its own and
# watched (launch_run, watch_run), its signals, input and end (signal_run, type_line, end_run,
# end_case), the stand-ins of the start's commands (fake_tools, stand_in, with_tools), Morvane's window
# driven (run_wine, input, in_window), and the case's checks and verdict (check, case_verdict).
# ---- The run folders, and what a killed case leaves in them

# unmount DIR: the small file system a case mounted on DIR, if any
unmount() { ! mountpoint -q "$1" || umount -l "$1"; }
# clear_run_dir DIR: what a run in DIR left ends (end_leftovers, after the file systems a case mounted
# there, which would hide its records; the Wine server of a Wine folder on one ends first), and DIR is
# removed.
clear_run_dir() {
  ! mountpoint -q "$1" || end_wine_server "$1/wineprefix"
  unmount "$1/read-only"
  unmount "$1"
  end_leftovers "$1"
  rm -rf "$1"
}
# Whatever happened, nothing this test started outlives it: the run's persistent Wine server included.
finish() {
  [ -n "${run_pid:-}" ] && end_case
  [ -n "${held_sink:-}" ] && end_recorded "$held_sink" CONT
  end_wine_server "$run_dir/wineprefix"
  [ -n "${held_morvane:-}" ] && end_recorded "$held_morvane" CONT
  [ -n "${held_step:-}" ] && end_recorded "$held_step" CONT
  # A case that failed keeps its run's logs whole (its message holds their last lines only), for the
  # next look at a failure seen once.
  if [ "$failed" != 0 ] && compgen -G "$run_dir/*.log" >/dev/null; then
    mkdir -p "$kept" && cp -p "$run_dir"/*.log "$kept/"
  fi
  unmount "$run_dir/read-only"
  unmount "$run_dir"
  end_leftovers "$run_dir"
  [ "$entry" = Folder ] && [ -n "$folder_ready" ] || rm -rf "$run_dir"
}
# own_display: a display of the test's own (recorded as it starts), its name in $seen; DISPLAY stays unset
own_display() {
  unset DISPLAY
  XVFB_RECORD=/dev/fd/$records_fd source scripts/start-xvfb.sh
  seen=$DISPLAY
  unset DISPLAY
}
# take_folder: the run's Wine folder, a copy of the one "Folder" set up.
take_folder() { [ -f "$template/.folder-ready" ] && take_wine_folder "$template/wineprefix" "$run_dir/wineprefix"; }
tail_of() { tail -4 "$1" | tr '"<>&\n' "'...|"; }   # a log's end, fit for a failure message

# launch_run LOG [DISPLAY]: starts run.sh in a job of its own (so it gets INT as a terminal's Ctrl+C
# would give it), without a display or on DISPLAY, its input a pipe the test types into (fd 7).
# run_options (--no-build) and run_env (none) are passed to it.
run_options=(--no-build)
run_env=()
launcher=()   # (what starts it: a core of its own, for one case)
run_sh=(./run.sh)
audio_option=(--audio-file)
launch_run() {
  exec 7>&-
  rm -rf "$run_dir/audio" "$run_dir/input"
  mkfifo "$run_dir/input"
  # Opened here, read and write (which does not wait for a reader), before run.sh's job starts: that
  # job's own opening of it then does not wait either. A job left waiting there, its test killed, would
  # be a process whose environment (as /proc shows it before its program starts) lacks the test's
  # MORVANE_TEST_RUN: nothing would ever end it.
  exec 7<>"$run_dir/input"
  rm -f "$run_dir/channel.log"
  local display=(-u DISPLAY)
  [ -n "${2:-}" ] && display=(DISPLAY="$2")
  set -m
  # run.sh takes the run's decision on 32-bit programs (test.sh's, or this test's own check), as the
  # test took it to find its build folder: one decision per run; INT and PIPE reach it as a terminal's
  # job, whatever started the test (a job a script starts in the background ignores INT; this test
  # ignores PIPE).
  "${launcher[@]}" /usr/bin/python3 -c 'import os, signal as s, sys; [s.signal(n, s.SIG_DFL) for n in (s.SIGINT, s.SIGPIPE)]; os.execvp("env", ["env"] + sys.argv[1:])' \
    "${display[@]}" MORVANE_RUN_DIR="$run_dir" MORVANE_TEST_CHANNEL_LOG="$run_dir/channel.log" "${run_env[@]}" \
    "${run_sh[@]}" "${run_options[@]}" "${audio_option[@]}" <"$run_dir/input" 7>&- >"$1" 2>&1 &
  run_pid=$!
  record_started job "$run_pid"; run_job=$recorded
  set +m
  watch_run
}
# While run.sh runs, the processes of its run (its supervisor, its virtual display) are noted in
# $run_dir/seen, so that a case can tell afterwards that none of them is left, and Morvane's, as the
# supervisor records it in run.state once it has launched it, in $run_dir/morvane.seen ("PID START",
# the first: a Morvane that lived a second is noted as well).
# (It looks 50 times a second, so it starts no process: each would cost this machine a few ms.)
watch_run() {
  : >"$run_dir/seen"
  rm -f "$run_dir/morvane.seen"
  local test_record
  test_record="$$ $(proc_started $$)"
  # (None of the test's output or input: a watcher left behind by a killed test would hold ctest's pipe,
  # and ctest would wait for the entry's limit. It ends with the test: what the run left is then the
  # entry's next run's, or the sweep's, to end; ending it from here would race that next run.)
  (
    while kill -0 "$run_pid" 2>/dev/null && proc_alive "$test_record"; do
      while read -r kind pid start _; do
        case $kind in
          supervisor | xvfb) echo "$pid" ;;
          morvane) [ -s "$run_dir/morvane.seen" ] || echo "$pid $start" >"$run_dir/morvane.seen" ;;
        esac
      done 2>/dev/null <"$run_dir/run.state"
      nap 0.02
    done >>"$run_dir/seen"
  ) </dev/null >/dev/null 2>&1 7>&- &
  watcher=$!
}
# nothing_left [PID...]: no process of the run is left (its supervisor, its virtual display, the PIDs
# named) and no Wine server of its folder.
nothing_left() {
  wait "$watcher" 2>/dev/null
  local pid
  for pid in $(sort -u "$run_dir/seen") "$@"; do gone "$pid" || return 1; done
  ! WINEPREFIX=$run_dir/wineprefix wineserver -k </dev/null >/dev/null 2>&1 && waits_for 10 no_wine_of_folder
}
# wine_of_folder: the processes of Wine's programs (by their executables' names, which begin with "wine":
# wineserver64, the 64-bit loader wine64, the 32-bit one wine) whose environment names the run's Wine
# folder, "PID NAME" each: a Wine server that `wineserver -k` no longer reaches, its folder removed, is
# one of them
wine_of_folder() {
  local file pid exe
  for file in $(grep -lsxzF -e "WINEPREFIX=$run_dir/wineprefix" /proc/[0-9]*/environ); do
    pid=${file#/proc/}; pid=${pid%/environ}
    exe=$(readlink "/proc/$pid/exe" 2>/dev/null) || continue
    [[ ${exe##*/} = wine* ]] && [[ $(cat "/proc/$pid/stat" 2>/dev/null) != *") Z "* ]] &&
      echo "$pid $(cat "/proc/$pid/comm" 2>/dev/null)"
  done
}
no_wine_of_folder() { [ -z "$(wine_of_folder)" ]; }
# (grep reads the whole list: under pipefail, one that left at the first match would fail the list's
# later lines, and with them the look)
services_up() { wine_of_folder | grep ' services\.exe$' >/dev/null; }
# start_run LOG [DISPLAY]: launch_run, then waits until Morvane plays into the sound file.
start_run() { launch_run "$@" && plays; }
plays() { waits_while "$run_pid" 60 playing; }   # waits until the run under way plays into the sound file
playing() { compgen -G "$run_dir/audio/out-*.raw" >/dev/null && [ -n "$(find "$run_dir/audio" -name 'out-*.raw' -size +8k)" ]; }
signal_run() {   # signal_run INT|TERM: Ctrl+C reaches the whole job, TERM run.sh alone (as kill sends it)
  if [ "$1" = INT ]; then kill -INT -- "-$run_pid"; else kill "-$1" "$run_pid"; fi 2>/dev/null
}
type_line() { echo "$1" >&7; } 2>/dev/null   # type_line TEXT: typed into run.sh's input
end_run() {   # end_run [SECONDS]: the status of run.sh, or 124 when it did not end within 60 s or SECONDS (scaled)
  if waits_for "${1:-60}" has_ended "$run_pid"; then ended_at=$EPOCHREALTIME; exec 7>&-; wait "$run_pid"; return; fi
  kill -KILL -- "-$run_pid" 2>/dev/null; exec 7>&-; return 124
}
stop_run() { signal_run "$1"; end_run; }   # stop_run SIGNAL
# end_case: after a case, nothing of its run is left (run.sh, its Morvane, its virtual display), also
# when run.sh did not end.
end_case() {
  local sup xvfb
  sup=$(state_entry supervisor); xvfb=$(state_entry xvfb)
  kill -0 "${run_pid:-}" 2>/dev/null || [ -n "$sup" ] || return 0
  end_recorded "${run_job:-}"
  [ -n "$sup" ] && end_recorded "$sup"
  [ -n "$xvfb" ] && end_recorded "$xvfb" TERM
  WINEPREFIX=$run_dir/wineprefix wineserver -k </dev/null >/dev/null 2>&1
  rm -f "$run_dir/run.state"
  return 0
}
# state_of supervisor|xvfb|morvane: the number of a process of the run under way (run.sh's supervisor
# keeps them in run.state, each with its start time).
state_of() { local entry; entry=$(state_entry "$1") && echo "${entry%% *}"; }
state_entry() {   # its "PID START"
  local kind rest
  while read -r kind rest; do [ "$kind" = "$1" ] && { echo "$rest"; return 0; }; done 2>/dev/null <"$run_dir/run.state"
  return 1
}
# said LOG PATTERN [COUNT]: waits (60 s at most, while run.sh runs) until COUNT (1) lines match.
said() { waits_while "$run_pid" 60 lines_match "$1" "$2" "${3:-1}"; }
lines_match() { [ "$(grep -cE -- "$2" "$1")" -ge "$3" ]; }   # lines_match LOG PATTERN COUNT
display_of() { sed -nE 's/.*virtual display \((:[0-9]+)\).*/\1/p' "$1" | head -1; }
# A value Morvane can never save stands in its settings while it runs; its close writes the real ones.
plant() {
  WINEPREFIX=$run_dir/wineprefix WINEDEBUG=-all wine reg add 'HKCU\Software\Veltrano\Morvane' /v "$1" \
    /t REG_DWORD /d 77 /f </dev/null >/dev/null 2>&1
}
settings_saved() {
  grep -qE '^"enablePgm"=dword:0000000[01]' "$run_dir/wineprefix/user.reg" 2>/dev/null &&
    grep -qE '^"oneWindow"=dword:0000000[01]' "$run_dir/wineprefix/user.reg"
}

closed_line='^Morvane has closed; its settings are saved\.$'
# The settings are said to be saved once, as the last line, after they are.
settings_said() { [ "$(grep -c 'settings are saved' "$1")" = 1 ] && tail -1 "$1" | grep -qE "$closed_line"; }

# ---- Ctrl+C or TERM before Morvane runs

# Stand-ins on PATH for the commands of the start, each as MORVANE_TEST_MODE says (every package
# counts as installed): the build runs until it is ended, or holds on after TERM until it is killed
# (slow); the configure fails (configure-fails); Wine's set-up fails (setup-fails) or ends slowly
# (setup-slow); Wine's registry commands fail (reg-fails) or end slowly (reg-slow). Each notes its
# process id in $run_dir/NAME.pid; other Wine commands go to the real Wine. A stand-in that runs or
# holds on does so until it is killed, or until the test that started it has gone (stand_in_hold):
# never for a time of its own, which a busy machine would outlast.
stand_in_hold='while kill -0 "$MORVANE_TEST_PID" 2>/dev/null; do sleep 0.2; done'
fake_tools() {
  mkdir -p "$run_dir/bin"
  cat >"$run_dir/bin/cmake" <<END
#!/bin/sh
case " \$* " in
  *" --build "*) echo \$\$ >"\$MORVANE_TEST_DIR/build.pid"; echo build >>"\$MORVANE_TEST_DIR/cmake.calls"
    [ "\$MORVANE_TEST_MODE" != slow ] || trap '$stand_in_hold; exit 143' TERM
    $stand_in_hold; exit ;;
esac
echo configure >>"\$MORVANE_TEST_DIR/cmake.calls"
[ "\$MORVANE_TEST_MODE" != configure-fails ]
END
  stand_in wineboot setup 3
  stand_in wine reg 5 reg
  printf '#!/bin/sh\nfor p; do case $p in -*) ;; *) echo "install ok installed $p all" ;; esac; done\n' >"$run_dir/bin/dpkg-query"
  chmod +x "$run_dir/bin/"*
}
# the processes of Morvane running in the run's Wine folder
# hold PID: PID stopped; "PID START" of it, which end_recorded lets go (CONT) while it is that process
hold() { kill -STOP "$1" && echo "$1 $(proc_started "$1")"; }
morvanes() {
  local pid
  for pid in $(pgrep -f 'Morvane\.exe'); do
    tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -qxF "WINEPREFIX=$run_dir/wineprefix" && echo "$pid"
  done
}
# stand_in COMMAND KIND STATUS [FIRST]: COMMAND (with FIRST as its first argument, when named) notes
# its process id in KIND.pid and, as the mode says, fails with STATUS (KIND-fails) or runs, and holds
# on after TERM, until it is killed (KIND-slow); otherwise the real COMMAND runs.
stand_in() {
  cat >"$run_dir/bin/$1" <<END
#!/bin/sh
if [ -z "${4:-}" ] || [ "\$1" = "${4:-}" ]; then
  echo \$\$ >"\$MORVANE_TEST_DIR/$2.pid"
  case \$MORVANE_TEST_MODE in
    $2-fails) exit $3 ;;
    $2-slow) trap '$stand_in_hold; exit 143' TERM; $stand_in_hold; exit ;;
  esac
fi
PATH=\${PATH#*:} exec $1 "\$@"
END
}
# ---- The channel between the supervisor and Morvane (scripts/runsup/channel.py)

# channel_says EVENT [COUNT]: the supervisor's log of its channel (MORVANE_TEST_CHANNEL_LOG) holds COUNT (1)
# lines of EVENT ("sent signal I", "report leaving", "report closed"), so far
channel_says() {
  local verb=${1%% *} rest=${1#* } n=0 line
  while IFS= read -r line; do
    [[ $line == "$verb "[0-9]*" $rest"* ]] && n=$((n + 1))
  done 2>/dev/null <"$run_dir/channel.log"
  ((n >= ${2:-1}))
}
# channel_waits: what Morvane wrote on its channel waits unread at the supervisor's end (a held supervisor:
# its report is there before anything after it), read from the system's table of connections (no process)
channel_waits() {
  local port line fields hex
  read -r _ port _ 2>/dev/null <"$run_dir/channel" || return 1
  printf -v hex '%04X' "$port"
  while read -r -a fields; do
    [[ ${fields[2]} == *":$hex" && ${fields[3]} == 01 ]] || continue
    ((16#${fields[4]#*:} > 0)) && return 0
  done 2>/dev/null </proc/net/tcp
  return 1
}
# with_tools MODE [build]: the next run takes the stand-ins in MODE (with the build, or --no-build).
# A run that builds starts from a source tree of the case's own (own_tree).
with_tools() {
  run_env=(PATH="$run_dir/bin:$PATH" MORVANE_TEST_DIR="$run_dir" MORVANE_TEST_MODE="$1" MORVANE_TEST_PID=$$)
  if [ "${2:-}" = build ]; then run_options=(); own_tree; else run_options=(--no-build); fi
  rm -f "$run_dir"/{build,setup,reg}.pid
}
# own_tree: run.sh and scripts/ copied into a source tree of the case's own, where the runs start:
# its build folder, and the lock a build takes on it, are the case's own, so that no case waits for
# the build of another.
own_tree() {
  mkdir -p "$run_dir/tree"
  cp -p run.sh "$run_dir/tree/" && cp -pR scripts "$run_dir/tree/" && run_sh=("$run_dir/tree/run.sh")
}
# a Wine folder that counts as set up (no real Wine needed until Morvane starts); run.sh marks a folder
# so once its set-up is done
ready_mark=.morvane-ready
ready_prefix() { mkdir -p "$run_dir/wineprefix/dosdevices"; touch "$run_dir/wineprefix/$ready_mark"; }
prefix_ready() { [ -e "$run_dir/wineprefix/$ready_mark" ]; }
appears() { waits_while "$run_pid" 60 test -e "$1"; }   # appears FILE: waits (60 s at most, while run.sh runs) until it exists
stopped_line() { echo "^The start is stopped \(${1//+/\\+} $2\): Morvane was not started\.$"; }
failed_line() { echo "^The start failed: $1; Morvane was not started\.$"; }
no_sound() { ! compgen -G "$run_dir/audio/out-*.raw" >/dev/null; }
gone() { gone_within 10 "$1"; }
gone_within() { waits_for "$1" has_ended "$2"; }   # gone_within SECONDS PID
either_gone_within() { waits_for "$1" either_ended "$2" "$3"; }   # either_gone_within SECONDS PID PID
either_ended() { has_ended "$1" || has_ended "$2"; }
last_line_is() { tail -1 "$log" | grep -qE -- "$1"; }
no_half_made_prefix() { [ ! -e "$run_dir/wineprefix" ] || prefix_ready; }
# the start stopped (or failed): run.sh ended with STATUS, its last line LINE, no sound played, nothing
# of the run left (PIDs: the stand-ins it ran)
stopped_with() {   # stopped_with STATUS LINE [PID...]: run.sh ends with STATUS, then stopped_said
  check "no end with status $1" ends_with_status "$1"
  stopped_said "${@:2}"
}
stopped_said() {   # stopped_said LINE [PID...]: its last line LINE, no sound, nothing of the run left
  check "not said last that the start is stopped" last_line_is "$1"
  check "Morvane played" no_sound
  check "a process of the run is left" nothing_left "${@:2}"
}
# waits (10 s at most) until run.sh has run its first lines: it runs (its launcher has become the shell
# that runs it) and catches TERM (its traps are set). No process is started meanwhile, so that the
# moment is taken at once.
traps_set() {
  local line cmd until=$(( ${EPOCHREALTIME/./} + 10000000 * scale ))
  while (( ${EPOCHREALTIME/./} < until )); do
    cmd=
    { read -r -d '' _; read -r -d '' cmd; } <"/proc/$run_pid/cmdline" 2>/dev/null
    if [ "$cmd" = ./run.sh ]; then
      while read -r line; do
        [[ $line = SigCgt:* ]] && line=${line#SigCgt:} && (( 0x${line//[[:space:]]/} & 0x4000 )) && return 0
      done <"/proc/$run_pid/status" 2>/dev/null
    fi
    kill -0 "$run_pid" 2>/dev/null || return 1
  done
  return 1
}
signal_name() { if [ "$1" = INT ]; then echo Ctrl+C; else echo TERM; fi; }
status_of() { if [ "$1" = INT ]; then echo 130; else echo 143; fi; }
# burst SIGNALS GAP: each signal (INT or TERM), GAP seconds apart
burst() { local sig first=1; for sig in $1; do ((first)) || sleep "$2"; first=0; signal_run "$sig"; done; }

# ---- Ctrl+C or TERM while Morvane starts (its window made, the start-up splash up, or not yet)

# launched: waits (60 s at most, while run.sh runs) until run.sh's supervisor has started Morvane's wine
# process
launched() { waits_while "$run_pid" 60 morvane_launched; }
morvane_launched() {
  local sup
  sup=$(state_of supervisor) && [ -n "$(pgrep -P "$sup" -f 'Morvane\.exe' | head -1)" ]
}

# ---- Morvane asks before it closes

# run_wine PROGRAM ARGS...: a Windows program in the run's Wine folder, on the run's display; with
# run_wine_errors set, its errors and Wine's go to that file.
run_wine() {
  local debug=-all
  [ -z "${run_wine_errors:-}" ] || debug=err+all
  DISPLAY=$display WINEPREFIX=$run_dir/wineprefix WINEDEBUG=$debug WINEDLLOVERRIDES="mscoree,mshtml=" wine "$@" \
    </dev/null 2>"${run_wine_errors:-/dev/null}"
}
input() { run_wine "$build_dir/tests/morvane_runinput.exe" "$@" >/dev/null; }
# The sound edited as the user does: the Effect page (Window > Effect), a click on its on switch (21..67
# x 46..59 on the page, the page 72 pixels below the top of the window). A switch flipped always differs
# from the preset, whatever an earlier case stored into it (a tab clicked would not, once stored).
edit_sound() { input command 20009 && input click 44 124; }
open_bank() { input command 20016; }   # File > the first recent file: the test's bank
in_window() { input answer "$1"; }   # in_window y|n|c|o: a click on that button of what Morvane shows
bank_sum() { md5sum <"$bank"; }
not_said() { ! grep -qE -- "$2" "$1"; }
said_once() { [ "$(grep -cE -- "$2" "$1")" = 1 ]; }
store_question='^Morvane asks: "The sound .* has edits that are not stored in its preset [0-9]+\. Store them into preset [0-9]+\? No discards them\."'
save_question='^Morvane asks: "Save changes to test(\.glo)?\?"'
typed_here=' Its window is on the virtual display :[0-9]+, which nobody sees: type y \(Yes\), n \(No\) or c \(Cancel\) and Enter to answer here, or press Ctrl\+C again to close Morvane without saving\.$'
typed_here_no_ctrl_c_yet=${typed_here/Ctrl\\+C again/Ctrl\\+C}   # (a close no Ctrl+C started)
in_its_window=' Answer it in Morvane.s window \(Yes, No or Cancel\); Ctrl\+C again closes Morvane without saving\.$'

# question_run NAME LOG [DISPLAY] [bank]: writes the test's bank and starts run.sh, which opens it,
# when asked to, and edits the sound; false (the case failed) when any of it did not happen.
question_run() {
  if [ "${4:-}" = bank ] && ! write_bank; then
    verdict "$1" 0 "no bank file $bank ($bank_written)"
    return 1
  fi
  if ! start_run "$2" "${3:-}"; then
    verdict "$1" 0 "no sound in $run_dir/audio: $(tail_of "$2")"
    return 1
  fi
  display=${3:-$(display_of "$2")}
  if { [ "${4:-}" = bank ] && ! open_bank; } || ! edit_sound; then
    verdict "$1" 0 "the bank could not be opened or the sound edited"
    return 1
  fi
  plant enablePgm; plant oneWindow
}

# check WHAT COMMAND...: runs the command; when it fails, WHAT joins the case's list of faults ($why).
# Once the case has a fault, its verdict is known: a later check judges at once, its waits tried once
# (the factor 0 for them), and the run is ended within seconds, not after every later bound.
check() {
  if [ -n "$why" ]; then local scale=0; fi
  "${@:2}" || why+="${why:+; }$1"
}
bank_is() { [ "$(bank_sum)" "$1" "$2" ]; }
# close_limit_wait: how long to wait for run.sh's close to reach its limit, taken just after Ctrl+C, in
# seconds before the test's factor: run.sh waits 40 s times the time factor as its close starts, and
# the machine may be busier than at the test's start; so 100 s times the greater of that factor and the
# test's own.
close_limit_wait() { bound_now 100; }
# bound_now SECONDS: SECONDS times the greater of the machine's factor now and the test's own, in
# seconds before the test's factor (for a wait that begins well after the test's start, when the
# machine may have grown busier)
bound_now() {
  local now
  now=$(morvane_time_factor) || now=$scale
  ((now > scale)) || now=$scale
  echo $((($1 * now + scale - 1) / scale))
}
ends_with_status() { end_run "${@:2}"; status=$?; [ "$status" = "$1" ]; }   # STATUS [SECONDS]
case_verdict() { [ -z "$why" ]; verdict "$1" $((! $?)) "$why (status ${status:-none}): $(tail_of "$2")"; }
