#!/usr/bin/env bash
# The user's screen from before the show survives the intro's clearing: it is
# in the terminal's scrollback afterwards, each line once, in order, whether
# the terminal keeps what a clearing removes (tmux's scroll-on-clear, VTE,
# alacritty) or drops it (xterm, konsole: tmux with scroll-on-clear off).
# After a failed start the intro and the failure lines stay on the screen,
# and the user's screen is in the scrollback above them.
source "$(dirname "$0")/terminal_common.sh"
need_program
need_module

# The pane's scrollback and screen, top to bottom.
everything() { tm capture-pane -p -S - -E - -t e2e; }

# label: the user's lines are there once each, in order.
check_user_lines() {
  local label=$1 want got
  want=$(seq 1 30 | sed 's/^/user line /')
  got=$(everything | grep '^user line ')
  if [ "$got" = "$want" ]; then
    pass "$label: the user's screen is in the scrollback"
  else
    fail "$label: the user's lines afterwards are: $(echo "$got" | head -3 | tr '\n' '|')... ($(echo "$got" | grep -c .) lines)"
  fi
}

# label scroll-on-clear directory: a pane with the user's lines, then the program
run_case() {
  local label=$1 clear_keeps=$2 dir=$3 code
  start_pane 80 50
  tm set -g scroll-on-clear "$clear_keeps" 2>/dev/null || { echo "SKIP: $label: this tmux has no scroll-on-clear"; return 1; }
  run_in_pane "clear; for i in \$(seq 1 30); do echo \"user line \$i\"; done"
  wait_for_text '^user line 30$' 5
  run_in_pane "cd '$dir' && COLORTERM=truecolor '$BUILD/quorvanel'; echo \"EXIT=\$?\""
}

for keeps in off on; do
  label="show, scroll-on-clear $keeps"
  run_case "$label" "$keeps" "$BUILD" || continue
  wait_for_fmt '#{alternate_on}' 1 15 || { fail "$label: the screen did not open"; continue; }
  tm send-keys -t e2e q
  wait_for_text '^EXIT=0$' 10 || { fail "$label: no exit code 0"; continue; }
  check_user_lines "$label"

  label="failed start, scroll-on-clear $keeps"
  mkdir -p "$TMP/empty"
  run_case "$label" "$keeps" "$TMP/empty" || continue
  wait_for_text 'ound' 10 || { fail "$label: no failure lines"; continue; }
  failure=$(pane_text | sed -n '/^Please Wait\.\.\.$/,$p' | sed '1d' | grep -v '^$')
  tm send-keys -t e2e Escape
  wait_for_text '^EXIT=1$' 10 || { fail "$label: no exit code 1"; continue; }
  [ "$(fmt '#{alternate_on}')" = 0 ] || fail "$label: the screen opened"
  screen=$(pane_text)
  if echo "$screen" | grep -qx 'Please Wait\.\.\.' && [ -n "$failure" ] &&
    [ "$(echo "$screen" | sed -n '/^Please Wait\.\.\.$/,$p' | sed '1d' | grep -v '^$' | grep -v '^EXIT=' | grep -v '^\$')" = "$failure" ]; then
    pass "$label: intro and failure lines readable after the exit"
  else
    fail "$label: after the exit the screen shows: $(echo "$screen" | grep '[^ ]' | tr '\n' '|')"
  fi
  check_user_lines "$label"
done
finish
