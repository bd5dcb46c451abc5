#!/usr/bin/env bash
# The Windows build: one statically linked build-windows/quorvanel.exe with
# quorvanel.mod beside it. Run it on Windows from that folder (the module is
# read from the working directory).
#
#   tools/windows/build.sh [BUILD_DIR]     default: build-windows at the top
#
# Steps: the toolchain and libopenmpt for Windows (tools/windows/setup.sh),
# the build-time tools for this machine (BUILD_DIR/host), then the cross build
# with cmake/mingw-w64.cmake, which imports those tools.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=${1:-$root/build-windows}
mkdir -p "$build"
build=$(cd "$build" && pwd)
host=$build/host
jobs=${QUORVANEL_JOBS:-$(nproc 2>/dev/null || echo 2)}
start=$SECONDS

say() { echo "windows build: $*" >&2; }
fail() { echo "windows build: $*" >&2; exit 1; }

prefix=$(bash "$root/tools/windows/setup.sh" | tail -n 1)
[ -f "$prefix/lib/libopenmpt.a" ] || fail "no libopenmpt for Windows at $prefix"
setup_s=$((SECONDS - start))

# The host tools (the picture converter and the others the build runs) need
# the packages of the show's own build (installed by the setup above already).
bash "$root/tools/setup.sh" run

t=$SECONDS
imports=$build/host-tools.cmake
bash "$root/tools/host_tools.sh" "$host" "$imports" "windows build"
host_s=$((SECONDS - t))

t=$SECONDS
cmake -S "$root" -B "$build" \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" \
  -DQUORVANEL_OPENMPT_PREFIX="$prefix" -DQUORVANEL_HOST_TOOLS="$imports" \
  -DCMAKE_BUILD_TYPE=Release -DQUORVANEL_TESTS=OFF -DQUORVANEL_BENCH=OFF \
  >"$build/configure.log" 2>&1 || { cat "$build/configure.log" >&2; fail "the Windows configure failed"; }
cmake --build "$build" -j "$jobs" --target quorvanel quorvanel-player-check quorvanel-exit-marker quorvanel-console-check >"$build/build.log" 2>&1 ||
  { grep -E -A3 'error|Error' "$build/build.log" | head -n 60 >&2; fail "the Windows build failed (log: $build/build.log)"; }
grep -E -A3 'warning:' "$build/build.log" >&2 || true
exe=$build/quorvanel.exe
[ -f "$exe" ] || fail "the build made no $exe"
x86_64-w64-mingw32-strip "$exe"

# The module: the one the host build generated, else the committed one.
module=""
for candidate in "$host/quorvanel.mod" $(cd "$root" && git ls-files -- '*quorvanel.mod' 2>/dev/null | sed "s|^|$root/|"); do
  if [ -f "$candidate" ]; then
    module=$candidate
    break
  fi
done
if [ -n "$module" ]; then
  cp "$module" "$build/quorvanel.mod"
elif [ ! -f "$build/quorvanel.mod" ]; then
  say "no quorvanel.mod found: put one beside the program before starting it"
fi

# Only Windows' own DLLs may be needed.
dlls=$(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr '\n' ' ')
say "$exe ($(stat -c %s "$exe") bytes; imports $dlls)"
say "toolchain ${setup_s} s, host tools ${host_s} s, program $((SECONDS - t)) s, in all $((SECONDS - start)) s"
