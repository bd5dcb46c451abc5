#!/usr/bin/env bash
# The build-time tools (the picture converter, the soundtrack's generator and
# the others a build runs), built for this machine for a cross build that
# cannot run what it compiles itself (the Windows and the web builds).
# Configures the source tree into HOST_DIR without tests or benchmarks,
# builds every tool under tools/ that the configure made a target of, and
# writes IMPORTS, the CMake file through which the cross build imports them. A
# tool whose packages are missing (the art generator without FreeType) has no
# target and is left out: no cross build runs it.
#
#   tools/host_tools.sh HOST_DIR IMPORTS WHO    WHO names the caller in messages
#   QUORVANEL_JOBS=N                            parallel jobs (default: the cores)
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
host=$1
imports=$2
who=$3
jobs=${QUORVANEL_JOBS:-$(nproc 2>/dev/null || echo 2)}

fail() { echo "$who: $*" >&2; exit 1; }

mkdir -p "$host"
cmake -S "$root" -B "$host" -DCMAKE_BUILD_TYPE=Release -DQUORVANEL_TESTS=OFF -DQUORVANEL_BENCH=OFF \
  >"$host/host-configure.log" 2>&1 || { cat "$host/host-configure.log" >&2; fail "the host configure failed"; }
mapfile -t declared < <(sed -n 's/^[[:space:]]*add_executable([[:space:]]*\([A-Za-z0-9_.+-]*\).*/\1/p' \
  "$root"/tools/*/CMakeLists.txt 2>/dev/null | sort -u)
made=$(cmake --build "$host" --target help 2>/dev/null | sed -n 's/^\.\.\. \([^ ]*\).*/\1/p')
tools=()
for tool in "${declared[@]}"; do
  grep -qx -- "$tool" <<<"$made" && tools+=("$tool")
done
{
  echo "# Written by tools/host_tools.sh for $who: the build-time tools, built for this machine."
  if [ ${#tools[@]} -gt 0 ]; then
    cmake --build "$host" -j "$jobs" --target "${tools[@]}" >"$host/host-build.log" 2>&1 ||
      { cat "$host/host-build.log" >&2; fail "the host tools did not build"; }
    for tool in "${tools[@]}"; do
      [ -x "$host/$tool" ] || continue
      echo "add_executable($tool IMPORTED)"
      echo "set_target_properties($tool PROPERTIES IMPORTED_LOCATION \"$host/$tool\")"
    done
  fi
} >"$imports.new"
mv "$imports.new" "$imports"
