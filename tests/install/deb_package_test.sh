#!/usr/bin/env bash
# `cpack -G DEB` in the build folder, as a packager runs it: one .deb whose
# control fields name the package, its version and architecture, a
# maintainer, the section misc, and Depends on the runtime libraries (libopenmpt, PortAudio,
# libpng, and every other package a shipped binary loads a library from,
# never a -dev or a test package); lintian finds no error and no warning; the
# changelog's latest entry is the version; its files are those of
# `cmake --install`.
# Then dpkg itself installs it into a private root, checking its Depends
# against this machine's installed packages (nothing outside the test's
# folder changes), and the installed launcher, started in tmux from another
# folder, runs the show.
source "$(dirname "$0")/common.sh"
need_program
need_module
for tool in cpack dpkg-deb dpkg dpkg-query; do
  command -v "$tool" >/dev/null || skip "$tool is not installed"
done

out=$TMP/packages
(cd "$BUILD" && cpack -G DEB -B "$out") >"$TMP/cpack.log" 2>&1 ||
  { cat "$TMP/cpack.log"; fail "cpack -G DEB failed"; finish; }
mapfile -t debs < <(ls "$out"/*.deb 2>/dev/null)
[ ${#debs[@]} -eq 1 ] || { fail "cpack made ${#debs[@]} packages: ${debs[*]}"; finish; }
deb=${debs[0]}
dpkg-deb -I "$deb" >"$TMP/info.txt" || fail "dpkg-deb -I cannot read $deb"
field() { dpkg-deb -f "$deb" "$1"; }

# ---- the control fields ----------------------------------------------------
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$BUILD/CMakeCache.txt")
[ "$(field Package)" = quorvanel ] && pass "Package: quorvanel" || fail "Package: $(field Package)"
[ -n "$version" ] && [ "$(field Version)" = "$version" ] && pass "Version: $version" ||
  fail "Version: $(field Version), project version '$version'"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] && pass "Architecture: $(field Architecture)" ||
  fail "Architecture: $(field Architecture)"
field Maintainer | grep -qE '^[^<]+ <[^>]+>$' && pass "Maintainer: $(field Maintainer)" ||
  fail "Maintainer: '$(field Maintainer)'"
[ -n "$(field Section)" ] && field Description | sed -n 2p | grep -q . && pass "Section and a long Description" ||
  fail "Section '$(field Section)', Description '$(field Description)'"

[ "$(field Section)" = misc ] && pass "Section: misc (a demo, not a game)" || fail "Section: $(field Section)"
field Maintainer | grep -q '@localhost>' && fail "Maintainer at localhost: $(field Maintainer)"

# ---- what lintian says: no error, no warning -----------------------------------
if command -v lintian >/dev/null; then
  # TMPDIR: lintian's scratch files go with the test's.
  TMPDIR=$TMP lintian --tag-display-limit 0 "$deb" >"$TMP/lintian.txt" 2>&1
  if grep -qE '^[EW]: ' "$TMP/lintian.txt"; then
    fail "lintian: $(grep -E '^[EW]: ' "$TMP/lintian.txt")"
  else
    pass "lintian: no error, no warning"
  fi
else
  fail "lintian is not installed (package lintian; tools/setup.sh test installs it)"
fi
# The changelog's latest entry is this version.
dpkg-deb -x "$deb" "$TMP/unpacked"
latest=$(zcat "$TMP/unpacked/usr/share/doc/quorvanel/changelog.gz" | sed -n '1s/^quorvanel (\([^)]*\)).*/\1/p')
[ "$latest" = "$version" ] && pass "changelog's latest entry is $version" ||
  fail "changelog's latest entry is '$latest', the package $version"

depends=$(field Depends)
echo "Depends: $depends"
# The names alone, one a line.
names=$(echo "$depends" | tr ',|' '\n\n' | sed 's/(.*)//; s/[[:space:]]//g' | grep . | sort -u)
for lib in libopenmpt0 libportaudio2 libpng16-16; do
  echo "$names" | grep -qx "$lib" && pass "Depends names $lib" || fail "Depends lacks $lib"
done
echo "$names" | grep -E -- '-dev$|^libgtest|^libvterm|^libxmp|^libbenchmark|^libcaca|^pipewire|^wireplumber|^tmux' &&
  fail "Depends names build or test packages" || pass "Depends names no build or test package"

# ---- the files ---------------------------------------------------------------
DESTDIR="$TMP/staged" cmake --install "$BUILD" --prefix /usr >/dev/null 2>&1 || fail "cmake --install into a DESTDIR failed"
want=$(cd "$TMP/staged" && find . ! -type d | sort)
got=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sort)
[ "$got" = "$want" ] && pass "package files are the install tree's" || fail "package files:
$got
install tree:
$want"
dpkg-deb -c "$deb" >"$TMP/contents.txt"
grep -q ' ./usr/bin/quorvanel-capture -> ../lib/quorvanel/quorvanel-capture$' "$TMP/contents.txt" &&
  pass "quorvanel-capture is a relative link" || fail "quorvanel-capture is no relative link"

# Every package a shipped binary links a library of is named.
before=$FAILS
for bin in "$TMP/staged/usr/lib/quorvanel/quorvanel" "$TMP/staged/usr/lib/quorvanel/quorvanel-capture"; do
  for lib in $(linked_libraries "$bin"); do
    p=$(package_of "$lib")
    [ -n "$p" ] || { fail "${bin##*/}: $lib comes from no package"; continue; }
    echo "$names" | grep -qx "$p" || fail "${bin##*/} links $lib of $p, which Depends does not name"
  done
done
[ "$FAILS" = "$before" ] && pass "Depends covers every library the binaries link"

# ---- installed by dpkg into a private root -----------------------------------------
# The private root's package database holds this machine's entries for the
# packages named in Depends, so dpkg checks them as dpkg -i here would.
root=$TMP/root
admin=$root/var/lib/dpkg
mkdir -p "$admin/info" "$admin/updates" "$admin/triggers"
: >"$admin/status"
for p in $names; do
  if dpkg-query -s "$p" >>"$admin/status" 2>/dev/null; then
    echo >>"$admin/status"
    touch "$admin/info/$p.list" "$admin/info/$p:$(dpkg-query -W -f='${Architecture}' "$p").list"
  fi
done
# dpkg wants ldconfig and start-stop-daemon in PATH, which a user's PATH
# (without the sbin folders) lacks.
if PATH="$PATH:/usr/local/sbin:/usr/sbin:/sbin" dpkg --root="$root" --force-not-root --log=/dev/null -i "$deb" \
  >"$TMP/dpkg.log" 2>&1; then
  pass "dpkg installs it, its Depends met by this machine"
else
  fail "dpkg -i into a private root: $(tail -5 "$TMP/dpkg.log")"
fi
[ "$(dpkg --root="$root" -s quorvanel 2>/dev/null | sed -n 's/^Status: //p')" = "install ok installed" ] &&
  pass "dpkg says: install ok installed" || fail "dpkg's status of quorvanel: $(dpkg --root="$root" -s quorvanel 2>&1 | head -3)"

run_show "installed launcher" "\"$root/usr/bin/quorvanel\"" 0 key
finish
