# run.sh's own tests (runStop_test.sh), the cases of builds: Ctrl+C or TERM during the build, two
# starts that build at once, a start while a killed run's build is being stopped. Sourced by
# runStop_test.sh after its run library (runStopLib.sh).

# During the build: Ctrl+C or TERM ends the build and the start.
build_stop_case() {   # build_stop_case INT|TERM
  local sig=$1 name log=$run_dir/run-build-$1.log why= status= build
  name=$(signal_name "$sig")
  fake_tools
  with_tools build build
  launch_run "$log"
  if appears "$run_dir/build.pid"; then
    build=$(cat "$run_dir/build.pid")
    signal_run "$sig"
    stopped_with "$(status_of "$sig")" "$(stopped_line "$name" 'during the build')" "$build"
  else
    why="the build never started"
  fi
  case_verdict "${sig}DuringTheBuildStopsTheStart" "$log"
}
case_IntDuringTheBuildStopsTheStart() { build_stop_case INT; }
case_TermDuringTheBuildStopsTheStart() { build_stop_case TERM; }

# Two ./run.sh that build, started 0.3 s apart: one runs, the other is refused at once (before the
# 32-bit check, the configure or the build), and the build is made once.
case_TwoBuildingStartsOneIsRefusedAtOnce() {
  local log=$run_dir/run-first-of-two.log second=$run_dir/run-second-of-two.log why= status= other code
  fake_tools
  with_tools build build
  launch_run "$log"
  sleep 0.3
  env -u DISPLAY MORVANE_RUN_DIR="$run_dir" "${run_env[@]}" "${run_sh[@]}" --audio-file </dev/null >"$second" 2>&1 &
  other=$!
  check "neither start refused within 10 s" either_gone_within 10 "$other" "$run_pid"
  if ! kill -0 "$other" 2>/dev/null; then
    wait "$other"; code=$?
    check "the second start not refused (status $code)" eval '[ "$code" = 1 ] && grep -q "already running" "$second"'
  else
    log=$second; run_pid=$other
  fi
  check "the build never started" appears "$run_dir/build.pid"
  check "not one configure and one build" eval '[ "$(sort "$run_dir/cmake.calls" | uniq -c | tr -s " ")" = " 1 build
 1 configure" ]'
  kill -TERM "$run_pid" 2>/dev/null   # (the second, started in the background here, ignores INT)
  check "the running start did not stop" ends_with_status 143
  case_verdict TwoBuildingStartsOneIsRefusedAtOnce "$log"
}

# run.sh killed outright during a build that holds on after TERM (its supervisor then KILLs it once
# the grace is over: 12 s here, scaled, longer than the second start may take to look): a second
# ./run.sh 0.3 s after is refused with what holds the folder, that supervisor stopping the start (no
# Morvane was started, and no terminal holds that run.sh); the supervisor then says how the start ended,
# and nothing of it is left.
case_AStartWhileAKilledRunShsStartStopsIsToldSo() {
  local log=$run_dir/run-killed-in-build.log second=$run_dir/run-after-killed.log why= status= build sup code refusal
  fake_tools
  with_tools slow build
  run_env+=(MORVANE_TEST_STEP_GRACE_S=$((12 * scale)))
  launch_run "$log"
  if appears "$run_dir/build.pid"; then
    build=$(cat "$run_dir/build.pid"); sup=$(state_of supervisor)
    kill -KILL "$run_pid"; wait "$run_pid" 2>/dev/null
    sleep 0.3
    # (bounded: a second start that is not refused would wait for the held build until the entry's limit)
    timeout -k 5 $((10 * scale)) env -u DISPLAY MORVANE_RUN_DIR="$run_dir" "${run_env[@]}" "${run_sh[@]}" --audio-file \
      </dev/null >"$second" 2>&1
    code=$?
    check "the second start not refused within 10 s, scaled (status $code)" eval '[ "$code" = 1 ]'
    refusal="A ./run.sh of this folder was killed before Morvane started, and its supervisor (process $sup) is"
    refusal+=$' still stopping that start.\nTry again in a few seconds.'
    check "the refusal did not say what holds the folder: $(tail_of "$second")" eval '[ "$(cat "$second")" = "$refusal" ]'
    check "the supervisor did not end" gone_within 30 "${sup:-none}"
    check "not said how the start ended" said "$log" "$(stopped_line 'run.sh was killed' 'during the build')"
    check "a process of the run is left" nothing_left "$build"
  else
    why="the build never started"
  fi
  case_verdict AStartWhileAKilledRunShsStartStopsIsToldSo "$log"
}
