# What the tests that start a Windows build's programs under Wine share (crashEnds_test.sh,
# sessionEnd_test.sh, slowStart_test.sh), sourced by each first, each run as `TEST RESULTS BUILD ...`:
# the source folder current ($SRC_DIR), $results and $BUILD_DIR (absolute) from the arguments, and
# testLib.sh's helpers; for a test with a Wine folder of its own, own_wine_run and the user's settings
# it plants (planted_settings, plant).
#
# The test runs in a session of its own, as scripts/wine-run.sh.in runs each test program: where the
# kernel shares the processor out by session (autogroup), it would otherwise share ctest's part with
# every other test of the run.
read -r _ _ _ _ _ _own_session _ </proc/$$/stat
[ "$_own_session" = $$ ] || exec setsid -w bash "$0" "$@"
set -uo pipefail
cd "${BASH_SOURCE[0]%/*}/../.." || exit 1
SRC_DIR=$PWD
results=$1
BUILD_DIR=$(cd "$2" && pwd)
source tests/scripts/testLib.sh

# own_wine_run WORK OVERRIDES: the test's run folder WORK ($work; what a killed run left there ended
# first, nothing of this one outlives it), with a display and a Wine folder of its own (WORK/wineprefix,
# Wine's loader as the run decides for 32-bit programs, Wine's messages off, WINEDLLOVERRIDES set to
# OVERRIDES) and Morvane's sound in files of WORK/audio.
own_wine_run() {
  work=$1
  source scripts/machine-32bit.sh
  morvane_32bit_decide
  export WINEPREFIX=$work/wineprefix WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES=$2
  export ALSA_CONFIG_PATH=$SRC_DIR/scripts/asound.conf
  export MORVANE_AUDIO_OUT="$work/audio/out-%r-%c-%f.raw" MORVANE_AUDIO_IN=$work/audio/in.raw
  run_folder_open "$work"
  : >"$MORVANE_AUDIO_IN"
  own_display_and_wine_folder
}
# planted_settings KEY LINE...: the user's settings a run starts with, into $work/planted.reg: KEY
# (HKCU\...) emptied, then each LINE ("name"=dword:...) in it; plant: written into the Wine folder.
planted_settings() {
  local key=${1/HKCU/HKEY_CURRENT_USER}
  shift
  { printf 'REGEDIT4\n\n[-%s]\n\n[%s]\n' "$key" "$key"; printf '%s\n' "$@"; } >"$work/planted.reg"
}
plant() { wine regedit /s "$(winepath -w "$work/planted.reg" 2>/dev/null)" </dev/null >/dev/null 2>&1; }
# again_while WORD TRIES COMMAND...: the one line of a start COMMAND makes ("ok ...", what went wrong, or
# "WORD: ..." when the start could judge nothing: its desktop stand-in saw the desktop process only once
# it had run, "late"; its Wine server ended under it, "lost"), the start made again while its line
# begins with WORD, TRIES times at most; the line names the start that counted.
again_while() {
  local word=$1 tries=$2 try result
  shift 2
  for ((try = 1; try <= tries; try++)); do
    result=$("$@")
    [[ $result == "$word"* ]] || break
    echo "start $try: $result" >&2
  done
  if [[ $result == "$word"* ]]; then echo "each of $tries starts could judge nothing: $result"
  else echo "$result (start $try)"; fi
}
