#!/usr/bin/env bash
# The show ended from outside: SIGTERM, SIGHUP and SIGINT give the terminal
# back as it was and end the program with 128 + the signal number.
source "$(dirname "$0")/terminal_common.sh"
need_program
need_module

# signal exit-code
run_case() {
  local sig=$1 want=$2 label="SIG$1" title code
  start_pane 80 50
  title=$(fmt '#{pane_title}')
  rm -f "$TMP/before" "$TMP/after" "$TMP/pid"
  run_in_pane "cd '$BUILD' && stty -g > '$TMP/before'; sh -c 'echo \$\$ > $TMP/pid; exec env COLORTERM=truecolor ./quorvanel'; echo \"EXIT=\$?\"; stty -g > '$TMP/after'"
  if ! wait_for_fmt '#{alternate_on}' 1 20; then
    fail "$label: the program's screen did not open"
    return
  fi
  kill -s "$sig" "$(cat "$TMP/pid")"
  if ! wait_for_text '^EXIT=' 10; then
    fail "$label: the program did not end"
    return
  fi
  code=$(pane_text | sed -n 's/^EXIT=//p' | head -1)
  [ "$code" = "$want" ] && pass "$label: exit code $want" || fail "$label: exit code $code, not $want"
  check_given_back "$label" "$title"
}

run_case TERM 143
run_case HUP 129
run_case INT 130
finish
