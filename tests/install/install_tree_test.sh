#!/usr/bin/env bash
# `cmake --install BUILD --prefix P` as a user runs it, into a prefix with a
# space in its name: exactly the files of the show; the launcher started from
# another folder (and through a link) starts the program in P/lib/quorvanel,
# is replaced by it, and passes on its exit status (0 after a key, 1 without
# the module, 143 after SIGTERM), answers --help, -h and --version itself
# and refuses any other argument (exit 2), starting nothing; without the
# program it says so; the capture tool finds the module beside itself; both man
# pages render without warnings and say what they must; the copyright file
# names the holder; and the man page's advice after a kill -9 brings the
# terminal back.
source "$(dirname "$0")/common.sh"
need_program
need_module
command -v man >/dev/null || skip "man is not installed (package man-db)"

prefix="$TMP/pre fix"
cmake --install "$BUILD" --prefix "$prefix" >"$TMP/install.log" 2>&1 ||
  { cat "$TMP/install.log"; fail "cmake --install failed"; finish; }
pkg="$prefix/lib/quorvanel"

# ---- the files -------------------------------------------------------------
want=$(printf '%s\n' bin/quorvanel bin/quorvanel-capture lib/quorvanel/quorvanel \
  lib/quorvanel/quorvanel-capture lib/quorvanel/quorvanel.mod share/man/man1/quorvanel.1.gz \
  share/man/man1/quorvanel-capture.1.gz share/doc/quorvanel/copyright share/doc/quorvanel/changelog.gz | sort)
got=$(cd "$prefix" && find . ! -type d | sed 's|^\./||' | sort)
[ "$got" = "$want" ] && pass "installed files" || fail "installed files are:
$got"
[ -x "$prefix/bin/quorvanel" ] && head -1 "$prefix/bin/quorvanel" | grep -q '^#!/bin/sh' &&
  pass "launcher is a shell script" || fail "launcher is no executable script"
[ "$(readlink -f "$prefix/bin/quorvanel-capture")" = "$(readlink -f "$pkg/quorvanel-capture")" ] &&
  pass "bin/quorvanel-capture leads to lib/quorvanel" || fail "bin/quorvanel-capture leads to $(readlink "$prefix/bin/quorvanel-capture")"
cmp -s "$pkg/quorvanel.mod" "$SRC/quorvanel.mod" && pass "module is the committed one" ||
  fail "installed module differs from $SRC/quorvanel.mod"

# ---- the man page ----------------------------------------------------------
page="$prefix/share/man/man1/quorvanel.1.gz"
MANWIDTH=80 man --warnings -l "$page" >"$TMP/man.txt" 2>"$TMP/man.err"
[ -s "$TMP/man.txt" ] && [ ! -s "$TMP/man.err" ] && pass "man page renders without warnings" ||
  fail "man page: $(head -5 "$TMP/man.err")"
for text in NAME SYNOPSIS "THE TERMINAL IT WANTS" KEYS "EXIT STATUS" SIGNALS "AFTER A KILL -9" FILES \
  "80 x 50" "COLORTERM" "stty sane" "tput rmcup" "143 (SIGTERM)" "SIGTSTP" "quorvanel.mod"; do
  grep -qF -- "$text" "$TMP/man.txt" || fail "man page lacks '$text'"
done
pass "man page sections and advice"
page="$prefix/share/man/man1/quorvanel-capture.1.gz"
MANWIDTH=80 man --warnings -l "$page" >"$TMP/man-capture.txt" 2>"$TMP/man-capture.err"
[ -s "$TMP/man-capture.txt" ] && [ ! -s "$TMP/man-capture.err" ] && pass "capture's man page renders without warnings" ||
  fail "capture's man page: $(head -5 "$TMP/man-capture.err")"
for text in NAME SYNOPSIS "THE COUNTERS" "EXIT STATUS" "--scene N" "--show DIR" "0 to 1023" "512 MiB"; do
  grep -qF -- "$text" "$TMP/man-capture.txt" || fail "capture's man page lacks '$text'"
done
grep -q 'No licence has been granted' "$prefix/share/doc/quorvanel/copyright" &&
  grep -q '^Copyright .* Ostrevandine' "$prefix/share/doc/quorvanel/copyright" &&
  pass "copyright file names the holder and says no licence is granted" || fail "copyright file: $(head -3 "$prefix/share/doc/quorvanel/copyright")"

# ---- the launcher's own answers: they start nothing ------------------------------
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$BUILD/CMakeCache.txt")
# Each case: arguments, exit status, what it prints (a pattern), on which stream.
while IFS='|' read -r args code pattern stream; do
  # shellcheck disable=SC2086
  (cd "$TMP" && timeout 5 "$prefix/bin/quorvanel" $args >"$TMP/out" 2>"$TMP/err" </dev/null)
  got=$?
  if [ "$stream" = out ]; then text=$(cat "$TMP/out"); other="$TMP/err"; else text=$(cat "$TMP/err"); other="$TMP/out"; fi
  if [ $got -eq "$code" ] && printf '%s\n' "$text" | grep -qE -- "$pattern" && [ ! -s "$other" ]; then
    pass "launcher $args: exit $code"
  else
    fail "launcher $args: exit $got (want $code), stdout '$(head -3 "$TMP/out")', stderr '$(head -3 "$TMP/err")'"
  fi
done <<CASES
--help|0|^Exit status: 0 the show ended|out
-h|0|^More in: man quorvanel$|out
--version|0|^quorvanel $version\$|out
--frobnicate|2|^quorvanel: unknown argument '--frobnicate'|err
-x|2|^quorvanel: unknown argument '-x'|err
--help extra|2|^quorvanel: unknown argument 'extra'|err
CASES
[ "$(sh "$prefix/bin/quorvanel" --version | wc -l)" -eq 1 ] && pass "launcher --version: one line" ||
  fail "launcher --version: more than a line"
"$prefix/bin/quorvanel" --help | grep -q 'Keys: any key ends the show' && pass "launcher --help: the keys" ||
  fail "launcher --help says nothing of the keys"

# ---- the launcher ------------------------------------------------------------
run_show "launcher" "\"$prefix/bin/quorvanel\"" 0 none
if [ -n "$SHOW_PID" ]; then
  # exec: the shell's process is the program itself now, in lib/quorvanel.
  exe=$(readlink "/proc/$SHOW_PID/exe")
  [ "$exe" = "$(readlink -f "$pkg/quorvanel")" ] && pass "launcher replaced by the program" ||
    fail "process $SHOW_PID is $exe"
  cwd=$(readlink "/proc/$SHOW_PID/cwd")
  [ "$cwd" = "$(readlink -f "$pkg")" ] && pass "program runs in lib/quorvanel" || fail "program runs in $cwd"
  tm send-keys -t e2e x
  wait_for_text '^EXIT=0$' 15 && pass "launcher: exit status 0 after a key" ||
    fail "launcher: $(pane_text | grep '^EXIT=' || echo 'did not end')"
fi
run_show "launcher, SIGTERM" "\"$prefix/bin/quorvanel\"" 143 TERM

# Through a link elsewhere, without the module: the failure is told and its
# exit status passed on.
mkdir -p "$TMP/links"
ln -s "$prefix/bin/quorvanel" "$TMP/links/q"
mv "$pkg/quorvanel.mod" "$TMP/quorvanel.mod.away"
start_pane 80 50
run_in_pane "cd '$TMP/links' && ./q; echo \"EXIT=\$?\""
if wait_for_text 'Failed Song Loading' 20; then
  pass "link, no module: failure told"
  tm send-keys -t e2e x
  wait_for_text '^EXIT=1$' 20 && pass "link, no module: exit status 1" ||
    fail "link, no module: $(pane_text | grep '^EXIT=' || echo 'did not end')"
else
  fail "link, no module: no failure message: $(pane_text | grep '[^ ]' | head -5)"
fi
mv "$TMP/quorvanel.mod.away" "$pkg/quorvanel.mod"

# A launcher with no program beside it.
mkdir -p "$TMP/broken/bin"
cp "$prefix/bin/quorvanel" "$TMP/broken/bin/"
"$TMP/broken/bin/quorvanel" >"$TMP/broken.out" 2>&1
code=$?
[ $code -eq 127 ] && grep -q 'no program in' "$TMP/broken.out" && pass "broken installation: 127 and a message" ||
  fail "broken installation: exit $code, said '$(cat "$TMP/broken.out")'"

# ---- the capture tool ----------------------------------------------------------
mkdir -p "$TMP/capture"
(cd "$TMP/capture" && "$prefix/bin/quorvanel-capture" --show out --no-video --quiet) >"$TMP/capture.log" 2>&1
code=$?
if [ $code -eq 0 ] && [ -s "$TMP/capture/out/sound.wav" ] && [ -s "$TMP/capture/out/scenes.txt" ]; then
  pass "capture from another folder finds the module beside itself"
else
  fail "capture: exit $code: $(tail -3 "$TMP/capture.log")"
fi
rm -rf "$TMP/capture"

# ---- after a kill -9: the man page's advice ------------------------------------
run_show "kill -9" "\"$prefix/bin/quorvanel\"" - none
if [ -n "$SHOW_PID" ]; then
  kill -9 "$SHOW_PID"
  wait_for_text '^EXIT=137$' 10 || fail "kill -9: the shell did not see the end"
  [ "$(fmt '#{alternate_on}')" = 1 ] && pass "kill -9: left on the alternate screen (as the man page says)" ||
    fail "kill -9: not on the alternate screen: the man page's warning is wrong"
  # reset alone does not leave tmux's alternate screen.
  run_in_pane "reset; echo RESET-DONE"
  wait_for_text 'RESET-DONE' 10 || sleep 2
  [ "$(fmt '#{alternate_on}')" = 1 ] && pass "kill -9: reset alone keeps tmux's alternate screen" ||
    fail "kill -9: reset left the alternate screen: the man page's note is wrong"
  run_in_pane "stty sane; tput rmcup; tput cnorm; tput smam; stty -a > '$TMP/after'"
  wait_for_fmt '#{alternate_on}' 0 10 && pass "kill -9: stty sane and tput rmcup give the screen back" ||
    fail "kill -9: still on the alternate screen after the advice"
  [ "$(fmt '#{cursor_flag}')" = 1 ] && [ "$(fmt '#{wrap_flag}')" = 1 ] && pass "kill -9: cursor and wrapping back" ||
    fail "kill -9: cursor $(fmt '#{cursor_flag}'), wrapping $(fmt '#{wrap_flag}')"
  for _ in 1 2 3 4 5 6 7 8 9 10; do [ -s "$TMP/after" ] && break; sleep 0.1; done
  grep -qE '(^|[ ;])icanon([ ;]|$)' "$TMP/after" && grep -qE '(^|[ ;])echo([ ;]|$)' "$TMP/after" && pass "kill -9: echo and line editing back" ||
    fail "kill -9: after stty sane: $(cat "$TMP/after")"
fi
finish
