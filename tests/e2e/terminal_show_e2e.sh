#!/usr/bin/env bash
# The show in a real terminal (tmux) at 80 x 50, 80 x 24 and 120 x 60: the
# intro text, then the program's own screen with its title and the black
# frame (or, when the terminal is too small, the message with both sizes, and
# the picture once it is made larger), a key ends it with exit code 0, and
# afterwards the terminal is as before.
source "$(dirname "$0")/terminal_common.sh"
need_program
need_module

# label cols rows environment
run_case() {
  local label=$1 cols=$2 rows=$3 env=$4 title code
  start_pane "$cols" "$rows"
  title=$(fmt '#{pane_title}')
  rm -f "$TMP/before" "$TMP/after"
  run_in_pane "cd '$BUILD' && stty -g > '$TMP/before'; env $env ./quorvanel; echo \"EXIT=\$?\"; stty -g > '$TMP/after'"
  check_intro "$label"
  if ! wait_for_fmt '#{alternate_on}' 1 15; then
    fail "$label: the program's screen did not open"
    return
  fi
  wait_for_fmt '#{pane_title}' 'Ostrevandine Textmodesystem' 5 && pass "$label: title" ||
    fail "$label: title is '$(fmt '#{pane_title}')'"
  [ "$(fmt '#{cursor_flag}')" = 0 ] && pass "$label: no cursor" || fail "$label: cursor shown"
  if [ "$rows" -lt 50 ] || [ "$cols" -lt 80 ]; then
    if wait_for_text 'needs 80 x 50' 5 && pane_text | grep -q "has $cols x $rows" &&
      pane_text | grep -q 'Terminal too small'; then
      pass "$label: too-small message"
    else
      fail "$label: no too-small message: $(pane_text | grep '[^ ]')"
    fi
    # Made large enough, the terminal shows the picture, centred.
    tm resize-window -t e2e -x 100 -y 56
    check_black_frame "$label grown to 100x56"
    wait_until 5 picture_below_row 3 && pass "$label grown to 100x56: picture centred" ||
      fail "$label grown to 100x56: picture not centred"
  else
    check_black_frame "$label"
    if [ "$rows" -gt 50 ]; then
      # Centred: the rows above the picture keep the terminal's colours.
      wait_until 5 picture_below_row $(((rows - 50) / 2)) && pass "$label: picture centred" ||
        fail "$label: picture not centred"
    fi
  fi
  tm send-keys -t e2e q
  if ! wait_for_text '^EXIT=' 10; then
    fail "$label: a key did not end the show"
    return
  fi
  code=$(pane_text | sed -n 's/^EXIT=//p' | head -1)
  [ "$code" = 0 ] && pass "$label: exit code 0" || fail "$label: exit code $code"
  check_given_back "$label" "$title"
}

run_case "80x50 24-bit" 80 50 "COLORTERM=truecolor"
run_case "80x24" 80 24 ""
run_case "120x60 256 colours" 120 60 "TERM=xterm-256color"
finish
