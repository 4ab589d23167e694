# Sourced (after wine-env.sh, or with WINEPREFIX set and Wine on PATH): Wine's crash debugger off in
# the Wine folder. Left on, a program that crashes is held by `winedbg --auto` (Wine's AeDebug
# setting) behind a "Program Error" window that a virtual display shows to nobody, until its time
# limit; off, it ends at once with a status (5 for an access violation) after Wine's one line
# ("wine: Unhandled page fault on ... access to ..., starting debugger..."), and no debugger starts.
# The setting is the machine key's Debugger value, empty, in both registry views: a 32-bit program
# reads the 32-bit one.
#
# prefix_no_debugger: sets it when the folder's registry file (system.reg, as the Wine server last
# wrote it) does not hold it in both views: a folder that has it costs no Wine command. A folder an
# earlier version made is set the first time it is looked at.
MORVANE_AEDEBUG_KEY='HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug'

# prefix_debugger_off [PREFIX]: whether PREFIX's (WINEPREFIX's) system.reg holds an empty Debugger in
# both views. (Key lines are "[Software\\Microsoft\\...] TIME", names compared without regard to case.)
prefix_debugger_off() {
  awk '
    /^\[/ { key = tolower($0); sub(/\][^]]*$/, "", key); gsub(/\\/, "", key); next }
    tolower($0) ~ /^"debugger"=/ {
      if (key == "[softwaremicrosoftwindows ntcurrentversionaedebug") native = substr($0, 12)
      if (key == "[softwarewow6432nodemicrosoftwindows ntcurrentversionaedebug") wow = substr($0, 12)
    }
    END { exit !(native == "\"\"" && wow == "\"\"") }' "${1:-$WINEPREFIX}/system.reg" 2>/dev/null
}

prefix_no_debugger() {
  prefix_debugger_off && return 0
  local view
  for view in 64 32; do
    wine reg add "$MORVANE_AEDEBUG_KEY" /v Debugger /d '' /f "/reg:$view" </dev/null >/dev/null 2>&1
  done
}
