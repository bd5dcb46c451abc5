#!/usr/bin/env bash
# Started where there is no module: the intro, the failure lines, a key, and
# the program ends with exit code 1 without opening its screen; the terminal
# is as before.
source "$(dirname "$0")/terminal_common.sh"
need_program

start_pane 80 50
title=$(fmt '#{pane_title}')
mkdir -p "$TMP/empty"
run_in_pane "cd '$TMP/empty' && stty -g > '$TMP/before'; '$BUILD/quorvanel'; echo \"EXIT=\$?\"; stty -g > '$TMP/after'"
check_intro "no module"
# The two failure lines come below the intro, one after the other, whole
# (a line about the sound, which may come too, is neither); then the program
# waits for a key.
failure_lines_shown() {
  pane_text | grep -x -A1 'Error: Failed Song Loading\.\.\.' | tail -1 | grep -qx 'File not found'
}
if wait_until 10 failure_lines_shown; then
  pass "no module: failure lines shown"
else
  fail "no module: no failure lines: $(pane_text | grep '[^ ]')"
fi
[ "$(fmt '#{pane_current_command}')" = quorvanel ] && pass "no module: waits for a key" ||
  fail "no module: the program is not running: $(fmt '#{pane_current_command}')"
wait_for_text '^EXIT=' 1 && fail "no module: ended before a key was pressed"
tm send-keys -t e2e Escape
if wait_for_text '^EXIT=' 10; then
  code=$(pane_text | sed -n 's/^EXIT=//p' | head -1)
  [ "$code" = 1 ] && pass "no module: exit code 1" || fail "no module: exit code $code"
else
  fail "no module: a key did not end it"
fi
[ "$(fmt '#{alternate_on}')" = 0 ] && pass "no module: screen never opened" || fail "no module: screen open"
check_given_back "no module" "$title"
finish
