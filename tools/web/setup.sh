#!/usr/bin/env bash
# The web toolchain: Debian's emscripten, and libopenmpt built for
# WebAssembly from Debian's own source package (static, its optional codecs
# off, with C++ exceptions so that a file that is no module is an error and
# not an abort). Each step is skipped when its result is already there, so a
# second run takes a second or two.
#
#   tools/web/setup.sh              installs and builds what is missing
#   QUORVANEL_JOBS=N                parallel jobs (default: the cores)
#   QUORVANEL_WEB_CACHE=DIR         where the source and the build of
#                                   libopenmpt are kept (default
#                                   ~/.cache/quorvanel/web)
#
# Prints the prefix of the built libopenmpt (include/, lib/) as its last line.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
cache=${QUORVANEL_WEB_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/quorvanel/web}
jobs=${QUORVANEL_JOBS:-$(nproc 2>/dev/null || echo 2)}
start=$SECONDS

say() { echo "web setup: $*" >&2; }
fail() { echo "web setup: $*" >&2; exit 1; }

if [ "$(id -u)" -eq 0 ]; then sudo=(); else sudo=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
# emscripten's tools run on node: Debian's modules (acorn) and no fetch of
# node's own, which its generated code mistakes for a browser's.
export NODE_PATH=/usr/share/nodejs
export NODE_OPTIONS=--no-experimental-fetch

# ---- packages -------------------------------------------------------------
packages=(emscripten dpkg-dev make cmake)
missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  say "installing ${missing[*]}"
  "${sudo[@]}" apt-get update -q >/dev/null
  "${sudo[@]}" apt-get -o DPkg::Lock::Timeout=900 install -y -q --no-install-recommends "${missing[@]}" >/dev/null
  say "packages installed in $((SECONDS - start)) s"
fi
command -v emcc >/dev/null || fail "emcc is missing after the install"

# ---- libopenmpt's source --------------------------------------------------
version=$(apt-cache policy libopenmpt0 2>/dev/null | sed -n 's/^ *Candidate: *//p')
if [ -z "$version" ] || [ "$version" = "(none)" ]; then
  "${sudo[@]}" apt-get update -q >/dev/null
  version=$(apt-cache policy libopenmpt0 | sed -n 's/^ *Candidate: *//p')
fi
[ -n "$version" ] && [ "$version" != "(none)" ] || fail "no libopenmpt package is known to apt"
upstream=${version%-*}
upstream=${upstream#*:}

# config.sub knows no wasm32-unknown-emscripten: emconfigure without --host.
configure_options=(
  --disable-shared --enable-static
  --disable-openmpt123 --disable-examples --disable-tests --disable-doxygen-doc
  --without-zlib --without-mpg123 --without-ogg --without-vorbis --without-vorbisfile
  --without-pulseaudio --without-portaudio --without-portaudiocpp --without-sdl2
  --without-sndfile --without-flac
)
flags="-O2 -fexceptions"
prefix=$cache/libopenmpt-$upstream-wasm
stamp=$prefix/.built
wanted="$version $(emcc --version | head -n1) ${configure_options[*]} $flags"
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$wanted" ] && [ -f "$prefix/lib/libopenmpt.a" ]; then
  say "libopenmpt $version for WebAssembly is ready ($prefix)"
  echo "$prefix"
  exit 0
fi

src=$(bash "$root/tools/debian_source.sh" libopenmpt "$version" "$cache/source" | tail -n 1)
[ -x "$src/configure" ] || fail "the source has no configure script at $src"

# ---- the build --------------------------------------------------------------
t=$SECONDS
say "building libopenmpt $version for WebAssembly (static, no codecs), $jobs jobs"
rm -rf "$prefix" "$cache/build"
mkdir -p "$cache/build" "$cache/no-pkgconfig"
log=$cache/libopenmpt-build.log
(
  cd "$cache/build"
  PKG_CONFIG_LIBDIR=$cache/no-pkgconfig PKG_CONFIG_PATH= \
    emconfigure "$src/configure" --prefix="$prefix" "${configure_options[@]}" CXXFLAGS="$flags" CFLAGS="$flags"
  emmake make -j"$jobs"
  emmake make install
) >"$log" 2>&1 || { tail -n 40 "$log" >&2; fail "the libopenmpt build failed (log: $log)"; }
rm -rf "$cache/build"
[ -f "$prefix/lib/libopenmpt.a" ] || fail "the build made no $prefix/lib/libopenmpt.a (log: $log)"
echo "$wanted" >"$stamp"
say "libopenmpt built in $((SECONDS - t)) s; setup took $((SECONDS - start)) s in all"
echo "$prefix"
