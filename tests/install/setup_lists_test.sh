#!/usr/bin/env bash
# tools/setup.sh's four sets and what it does with them:
#   - run is in test and in fuzz, test and fuzz in all; no set names a
#     package twice;
#   - everything run brings along (its packages' dependencies, as apt would
#     install them) holds no sound server and none of the packages only the
#     tests, the benchmarks or the tools want, so `make run` never changes a
#     machine's sound set-up;
#   - the tests' programs and libraries come from packages that test brings;
#   - --print installs nothing; without it only the missing packages are
#     installed (through sudo when not root), without recommends, and the
#     script says which; neither root nor sudo: one line with the command to
#     run as root; with nothing missing it does and says nothing; a
#     wrong argument gets the usage and exit code 2.
# apt-get, sudo, dpkg-query and id are fakes here (they log what they are
# asked); apt-cache and dpkg -S are the machine's own.
set -u
SRC=${QUORVANEL_SOURCE_DIR:?}
setup=$SRC/tools/setup.sh
TMP=$(mktemp -d)
trap 'rm -rf "$TMP"' EXIT
FAILS=0
pass() { echo "ok: $*"; }
fail() { echo "FAIL: $*"; FAILS=$((FAILS + 1)); }

for set in run test fuzz all; do
  QUORVANEL_SETUP_EXTRA= bash "$setup" "$set" --print >"$TMP/$set" 2>"$TMP/$set.err" ||
    fail "$set --print failed: $(cat "$TMP/$set.err")"
  [ -s "$TMP/$set" ] || fail "$set --print printed nothing"
  [ ! -s "$TMP/$set.err" ] || fail "$set --print said: $(cat "$TMP/$set.err")"
  dups=$(sort "$TMP/$set" | uniq -d)
  [ -z "$dups" ] || fail "$set names twice: $dups"
  sort -u "$TMP/$set" >"$TMP/$set.sorted"
done
[ -z "$(comm -23 "$TMP/run.sorted" "$TMP/test.sorted")" ] && pass "run is in test" ||
  fail "run has what test lacks: $(comm -23 "$TMP/run.sorted" "$TMP/test.sorted" | tr '\n' ' ')"
[ -z "$(comm -23 "$TMP/test.sorted" "$TMP/all.sorted")" ] && pass "test is in all" ||
  fail "test has what all lacks: $(comm -23 "$TMP/test.sorted" "$TMP/all.sorted" | tr '\n' ' ')"
[ -z "$(comm -23 "$TMP/run.sorted" "$TMP/fuzz.sorted")" ] && pass "run is in fuzz" ||
  fail "run has what fuzz lacks: $(comm -23 "$TMP/run.sorted" "$TMP/fuzz.sorted" | tr '\n' ' ')"
[ -z "$(comm -23 "$TMP/fuzz.sorted" "$TMP/all.sorted")" ] && pass "fuzz is in all" ||
  fail "fuzz has what all lacks: $(comm -23 "$TMP/fuzz.sorted" "$TMP/all.sorted" | tr '\n' ' ')"
cmp -s <(QUORVANEL_SETUP_EXTRA= bash "$setup" --print) "$TMP/all" && pass "no set named is all" ||
  fail "setup.sh --print differs from all"

# ---- what run brings along --------------------------------------------------
if apt-cache show build-essential >/dev/null 2>&1; then
  if ! apt-cache show $(cat "$TMP/all") >/dev/null 2>&1; then
    for p in $(cat "$TMP/all"); do
      apt-cache show "$p" >/dev/null 2>&1 || fail "setup.sh names $p, which apt does not know"
    done
  fi
  # All alternatives are followed, so this is more than apt would install.
  apt-cache depends --recurse --no-recommends --no-suggests --no-conflicts --no-breaks \
    --no-replaces --no-enhances $(cat "$TMP/run") 2>/dev/null | grep -v '^ ' | tr -d '<>' | sort -u >"$TMP/run.closure"
  sound_servers=$(printf '%s\n' pipewire pipewire-bin pipewire-alsa pipewire-pulse wireplumber pulseaudio jackd jackd1 jackd2 | sort)
  hits=$(comm -12 "$TMP/run.closure" <(echo "$sound_servers"))
  [ -z "$hits" ] && pass "run brings no sound server" || fail "run brings sound servers: $(echo $hits)"
  hits=$(comm -12 "$TMP/run.closure" <(comm -13 "$TMP/run.sorted" "$TMP/all.sorted"))
  [ -z "$hits" ] && pass "run brings none of the other sets' packages" ||
    fail "run brings packages of test or all: $(echo $hits)"
else
  echo "note: apt knows no packages here (no apt-get update yet): the names are not checked"
fi

# ---- what the tests use comes from the test set ------------------------------
# The set that must bring each program or pkg-config module the tests and
# benchmarks use (the scripts skip, and the configure leaves out, what is
# missing, so nothing else would tell).
if dpkg -S /usr/bin/dpkg >/dev/null 2>&1; then
  apt-cache depends --recurse --installed --no-recommends --no-suggests --no-conflicts --no-breaks \
    --no-replaces --no-enhances $(cat "$TMP/test") 2>/dev/null | grep -v '^[ <]' | sort -u >"$TMP/test.installed"
  apt-cache depends --recurse --installed --no-recommends --no-suggests --no-conflicts --no-breaks \
    --no-replaces --no-enhances $(cat "$TMP/all") 2>/dev/null | grep -v '^[ <]' | sort -u >"$TMP/all.installed"
  while read -r set kind name; do
    case "$kind" in
      program) file=$(command -v "$name") ;;
      pkgconfig) file=$(pkg-config --variable=pcfiledir "$name" 2>/dev/null)/$name.pc ;;
      file) file=$name ;;
    esac
    if [ -z "$file" ] || [ ! -e "$file" ]; then
      echo "note: $name is not on this machine: not checked"
      continue
    fi
    owner=$(dpkg -S "$(readlink -f "$file")" 2>/dev/null | head -1 | sed 's/:.*//; s/, .*//')
    [ -n "$owner" ] || owner=$(dpkg -S "$file" 2>/dev/null | head -1 | sed 's/:.*//; s/, .*//')
    grep -qx "$owner" "$TMP/$set.installed" && pass "$set brings $name ($owner)" ||
      fail "$name comes from ${owner:-no package}, which set $set does not bring"
  done <<'TABLE'
test program tmux
test program screen
test program mosh-server
test program mosh-client
test program pipewire
test program wireplumber
test program wpctl
test program dbus-daemon
test program xmp
test program openmpt123
test program ffmpeg
test program ffprobe
test program man
test program dpkg-shlibdeps
test program file
test program lintian
test file /usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf
test file /usr/share/fonts/truetype/dejavu/DejaVuSansCondensed-Bold.ttf
test file /usr/share/fonts/truetype/dejavu/DejaVuSansCondensed-BoldOblique.ttf
test pkgconfig vterm
test pkgconfig libxmp
test pkgconfig freetype2
all program clang
all file /usr/lib/llvm-14/lib/clang/14.0.6/lib/linux/libclang_rt.fuzzer-x86_64.a
all pkgconfig caca
all pkgconfig benchmark
TABLE
  [ -f /usr/lib/x86_64-linux-gnu/cmake/GTest/GTestConfig.cmake ] || [ -n "$(dpkg -S GTestConfig.cmake 2>/dev/null)" ] &&
    { owner=$(dpkg -S GTestConfig.cmake 2>/dev/null | head -1 | sed 's/:.*//'); grep -qx "$owner" "$TMP/test.installed" &&
      pass "test brings GoogleTest ($owner)" || fail "GoogleTest comes from $owner, which test does not bring"; }
fi

# ---- what it does, with fakes for the package tools -------------------------
fake=$TMP/bin
mkdir -p "$fake"
# dpkg-query: installed are the names in $FAKE_INSTALLED.
cat >"$fake/dpkg-query" <<'FAKE'
#!/bin/sh
for p; do :; done
case " $FAKE_INSTALLED " in *" $p "*) printf 'install ok installed' ;; *) exit 1 ;; esac
FAKE
cat >"$fake/apt-get" <<'FAKE'
#!/bin/sh
echo "apt-get $*" >>"$FAKE_LOG"
FAKE
cat >"$fake/sudo" <<'FAKE'
#!/bin/sh
echo "sudo" >>"$FAKE_LOG"
exec "$@"
FAKE
cat >"$fake/id" <<'FAKE'
#!/bin/sh
echo "${FAKE_UID:-1000}"
FAKE
chmod +x "$fake"/*
fake_setup() { env PATH="$fake:$PATH" FAKE_LOG="$TMP/log" QUORVANEL_SETUP_EXTRA= bash "$setup" "$@"; }

: >"$TMP/log"
FAKE_INSTALLED= fake_setup run --print >/dev/null 2>&1
[ ! -s "$TMP/log" ] && pass "--print installs nothing" || fail "--print ran: $(cat "$TMP/log")"

: >"$TMP/log"
installed_some="$(sed -n '1,3p' "$TMP/run" | tr '\n' ' ')"
FAKE_INSTALLED="$installed_some" fake_setup run >"$TMP/out" 2>&1
rc=$?
missing=$(sed '1,3d' "$TMP/run" | tr '\n' ' ' | sed 's/ $//')
[ $rc -eq 0 ] || fail "setup.sh run with fakes: exit $rc: $(cat "$TMP/out")"
grep -qx "apt-get install -y -q --no-install-recommends $missing" "$TMP/log" &&
  pass "installs exactly the missing packages, without recommends" || fail "apt-get was asked: $(cat "$TMP/log")"
grep -qx sudo "$TMP/log" && pass "through sudo when not root" || fail "no sudo for a user: $(cat "$TMP/log")"
grep -qF "$missing" "$TMP/out" && pass "says what it installs" || fail "said: $(cat "$TMP/out")"

: >"$TMP/log"
FAKE_UID=0 FAKE_INSTALLED= fake_setup run >/dev/null 2>&1
grep -qx sudo "$TMP/log" && fail "sudo as root" || pass "no sudo as root"

# Neither root nor sudo: one line, the command to run as root, and no apt.
nosudo=$TMP/nosudo
mkdir -p "$nosudo"
for p in apt-get dpkg-query id; do ln -s "$fake/$p" "$nosudo/$p"; done
for p in bash grep; do ln -s "$(command -v "$p")" "$nosudo/$p"; done
: >"$TMP/log"
env PATH="$nosudo" FAKE_LOG="$TMP/log" FAKE_INSTALLED= QUORVANEL_SETUP_EXTRA= bash "$setup" run >"$TMP/out" 2>&1
rc=$?
all_run=$(tr '\n' ' ' <"$TMP/run" | sed 's/ $//')
if [ $rc -eq 1 ] && [ "$(wc -l <"$TMP/out")" -eq 1 ] && grep -qF "as root, run: apt-get install $all_run" "$TMP/out" &&
  [ ! -s "$TMP/log" ]; then
  pass "neither root nor sudo: one line saying what to run as root"
else
  fail "neither root nor sudo: exit $rc, apt asked: '$(cat "$TMP/log")', said: $(cat "$TMP/out")"
fi

: >"$TMP/log"
FAKE_INSTALLED="$(tr '\n' ' ' <"$TMP/all")" fake_setup all >"$TMP/out" 2>&1
[ ! -s "$TMP/log" ] && [ ! -s "$TMP/out" ] && pass "nothing missing: does and says nothing" ||
  fail "nothing missing, yet: $(cat "$TMP/log" "$TMP/out")"

: >"$TMP/log"
FAKE_INSTALLED= fake_setup runn >"$TMP/out" 2>&1
rc=$?
[ $rc -eq 2 ] && grep -q "unknown argument 'runn'" "$TMP/out" && grep -q -- '--print' "$TMP/out" && [ ! -s "$TMP/log" ] &&
  pass "wrong argument: usage and exit code 2" || fail "wrong argument: exit $rc: $(head -3 "$TMP/out")"

if [ "$FAILS" -gt 0 ]; then
  echo "$FAILS check(s) failed"
  exit 1
fi
echo "all checks passed"
