#!/usr/bin/env bash
# The Windows toolchain: Debian's mingw-w64 (posix thread model, for
# std::thread and std::mutex), wine64 to run the result, the packages of the
# build-time tools that run on this machine (tools/setup.sh run), and
# libopenmpt built for Windows from Debian's own source package, static, with
# its optional codecs off. Each step is skipped when its result is already
# there, so a second run takes a second or two.
#
#   tools/windows/setup.sh            installs and builds what is missing
#   QUORVANEL_JOBS=N                  parallel jobs (default: the cores)
#   QUORVANEL_WINDOWS_CACHE=DIR       where the source and the build of
#                                     libopenmpt are kept (default
#                                     ~/.cache/quorvanel/windows)
#   QUORVANEL_APT_WAIT=S              how long to wait for apt's lock while
#                                     another install holds it (default 900)
#
# The machine's apt sources are left as they are: the source package comes
# through a sources list of this script's own, in the cache, used for that
# one download. Prints the prefix of the built libopenmpt (include/, lib/) as
# its last line.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
cache=${QUORVANEL_WINDOWS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/quorvanel/windows}
host=x86_64-w64-mingw32
jobs=${QUORVANEL_JOBS:-$(nproc 2>/dev/null || echo 2)}
apt_wait=${QUORVANEL_APT_WAIT:-900}
start=$SECONDS

say() { echo "windows setup: $*" >&2; }
fail() { echo "windows setup: $*" >&2; exit 1; }

if [ "$(id -u)" -eq 0 ]; then sudo=(); else sudo=(sudo); fi
export DEBIAN_FRONTEND=noninteractive

# Runs apt-get with the arguments (through sudo when not root). While another
# install holds apt's lock (a fresh machine often updates itself at first),
# waits up to apt_wait seconds for it, and says so once.
apt_get() {
  local until=$((SECONDS + apt_wait)) told=no out
  while :; do
    if out=$("${sudo[@]}" apt-get -q "$@" 2>&1 >/dev/null); then
      return 0
    fi
    if grep -q -E 'Could not get lock|Unable to acquire|Unable to lock' <<<"$out" && [ $SECONDS -lt $until ]; then
      if [ $told = no ]; then
        say "apt is busy with another install (its lock is held): waiting up to $apt_wait s"
        told=yes
      fi
      sleep 3
      continue
    fi
    printf '%s\n' "$out" >&2
    return 1
  done
}

# ---- packages -------------------------------------------------------------
# The cross compiler, wine and tmux for the smoke test, dpkg-dev to unpack
# the source package, and what the build-time tools
# built for this machine need; nothing of the tests or the benchmarks.
mapfile -t host_packages < <(bash "$root/tools/setup.sh" run --print)
packages=(
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64-x86-64-dev
  binutils-mingw-w64-x86-64 wine64 tmux dpkg-dev "${host_packages[@]}"
)
missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  say "installing ${missing[*]}"
  apt_get update || fail "apt-get update failed"
  apt_get install -y --no-install-recommends "${missing[@]}" || fail "the install of ${missing[*]} failed"
  say "packages installed in $((SECONDS - start)) s"
fi
command -v $host-g++-posix >/dev/null || fail "$host-g++-posix is missing after the install"

# ---- libopenmpt's source --------------------------------------------------
# The version of the Debian package this machine would install: the source
# fetched is the one of the same version.
version=$(apt-cache policy libopenmpt0 2>/dev/null | sed -n 's/^ *Candidate: *//p')
if [ -z "$version" ] || [ "$version" = "(none)" ]; then
  apt_get update || fail "apt-get update failed"
  version=$(apt-cache policy libopenmpt0 | sed -n 's/^ *Candidate: *//p')
fi
[ -n "$version" ] && [ "$version" != "(none)" ] || fail "no libopenmpt package is known to apt"
upstream=${version%-*}
upstream=${upstream#*:}

src_root=$cache/source
src=$src_root/libopenmpt-$upstream

# The options of the Windows build; a change of them, or of the compiler's
# flags, makes a new build. NDEBUG drops libopenmpt's assertions, with the
# source paths they name; the prefix maps turn the paths its source-location
# logging keeps into the package's own relative ones, so the program holds no
# path of the machine that built it.
flags="-O2 -DNDEBUG -ffile-prefix-map=$src=libopenmpt-$upstream -ffile-prefix-map=$cache/build=build"
configure_options=(
  --host=$host --disable-shared --enable-static
  --disable-openmpt123 --disable-examples --disable-tests --disable-doxygen-doc
  --without-zlib --without-mpg123 --without-ogg --without-vorbis --without-vorbisfile
  --without-pulseaudio --without-portaudio --without-portaudiocpp --without-sdl2
  --without-sndfile --without-flac
  CC=$host-gcc-posix CXX=$host-g++-posix "CFLAGS=$flags" "CXXFLAGS=$flags"
)
prefix=$cache/libopenmpt-$upstream-$host
stamp=$prefix/.built
wanted="$version ${configure_options[*]}"
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$wanted" ] && [ -f "$prefix/lib/libopenmpt.a" ]; then
  say "libopenmpt $version for Windows is ready ($prefix)"
  echo "$prefix"
  exit 0
fi

# The machine's own entries of its apt sources, as source entries: a private
# sources folder for the one download of the source package, with lists and
# a package cache of its own, so the machine's apt setup and lists stay as
# they are.
private_sources() {
  local out=$1 f
  rm -rf "$out"
  mkdir -p "$out"
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    sed -E 's/^Types:.*/Types: deb-src/' "$f" >"$out/${f##*/}"
  done
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] || continue
    sed -n -E 's/^deb([[:space:]])/deb-src\1/p' "$f" >"$out/${f##*/}.list"
  done
  [ -n "$(cat "$out"/* 2>/dev/null)" ] || fail "the machine's apt sources name no archive to fetch the source from"
}

if [ ! -x "$src/configure" ]; then
  apt_dir=$cache/apt
  private_sources "$apt_dir/sources.list.d"
  mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
  apt_private=(
    -o Dir::Etc::SourceList=/dev/null -o Dir::Etc::SourceParts="$apt_dir/sources.list.d"
    -o Dir::State::Lists="$apt_dir/lists" -o Dir::Cache="$apt_dir/cache"
  )
  # As root, apt would hand the download to its own user, who cannot write
  # into a home folder's cache.
  [ "$(id -u)" -eq 0 ] && apt_private+=(-o APT::Sandbox::User=root)
  mkdir -p "$src_root"
  t=$SECONDS
  say "fetching the source of libopenmpt $version (private sources list: $apt_dir/sources.list.d)"
  {
    apt-get -q "${apt_private[@]}" update &&
      (cd "$src_root" && apt-get -q "${apt_private[@]}" source libopenmpt="$version")
  } >"$src_root/apt-source.log" 2>&1 ||
    { cat "$src_root/apt-source.log" >&2; fail "fetching the source of libopenmpt $version failed"; }
  [ -x "$src/configure" ] || fail "the source has no configure script at $src"
  say "source fetched in $((SECONDS - t)) s"
fi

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
    "$src/configure" --prefix="$prefix" "${configure_options[@]}"
  make -j"$jobs"
  make install
) >"$log" 2>&1 || { tail -n 40 "$log" >&2; fail "the libopenmpt build failed (log: $log)"; }
rm -rf "$cache/build"
[ -f "$prefix/lib/libopenmpt.a" ] || fail "the build made no $prefix/lib/libopenmpt.a (log: $log)"
echo "$wanted" >"$stamp"
say "libopenmpt built in $((SECONDS - t)) s; setup took $((SECONDS - start)) s in all"
echo "$prefix"
