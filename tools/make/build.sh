#!/usr/bin/env bash
# The build as `make run` and `make test` show it: cmake --build with its
# routine lines (what is compiled and linked, make's directories) left out,
# and a line at each tenth of the way instead. Warnings, errors and anything
# else a tool says come through as they are. Exits with the build's status.
#
#   tools/make/build.sh BUILD JOBS [TARGET...]
set -euo pipefail

build=$1 jobs=$2
shift 2
targets=()
for t in "$@"; do targets+=(--target "$t"); done
started=$SECONDS
# The make of the Makefile must not lend its flags to the build's own make.
env -u MAKEFLAGS -u MAKELEVEL -u MFLAGS cmake --build "$build" -j "$jobs" "${targets[@]}" -- --no-print-directory 2>&1 |
  awk '
    /^\[ *[0-9]+%\] / {
      p = $0; sub(/^\[ */, "", p); sub(/%.*/, "", p)
      if (int(p / 10) > shown) { shown = int(p / 10); printf "build: %d%%\n", shown * 10; fflush() }
      next
    }
    /^(g?make)(\[[0-9]+\])?: (Entering|Leaving) directory/ { next }
    /^(Scanning dependencies|Consolidate compiler generated dependencies) of target/ { next }
    { print; fflush() }
  '
echo "build: done in $((SECONDS - started)) s"
