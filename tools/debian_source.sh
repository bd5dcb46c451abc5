#!/usr/bin/env bash
# Fetches the source of one Debian package into a folder, through a private
# apt configuration of its own: a deb-src list for the suites and mirror the
# machine already uses, with its own package lists under the cache. The
# machine's apt sources and lists are left as they are.
#
#   tools/debian_source.sh PACKAGE VERSION CACHE_DIR
#
# Leaves the unpacked source in CACHE_DIR (PACKAGE-UPSTREAM/) and prints its
# path as the last line.
set -euo pipefail

package=$1
version=$2
cache=$3
upstream=${version%-*}
upstream=${upstream#*:}
src=$cache/$package-$upstream

say() { echo "source: $*" >&2; }
fail() { echo "source: $*" >&2; exit 1; }

if [ -x "$src/configure" ] || [ -f "$src/debian/control" ]; then
  echo "$src"
  exit 0
fi
command -v dpkg-source >/dev/null || fail "dpkg-source is missing (package dpkg-dev)"

# The mirror and suites of the machine's own binary sources.
# A machine may have either form (a debootstrap root has only sources.list).
sources_field() {
  [ -f /etc/apt/sources.list.d/debian.sources ] || return 0
  sed -n "s/^$1: *//p" /etc/apt/sources.list.d/debian.sources | head -n1
}
uris=$(sources_field URIs)
suites=$(sources_field Suites)
keyring=$(sources_field Signed-By)
if [ -z "$uris" ] && [ -f /etc/apt/sources.list ]; then
  line=$(grep -E '^deb +(\[[^]]*\] +)?(https?|file)://' /etc/apt/sources.list | head -n1 || true)
  uris=$(awk '{for (i = 2; i <= NF; i++) if ($i !~ /^\[/ && $i !~ /\]$/) {print $i; exit}}' <<<"$line")
  suites=$(awk '{n = 0; for (i = 2; i <= NF; i++) if ($i !~ /^\[/ && $i !~ /\]$/) {n++; if (n == 2) {print $i; exit}}}' <<<"$line")
fi
[ -n "$uris" ] || uris=http://deb.debian.org/debian
[ -n "$suites" ] || suites=$(. /etc/os-release && echo "${VERSION_CODENAME:-stable}")
[ -n "$keyring" ] || keyring=/usr/share/keyrings/debian-archive-keyring.gpg

apt_dir=$cache/apt
mkdir -p "$apt_dir/lists/partial" "$apt_dir/archives/partial"
{
  echo "# Written by tools/debian_source.sh for one apt-get source call."
  echo "Types: deb-src"
  echo "URIs: $uris"
  echo "Suites: $suites"
  echo "Components: main"
  echo "Signed-By: $keyring"
} >"$apt_dir/source.sources"
apt_options=(
  -o "Dir::Etc::SourceList=/dev/null"
  -o "Dir::Etc::SourceParts=$apt_dir/parts"
  -o "Dir::State::Lists=$apt_dir/lists"
  -o "Dir::Cache=$apt_dir/cache"
  -o "Dir::Cache::archives=$apt_dir/archives"
  -o "APT::Sandbox::User=root"
)
mkdir -p "$apt_dir/parts" "$apt_dir/cache"
mv "$apt_dir/source.sources" "$apt_dir/parts/source.sources"
mkdir -p "$cache"
say "fetching the source of $package $version (private list $apt_dir/parts)"
log=$cache/apt-source-$package.log
(
  apt-get "${apt_options[@]}" update -q &&
    cd "$cache" && apt-get "${apt_options[@]}" source -q "$package=$version"
) >"$log" 2>&1 || { tail -n 30 "$log" >&2; fail "apt-get source $package=$version failed (log: $log)"; }
[ -d "$src" ] || fail "the source is not at $src after the fetch"
echo "$src"
