#!/usr/bin/env bash
# The colours the show sends to a real terminal (tmux, 80 x 50), taken from
# the program's output on its way into the pane over the first 25 s of the
# show (the star, the first logo): in 24-bit form only the VGA colours, as
# 38;2;R;G;B (48;2 for backgrounds), or as 38;5;16 and 38;5;231 for black and
# white, the only ones that are 256-colour entries exactly; in 256-colour
# form only the entries nearest to the VGA colours. Both forms must show
# several colours, and no 16-colour codes.
source "$(dirname "$0")/terminal_common.sh"
need_program
need_module

# The VGA colours 0..15 in 24-bit form as the encoder writes them, and their
# nearest 256-colour entries.
DIRECT="5;16 2;0;0;170 2;0;170;0 2;0;170;170 2;170;0;0 2;170;0;170 2;170;85;0 2;170;170;170
2;85;85;85 2;85;85;255 2;85;255;85 2;85;255;255 2;255;85;85 2;255;85;255 2;255;255;85 5;231"
NEAREST="5;16 5;19 5;34 5;37 5;124 5;127 5;130 5;248 5;240 5;63 5;83 5;87 5;203 5;207 5;227 5;231"

# label environment allowed-colours
run_case() {
  local label=$1 env=$2 allowed=$3 raw=$TMP/$1.raw used bad seen
  start_pane 80 50
  tm pipe-pane -t e2e "cat >'$raw'"
  run_in_pane "cd '$BUILD' && env $env ./quorvanel; echo \"EXIT=\$?\""
  if ! wait_for_fmt '#{alternate_on}' 1 20; then
    fail "$label: the program's screen did not open"
    return
  fi
  sleep 25
  tm send-keys -t e2e q
  wait_for_text '^EXIT=' 10 || fail "$label: a key did not end the show"
  tm pipe-pane -t e2e
  # Every colour the SGR codes set, foreground and background alike.
  used=$(grep -aoE $'\e\\[[0-9;]*m' "$raw" | sgr_colours | sed 's/^[fb]g //' | sort -u)
  bad=$(for c in $used; do echo " $allowed " | tr '\n' ' ' | grep -qF " $c " || echo "$c"; done)
  seen=$(echo "$used" | grep -c .)
  if [ -n "$bad" ]; then
    fail "$label: colours that are not the VGA ones: $(echo $bad)"
  elif [ "$seen" -lt 4 ]; then
    fail "$label: only $seen colours in 25 s of the show: $(echo $used)"
  else
    pass "$label: $seen colours, all of them the VGA ones: $(echo $used)"
  fi
}

run_case "24-bit" "COLORTERM=truecolor TERM=xterm-256color" "$DIRECT"
run_case "256 colours" "-u COLORTERM TERM=xterm-256color" "$NEAREST"
finish
