#!/usr/bin/env bash
# `make run` in a fresh build folder on what the run set alone provides, then
# the configure of `make test` in the same folder and back:
#   1. make run configures, builds only what the show needs (the program, its
#      module and the two tools the build runs: no test, benchmark or other
#      tool), and starts the show in this terminal; a key ends it, exit 0;
#   2. configured with the tests and benchmarks on, on the run set alone,
#      the configure succeeds and says what it leaves out, and the whole
#      build (the capture and timing tools too) succeeds;
#   3. the programs link only libraries of the run set's packages;
#   4. with every package there, the same folder gets the tests (one is
#      built and passes), and make run's configure turns them off again.
# How real: pkg-config sees only the .pc files of the run packages and of the
# installed packages they depend on, and CMake's find_package of GoogleTest
# and Google Benchmark is disabled. The compiler still sees all of
# /usr/include; check 3 is what tells a stray library.
source "$(dirname "$0")/common.sh"
command -v tmux >/dev/null || skip "tmux is not installed"
command -v make >/dev/null || skip "make is not installed"
mapfile -t run_set < <(set_packages run)
for p in "${run_set[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' ||
    skip "$p of the run set is not installed (make run would install it)"
done
jobs=3
build=$TMP/build

# pkg-config's view of a machine with only the run set.
installed_closure "${run_set[@]}" >"$TMP/run.closure"
pc=$TMP/pkgconfig
mkdir -p "$pc"
while read -r p; do
  dpkg -L "$p" 2>/dev/null | grep '\.pc$' | while read -r f; do [ -f "$f" ] && ln -sf "$f" "$pc/"; done
done <"$TMP/run.closure"
run_only_env="PKG_CONFIG_LIBDIR=$pc PKG_CONFIG_PATH="
run_only_flags="-DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON"
echo "pkg-config sees: $(ls "$pc" | tr '\n' ' ')"

# The configure command a make target runs (as the Makefile has it), with
# CMAKE_FLAGS given; run from the top of the tree.
make_configure() {
  make -C "$SRC" -n -s "$1" BUILD="$build" CMAKE_FLAGS="$2" | grep -m1 '^cmake -S' | sed 's| *>/dev/null$||'
}

# The executables at the top of the build folder, one a line.
programs() { find "$build" -maxdepth 1 -type f -perm -u+x -printf '%f\n' | sort; }

# ---- 1. make run --------------------------------------------------------------
start_pane 80 50
run_in_pane "cd '$SRC' && env $run_only_env make run BUILD='$build' JOBS=$jobs CMAKE_FLAGS='$run_only_flags' 2>'$TMP/make.err'; echo \"EXIT=\$?\""
if wait_for_fmt '#{alternate_on}' 1 400; then
  pass "make run: the show starts"
  wait_for_fmt '#{pane_title}' 'Ostrevandine Textmodesystem' 5 || true
  tm send-keys -t e2e x
  wait_for_text '^EXIT=0$' 20 && pass "make run: a key ends it, exit 0" ||
    fail "make run: $(pane_text | grep '^EXIT=' || echo 'did not end')"
else
  fail "make run: the show did not start: $(pane_text | grep '[^ ]' | tail -5) $(tail -5 "$TMP/make.err")"
fi
want=$(printf '%s\n' artconv quorvanel quorvanel-modgen | sort)
[ "$(programs)" = "$want" ] && pass "make run builds only the show and its build tools" ||
  fail "make run built: $(programs | tr '\n' ' ')"
[ -f "$build/quorvanel.mod" ] && pass "make run: the module beside the program" || fail "no $build/quorvanel.mod"
grep -q '^QUORVANEL_TESTS:BOOL=OFF' "$build/CMakeCache.txt" && grep -q '^QUORVANEL_BENCH:BOOL=OFF' "$build/CMakeCache.txt" &&
  pass "make run: tests and benchmarks off" || fail "make run left the tests or benchmarks on"

# ---- 2. everything on, on the run set alone --------------------------------------
if env $run_only_env cmake -S "$SRC" -B "$build" $run_only_flags -DQUORVANEL_TESTS=ON -DQUORVANEL_BENCH=ON \
  >"$TMP/configure.out" 2>"$TMP/configure.err"; then
  pass "configure with tests and benchmarks on, run set alone"
else
  fail "configure on the run set alone failed: $(tail -20 "$TMP/configure.err")"
fi
for said in "GoogleTest (libgtest-dev) is missing" "quorvanel-bench is skipped" "the art tool is skipped"; do
  grep -qF "$said" "$TMP/configure.err" && pass "configure says: $said" ||
    fail "configure does not say '$said': $(cat "$TMP/configure.err")"
done
if env $run_only_env cmake --build "$build" -j $jobs >"$TMP/build.log" 2>&1; then
  pass "the whole build on the run set alone"
else
  fail "build on the run set alone: $(grep -E -A3 'error|Error' "$TMP/build.log" | head -20)"
fi
for p in quorvanel-capture quorvanel-timeline; do
  [ -x "$build/$p" ] && pass "$p built" || fail "$p not built"
done
programs | grep -E '_tests$|quorvanel-bench' && fail "tests or benchmarks built without their packages"

# ---- 3. the libraries the programs link ----------------------------------------
before=$FAILS
for bin in quorvanel quorvanel-capture quorvanel-timeline; do
  for lib in $(linked_libraries "$build/$bin"); do
    p=$(package_of "$lib")
    grep -qx "$p" "$TMP/run.closure" || fail "$bin links $lib of ${p:-no package}, which the run set does not bring"
  done
done
[ "$FAILS" = "$before" ] && pass "the programs link only libraries the run set brings"

# ---- 4. the tests' configure in the same folder, and back -------------------------
# make test's configure, every package seen.
configure=$(make_configure test "-DCMAKE_DISABLE_FIND_PACKAGE_GTest=OFF -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=OFF")
echo "make test configures: $configure"
(cd "$SRC" && eval "$configure") >"$TMP/configure2.out" 2>&1 ||
  fail "make test's configure after make run: $(tail -20 "$TMP/configure2.out")"
if grep -q 'GoogleTest (libgtest-dev) is missing' "$TMP/configure2.out"; then
  echo "note: GoogleTest is not installed here: the unit tests' part is not checked"
else
  cmake --build "$build" -j $jobs --target sines_tests >"$TMP/build2.log" 2>&1 ||
    fail "sines_tests after make run: $(tail -n 5 "$TMP/build2.log")"
  n=$(cd "$build" && ctest -N -R '^Sines\.' | sed -n 's/^Total Tests: //p')
  if [ "${n:-0}" -gt 0 ] && (cd "$build" && ctest -R '^Sines\.' >"$TMP/ctest.log" 2>&1); then
    pass "after make run, the same folder builds and passes tests ($n of sines)"
  else
    fail "tests after make run: ${n:-0} listed; $(tail -n 5 "$TMP/ctest.log" 2>/dev/null)"
  fi
fi
# make run's configure again.
configure=$(make_configure run "-DCMAKE_BUILD_TYPE=RelWithDebInfo")
(cd "$SRC" && eval "$configure") >/dev/null 2>&1 &&
  cmake --build "$build" -j $jobs --target quorvanel soundtrack >"$TMP/build3.log" 2>&1 &&
  grep -q '^QUORVANEL_TESTS:BOOL=OFF' "$build/CMakeCache.txt" && pass "and make run's configure turns them off again" ||
  fail "back to make run's configure: $(tail -5 "$TMP/build3.log")"
finish
