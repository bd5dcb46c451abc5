#!/usr/bin/env bash
# The web build: the show as WebAssembly in one static folder, build-web/,
# which any web server can serve (python3 -m http.server -d build-web 8000):
# index.html, page.css, page.js, sound_worklet.js, quorvanel.js,
# quorvanel.wasm and quorvanel.mod. Nothing is fetched from anywhere else.
#
#   tools/web/build.sh [OUT_DIR]     default: build-web at the top
#   QUORVANEL_WEB_WORK=DIR           the build trees (default: build-web-work)
#
# Steps: emscripten and libopenmpt for WebAssembly (tools/web/setup.sh), the
# build-time tools for this machine (WORK/host), then the program with
# emscripten's CMake toolchain, which imports those tools.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
out=${1:-$root/build-web}
work=${QUORVANEL_WEB_WORK:-$root/build-web-work}
mkdir -p "$out" "$work"
out=$(cd "$out" && pwd)
work=$(cd "$work" && pwd)
host=$work/host
wasm=$work/wasm
jobs=${QUORVANEL_JOBS:-$(nproc 2>/dev/null || echo 2)}
start=$SECONDS
export NODE_PATH=/usr/share/nodejs
export NODE_OPTIONS=--no-experimental-fetch

say() { echo "web build: $*" >&2; }
fail() { echo "web build: $*" >&2; exit 1; }

prefix=$(bash "$root/tools/web/setup.sh" | tail -n 1)
[ -f "$prefix/lib/libopenmpt.a" ] || fail "no libopenmpt for WebAssembly at $prefix"
setup_s=$((SECONDS - start))

# The host tools (the picture converter) need the packages of the ordinary build.
bash "$root/tools/setup.sh" run

t=$SECONDS
imports=$work/host-tools.cmake
bash "$root/tools/host_tools.sh" "$host" "$imports" "web build"
host_s=$((SECONDS - t))

# The link: one instance per show (MODULARIZE), the waits asynchronous
# (ASYNCIFY; every way to a wait is made of direct calls), C++ exceptions
# for libopenmpt, the module put in its file system by the page.
link_options=(
  -fexceptions
  -sASYNCIFY=1 -sASYNCIFY_IGNORE_INDIRECT=1 -sASYNCIFY_STACK_SIZE=65536
  -sMODULARIZE=1 -sEXPORT_NAME=createQuorvanel -sENVIRONMENT=web
  -sEXIT_RUNTIME=1 -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=33554432
  -sEXPORTED_RUNTIME_METHODS=FS -sFORCE_FILESYSTEM=1
)
t=$SECONDS
emcmake cmake -S "$root" -B "$wasm" \
  -DQUORVANEL_OPENMPT_PREFIX="$prefix" -DQUORVANEL_HOST_TOOLS="$imports" \
  -DCMAKE_BUILD_TYPE=Release -DQUORVANEL_TESTS=OFF -DQUORVANEL_BENCH=OFF \
  -DCMAKE_CXX_FLAGS="-fexceptions" -DCMAKE_C_FLAGS="-fexceptions" \
  "-DQUORVANEL_WEB_LINK_OPTIONS=${link_options[*]}" \
  >"$work/configure.log" 2>&1 || { cat "$work/configure.log" >&2; fail "the web configure failed"; }
cmake --build "$wasm" -j "$jobs" --target quorvanel >"$work/build.log" 2>&1 ||
  { grep -E -A3 'error|Error' "$work/build.log" | head -n 60 >&2; fail "the web build failed (log: $work/build.log)"; }
grep -E -A3 'warning:' "$work/build.log" >&2 || true
for f in quorvanel.js quorvanel.wasm; do
  [ -f "$wasm/$f" ] || fail "the build made no $wasm/$f"
done

# The folder: the program, the page and the module.
cp "$wasm/quorvanel.js" "$wasm/quorvanel.wasm" "$out/"
cp "$root"/platform/web/page/{index.html,page.css,page.js,sound_worklet.js} "$out/"
module=""
for candidate in "$host/quorvanel.mod" "$root/quorvanel.mod"; do
  if [ -f "$candidate" ]; then
    module=$candidate
    break
  fi
done
if [ -n "$module" ]; then
  cp "$module" "$out/quorvanel.mod"
else
  say "no quorvanel.mod found: put one into $out before serving it"
fi

total=0
for f in "$out"/*; do
  [ -f "$f" ] || continue
  total=$((total + $(gzip -9 -c "$f" | wc -c)))
done
say "$out: $(ls "$out" | tr '\n' ' ')"
say "the page's files gzip-compressed: $total bytes ($((total * 100 / 1048576))% of 1 MiB)"
say "toolchain ${setup_s} s, host tools ${host_s} s, program $((SECONDS - t)) s, in all $((SECONDS - start)) s"
