#!/usr/bin/env bash
# Wine's crash debugger off in a Wine folder (scripts/prefix-no-debugger.sh) in both registry views: a
# folder's system.reg counts as set only with an empty Debugger in the machine key of each view (a
# 32-bit program reads the 32-bit one), and a folder that is not set is set in both, over a stand-in
# `wine` that notes its arguments (natively: it reads and writes no real Wine folder).
#   prefixNoDebugger_test.sh [RESULTS]   Google Test style results go to RESULTS when named
set -uo pipefail
cd "$(dirname "$0")/../.."
source tests/scripts/testLib.sh
work_folder_open "${1:-}"
source scripts/prefix-no-debugger.sh
mkdir -p "$work/bin"
cat >"$work/bin/wine" <<'STANDIN'
#!/bin/sh
echo "$*" >>"$WINEPREFIX/wine.calls"
STANDIN
chmod +x "$work/bin/wine"
PATH=$work/bin:$PATH

native='[Software\\Microsoft\\Windows NT\\CurrentVersion\\AeDebug] 1765500000'
wow='[Software\\Wow6432Node\\Microsoft\\Windows NT\\CurrentVersion\\AeDebug] 1765500000'
off='"Debugger"=""'
on='"Debugger"="winedbg --auto %ld %ld"'
# (case | the 64-bit view's Debugger | the 32-bit view's | whether the folder counts as set | the views
# prefix_no_debugger sets)
while IFS='|' read -r name view64 view32 set wanted; do
  [ -n "$name" ] || continue
  export WINEPREFIX=$work/$name
  mkdir -p "$WINEPREFIX"
  { echo 'WINE REGISTRY Version 2'
    [ -z "$view64" ] || printf '\n%s\n%s\n' "$native" "$view64"
    [ -z "$view32" ] || printf '\n%s\n%s\n' "$wow" "$view32"; } >"$WINEPREFIX/system.reg"
  view64=${view64:-none} view32=${view32:-none}
  why=
  if prefix_debugger_off; then got=yes; else got=no; fi
  [ "$got" = "$set" ] || why="counted as set: $got, not $set"
  prefix_no_debugger
  calls=$(grep -o '/reg:[0-9]*' "$WINEPREFIX/wine.calls" 2>/dev/null | sort | paste -sd' ')
  [ "$calls" = "$wanted" ] || why+="${why:+; }views set: '$calls', not '$wanted'"
  verdict "$name" "$([ -z "$why" ] && echo 1 || echo 0)" "$why"
done <<ROWS
BothViewsOffIsSetAndCostsNoCommand|$off|$off|yes|
OnlyThe64BitViewOffIsNotSet|$off||no|/reg:32 /reg:64
OnlyThe32BitViewOffIsNotSet||$off|no|/reg:32 /reg:64
TheDebuggerOnInOneViewIsNotSet|$off|$on|no|/reg:32 /reg:64
NeitherViewIsNotSet|||no|/reg:32 /reg:64
ROWS

write_results "${1:-}" prefixNoDebugger PrefixNoDebugger
