#!/usr/bin/env bash
# A source's name in __FILE__ (the programs keep those of their fatal messages) is its path from the
# build folder whatever the compiler cache does: compiled as the build folder $2 compiles one of its
# units, a source that keeps its __FILE__ (sourceName.cpp, beside this script) holds the same relative
# name, the path from the build folder to it, by the compiler alone, through ccache in its usual mode
# and in its depend mode (each with a cache of its own, CCACHE_BASEDIR the source folder, as test.sh and
# run.sh set it).
# Writes Google Test style results to $1 when given; skipped (77) without ccache.
set -uo pipefail
cd "$(dirname "$0")/../.."
source tests/scripts/testLib.sh
root=$PWD
results=${1:-}
build=$(cd "${2:-build/native}" && pwd)
if ! command -v ccache >/dev/null; then
  echo "source_names: no ccache on this machine (scripts/deps.sh installs it): nothing to try"
  exit "$SKIPPED"
fi
work_folder_open "$results"   # (its EXIT trap removes the folder)
source=$root/tests/scripts/sourceName.cpp
want=$(realpath --relative-to="$build" "$source")

# The compile command of one of the build folder's C++ units (the sound core's), its source and object
# swapped for ours:
# DIRECTORY, then the command's words one a line.
python3 - "$build/compile_commands.json" "$source" "$work/named.o" >"$work/command" <<'END' || exit 1
import json, shlex, sys
units = [e for e in json.load(open(sys.argv[1])) if e["file"].endswith(".cpp")]
entry = next((e for e in units if "/source/" in e["file"]), units[0])
words = shlex.split(entry["command"])
words[words.index("-o") + 1] = sys.argv[3]
words[words.index("-c") + 1] = sys.argv[2]
print(entry["directory"])
print("\n".join(words))
END
{ read -r directory; mapfile -t command; } <"$work/command"

while read -r name launcher mode; do
  rm -f "$work/named.o"
  out=$(cd "$directory" && env -u CCACHE_DISABLE -u CCACHE_DEPEND CCACHE_DIR="$work/cache-$name" CCACHE_BASEDIR="$root" \
    CCACHE_NOHASHDIR=1 ${mode:+CCACHE_DEPEND=1} $launcher "${command[@]}" -MD -MT "$work/named.o" -MF "$work/named.d" 2>&1)
  got=$(strings "$work/named.o" 2>/dev/null | sed -n 's/^\[\(.*\)\]$/\1/p')
  [ "$got" = "$want" ]
  verdict "TheNameIsThePathFromTheBuildFolder_$name" $((! $?)) "__FILE__ gave '$got', not '$want' $out"
done <<'ROWS'
ByTheCompilerAlone
ThroughCcache ccache
ThroughCcacheInItsDependMode ccache depend
ROWS

write_results "$results" sourceNames SourceNames
