# Sourced after wine-env.sh: creates the private 64-bit prefix once, starts one persistent Wine server
# and the desktop with their output detached (services keep inherited pipes open otherwise), and keeps
# the desktop alive for the whole run (its ready file: $KEEPALIVE_READY, by default in the build folder).
# The keeper brings the desktop up as Morvane does, which takes up to a minute times the machine's time
# factor on a busy machine: it is waited for that long, or until it has ended without (its words in
# the ready file's name with .log added, and said).
source "${SRC_DIR:-.}/scripts/prefix-create.sh"
source "${SRC_DIR:-.}/scripts/time-factor.sh"
wine cmd /c exit </dev/null >/dev/null 2>&1
if [ -f "$BUILD_DIR/tests/keepalive.exe" ]; then
  _ready=${KEEPALIVE_READY:-$BUILD_DIR/keepalive.ready}
  rm -f "$_ready"
  wine "$BUILD_DIR/tests/keepalive.exe" "Z:$_ready" </dev/null >/dev/null 2>"$_ready.log" &
  _keeper=$!
  _ticks=$((700 * $(morvane_time_factor 2>/dev/null || echo 1)))
  for ((_i = 0; _i < _ticks; _i++)); do
    [ -f "$_ready" ] && break
    kill -0 "$_keeper" 2>/dev/null || { echo "the desktop keeper of $WINEPREFIX ended: $(cat "$_ready.log")"; break; }
    sleep 0.1
  done
fi
