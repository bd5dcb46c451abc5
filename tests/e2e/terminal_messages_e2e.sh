#!/usr/bin/env bash
# What reaches standard error while the program's screen is up:
#   held             a line written meanwhile (by the terminal platform's own
#                    driver) is not drawn into the picture and appears after
#                    the terminal is given back, with TMPDIR naming a folder
#                    that does not exist as well as with none set
#   server-killed    the sound server is killed while the real show plays
#                    (private PipeWire, tests/e2e/sound_path.sh): afterwards
#                    the terminal shows the program's own one-line notice and
#                    none of the sound libraries' complaints
# Usage: terminal_messages_e2e.sh [CASE] (all cases when none is given).
source "$(dirname "$0")/terminal_common.sh"
here=$(cd "$(dirname "$0")" && pwd)
need_program
DRIVER=$BUILD/platform_pty_child
cases=("$@")
[ ${#cases[@]} -gt 0 ] || cases=(held server-killed)

# The lines of the pane's normal screen once the program has ended (the intro
# was cleared when the show's screen opened), without the shell's own.
lines_after_intro() { pane_text | grep -v '^$' | grep -v '^EXIT=' | grep -v '^\$ *$'; }

# label environment
held_case() {
  local label=$1 env=$2 code
  [ -x "$DRIVER" ] || { fail "$label: no $DRIVER"; return; }
  start_pane 80 50
  : >"$TMP/bytes"
  tm pipe-pane -O -t e2e "cat >> '$TMP/bytes'"
  run_in_pane "env $env '$DRIVER' message; echo \"EXIT=\$?\""
  wait_for_fmt '#{alternate_on}' 1 10 || { fail "$label: the screen did not open"; return; }
  # The line is written at the driver's fifth frame (0.12 s).
  sleep 0.6
  pane_text | grep -q 'a message during the show' && fail "$label: the line was drawn into the picture" ||
    pass "$label: nothing drawn into the picture"
  tm send-keys -t e2e q
  wait_for_text '^EXIT=' 10 || { fail "$label: a key did not end it"; return; }
  code=$(pane_text | sed -n 's/^EXIT=//p' | head -1)
  [ "$code" = 0 ] && pass "$label: exit code 0" || fail "$label: exit code $code"
  pane_text | grep -q '^a message during the show$' && pass "$label: the line appears after the give-back" ||
    fail "$label: the line was lost: $(pane_text | grep '[^ ]' | tr '\n' '|')"
  # What reached the terminal: the line once, after the program's screen was left.
  local left line
  left=$(grep -abo $'\e\[?1049l' "$TMP/bytes" | tail -1 | cut -d: -f1)
  line=$(grep -abo 'a message during the show' "$TMP/bytes" | cut -d: -f1 | tr '\n' ' ')
  [ -n "$left" ] && [ -n "$line" ] && [ "${line% }" -gt "$left" ] && [ "$(echo $line | wc -w)" = 1 ] &&
    pass "$label: written once, after the screen was left" ||
    fail "$label: the line reached the terminal at byte(s) ${line:-none}, the screen was left at ${left:-never}"
}

server_killed_case() {
  local label="server killed" sound=$TMP/sound rc=0 code notice others pipewire
  need_module
  bash "$here/sound_path.sh" check || rc=$?
  [ $rc -eq 0 ] || { echo "SKIP: $label: no sound path here"; return; }
  bash "$here/sound_path.sh" start "$sound" || { fail "$label: the sound path did not start"; return; }
  pipewire=$(sed -n 2p "$sound/pids")
  start_pane 80 50
  run_in_pane "(. '$sound/env' && cd '$BUILD' && exec env COLORTERM=truecolor ./quorvanel); echo \"EXIT=\$?\""
  if ! wait_for_fmt '#{alternate_on}' 1 20; then
    fail "$label: the program's screen did not open"
    bash "$here/sound_path.sh" stop "$sound"
    return
  fi
  # Playing through the server for a while, then the server is gone.
  sleep 3
  kill -KILL "$pipewire"
  # The stall watch takes over within a second or so; the show goes on.
  sleep 3
  [ "$(fmt '#{alternate_on}')" = 1 ] && pass "$label: the show goes on" || fail "$label: the show ended"
  tm send-keys -t e2e q
  if ! wait_for_text '^EXIT=' 15; then
    fail "$label: a key did not end it"
    bash "$here/sound_path.sh" stop "$sound"
    return
  fi
  bash "$here/sound_path.sh" stop "$sound"
  code=$(pane_text | sed -n 's/^EXIT=//p' | head -1)
  [ "$code" = 0 ] && pass "$label: exit code 0" || fail "$label: exit code $code"
  notice=$(lines_after_intro | grep -c '^Sound: ')
  others=$(lines_after_intro | grep -v '^Sound: ')
  [ "$notice" = 1 ] && pass "$label: the program's one notice: $(lines_after_intro | grep '^Sound: ')" ||
    fail "$label: $notice notices of the program's"
  [ -z "$others" ] && pass "$label: no other lines" || fail "$label: other lines reached the terminal:
$others"
}

for c in "${cases[@]}"; do
  case "$c" in
    held)
      held_case "held, TMPDIR unset" "-u TMPDIR"
      held_case "held, TMPDIR=/nonexistent" "TMPDIR=/nonexistent"
      ;;
    server-killed) server_killed_case ;;
    *) echo "usage: terminal_messages_e2e.sh [held|server-killed]"; exit 2 ;;
  esac
done
finish
