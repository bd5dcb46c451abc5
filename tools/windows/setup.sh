#!/usr/bin/env bash
# The Windows toolchain: Debian's mingw-w64 (posix thread model, for
# std::thread and std::mutex), wine64 to run the result, and libopenmpt built
# for Windows from Debian's own source package, static, with its optional
# codecs off. Each step is skipped when its result is already there, so a
# second run takes a second or two.
#
#   tools/windows/setup.sh            installs and builds what is missing
#   QUORVANEL_JOBS=N                  parallel jobs (default: the cores)
#   QUORVANEL_WINDOWS_CACHE=DIR       where the source and the build of
#                                     libopenmpt are kept (default
#                                     ~/.cache/quorvanel/windows)
#
# Prints the prefix of the built libopenmpt (include/, lib/) as its last line.
set -euo pipefail

cache=${QUORVANEL_WINDOWS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/quorvanel/windows}
host=x86_64-w64-mingw32
jobs=${QUORVANEL_JOBS:-$(nproc 2>/dev/null || echo 2)}
start=$SECONDS

say() { echo "windows setup: $*" >&2; }
fail() { echo "windows setup: $*" >&2; exit 1; }

if [ "$(id -u)" -eq 0 ]; then sudo=(); else sudo=(sudo); fi
export DEBIAN_FRONTEND=noninteractive

# ---- packages -------------------------------------------------------------
packages=(
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64-x86-64-dev
  binutils-mingw-w64-x86-64 wine64 dpkg-dev make cmake tmux
)
missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  say "installing ${missing[*]}"
  "${sudo[@]}" apt-get update -q >/dev/null
    "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}" >/dev/null
  say "packages installed in $((SECONDS - start)) s"
fi
command -v $host-g++-posix >/dev/null || fail "$host-g++-posix is missing after the install"

# ---- libopenmpt's source --------------------------------------------------
# The version of the Debian package this machine would install: the source
# fetched is the one of the same version.
version=$(apt-cache policy libopenmpt0 2>/dev/null | sed -n 's/^ *Candidate: *//p')
if [ -z "$version" ] || [ "$version" = "(none)" ]; then
  "${sudo[@]}" apt-get update -q >/dev/null
    version=$(apt-cache policy libopenmpt0 | sed -n 's/^ *Candidate: *//p')
fi
[ -n "$version" ] && [ "$version" != "(none)" ] || fail "no libopenmpt package is known to apt"
upstream=${version%-*}
upstream=${upstream#*:}

# The options of the Windows build; a change of them makes a new build.
configure_options=(
  --host=$host --disable-shared --enable-static
  --disable-openmpt123 --disable-examples --disable-tests --disable-doxygen-doc
  --without-zlib --without-mpg123 --without-ogg --without-vorbis --without-vorbisfile
  --without-pulseaudio --without-portaudio --without-portaudiocpp --without-sdl2
  --without-sndfile --without-flac
  CC=$host-gcc-posix CXX=$host-g++-posix
)
prefix=$cache/libopenmpt-$upstream-$host
stamp=$prefix/.built
wanted="$version ${configure_options[*]}"
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$wanted" ] && [ -f "$prefix/lib/libopenmpt.a" ]; then
  say "libopenmpt $version for Windows is ready ($prefix)"
  echo "$prefix"
  exit 0
fi

# The source, through a private apt list: the machine's own sources stay as
# they are.
src=$(bash "$(dirname "${BASH_SOURCE[0]}")/../debian_source.sh" libopenmpt "$version" "$cache/source" | tail -n 1)
[ -x "$src/configure" ] || fail "the source has no configure script at $src"

# ---- the build --------------------------------------------------------------
t=$SECONDS
say "building libopenmpt $version for $host (static, no codecs), $jobs jobs"
rm -rf "$prefix" "$cache/build"
mkdir -p "$cache/build"
log=$cache/libopenmpt-build.log
# An empty pkg-config path: none of the machine's own libraries may be taken
# for Windows ones.
mkdir -p "$cache/no-pkgconfig"
(
  cd "$cache/build"
  PKG_CONFIG_LIBDIR=$cache/no-pkgconfig PKG_CONFIG_PATH= \
    "$src/configure" --prefix="$prefix" "${configure_options[@]}" CXXFLAGS="-O2" CFLAGS="-O2"
  make -j"$jobs"
  make install
) >"$log" 2>&1 || { tail -n 40 "$log" >&2; fail "the libopenmpt build failed (log: $log)"; }
rm -rf "$cache/build"
[ -f "$prefix/lib/libopenmpt.a" ] || fail "the build made no $prefix/lib/libopenmpt.a (log: $log)"
echo "$wanted" >"$stamp"
say "libopenmpt built in $((SECONDS - t)) s; setup took $((SECONDS - start)) s in all"
echo "$prefix"
