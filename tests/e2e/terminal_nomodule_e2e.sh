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
# The failure lines come below the intro; then the program waits for a key.
if wait_for_text 'ound' 10; then
  pass "no module: failure lines shown"
else
  fail "no module: no failure lines: $(pane_text | grep '[^ ]')"
fi
sleep 0.5
pane_text | grep -q '^EXIT=' && fail "no module: ended before a key was pressed"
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
