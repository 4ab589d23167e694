# Sourced: starts Xvfb on a free display unless DISPLAY is set; sets XVFB_PID (empty when none started).
# XVFB_SESSION=own (from a script without job control): the server runs in a session of its own, out of
# reach of the terminal's Ctrl+C; the script ends it itself.
# XVFB_RECORD=FILE (a test, with tests/scripts/testLib.sh): the server's line "xvfb PID START" is added
# to FILE as soon as it is started, before it has said its display, and "display :N" once it has.
# Its display number comes through a pipe (no file is made, so none is left should the script be killed).
# -noreset: an X server resets as its last client leaves, refusing whoever connects meanwhile.
XVFB_PID=
if [ -z "${DISPLAY:-}" ]; then
  exec {_xvfb_fd}< <(exec ${XVFB_SESSION:+setsid} Xvfb -displayfd 8 -screen 0 1280x1024x24 -nolisten tcp -noreset \
    8>&1 </dev/null >/dev/null 2>&1)
  XVFB_PID=$!
  [ -z "${XVFB_RECORD:-}" ] || echo "xvfb $XVFB_PID $(proc_started "$XVFB_PID")" >>"$XVFB_RECORD"
  read -r _disp <&"$_xvfb_fd"
  exec {_xvfb_fd}<&-
  [ -z "${XVFB_RECORD:-}" ] || [ -z "$_disp" ] || echo "display :$_disp" >>"$XVFB_RECORD"
  export DISPLAY=":$_disp"
fi
