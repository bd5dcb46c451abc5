#!/usr/bin/env bash
# Started in the background from an interactive shell (`./quorvanel &`), the
# program leaves the terminal alone: no byte of its own reaches the pane, the
# terminal settings, the screen, the cursor and the title stay the shell's,
# and Ctrl+C at the prompt still works. After `fg` it takes the terminal
# (without a SIGCONT: the job was never stopped), a key ends it with exit code
# 0, and the terminal is as before. Stopped by a signal no handler sees
# (SIGSTOP) and continued in the background with `bg`, it gives the screen
# back and leaves the shell's settings alone, until `fg` again. A job that is
# never brought forward runs to its end and exits with 0 without having
# touched the terminal (the terminal platform's own driver, whose show is
# short, stands in for the whole show there).
source "$(dirname "$0")/terminal_common.sh"
need_program
need_module
DRIVER=$BUILD/platform_pty_child
[ -x "$DRIVER" ] || skip "no $DRIVER"

# The terminal settings as seen from outside the pane (the prompt's own, with
# readline's changes: any change the program made shows here).
outside_stty() { stty -g <"$(fmt '#{pane_tty}')"; }

# Everything written to the pane from now on goes to $TMP/bytes.
record_pane() {
  : >"$TMP/bytes"
  tm pipe-pane -O -t e2e "cat >> '$TMP/bytes'"
}

# Sequences and text only the program or the driver write.
PROGRAM_BYTES=($'\e[?1049h' $'\e[?25l' $'\e[?7l' $'\e[22;0t' $'\e]0;' $'\e[?2026h' 'Ostrevandine' 'Please Wait'
  'a notice at the start')
program_bytes_seen() {
  local p args=()
  for p in "${PROGRAM_BYTES[@]}"; do args+=(-e "$p"); done
  grep -aqF "${args[@]}" "$TMP/bytes"
}

# Watches the pane for SECONDS while the job runs in the background: the
# settings, the screen, the cursor and the title must not change.
watch_untouched() {
  local label=$1 seconds=$2 settings=$3 title=$4 i changed=""
  for ((i = 0; i < seconds * 10; i++)); do
    [ "$(fmt '#{alternate_on}')" = 0 ] || changed="$changed alternate-screen"
    [ "$(fmt '#{cursor_flag}')" = 1 ] || changed="$changed cursor"
    [ "$(fmt '#{pane_title}')" = "$title" ] || changed="$changed title"
    [ "$(outside_stty)" = "$settings" ] || changed="$changed stty"
    [ -n "$changed" ] && break
    sleep 0.1
  done
  [ -z "$changed" ] && pass "$label: terminal untouched for ${seconds} s" || fail "$label: changed in the background:$changed"
  program_bytes_seen && fail "$label: the program wrote to the terminal from the background: $(cat -v "$TMP/bytes" | head -c 200)" ||
    pass "$label: no byte of the program's reached the terminal"
  pane_text | grep -q '^MARK before the show$' && pass "$label: the shell's screen kept" ||
    fail "$label: the shell's screen was cleared"
}

# Ctrl+C at the prompt ends a foreground command while the job runs on.
check_ctrl_c() {
  local label=$1
  run_in_pane "sleep 30; echo SLEPT"
  sleep 0.5
  tm send-keys -t e2e C-c
  run_in_pane "echo AFTER-CTRL-C"
  if wait_for_text '^AFTER-CTRL-C$' 5 && ! pane_text | grep -q '^SLEPT$'; then
    pass "$label: Ctrl+C at the prompt works"
  else
    fail "$label: Ctrl+C at the prompt did not end the command"
  fi
}

# ---- the program, brought forward with fg ---------------------------------------
start_pane 80 50
title=$(fmt '#{pane_title}')
rm -f "$TMP/before" "$TMP/after"
run_in_pane "cd '$BUILD' && stty -g > '$TMP/before'; clear; echo 'MARK before the show'"
wait_for_text '^MARK before the show$' 5
sleep 0.3
settings=$(outside_stty)
record_pane
run_in_pane "COLORTERM=truecolor ./quorvanel &"
sleep 0.5
check_ctrl_c "fg"
# Past the intro (3 s) and into the show's own screen, were it in front.
watch_untouched "fg" 5 "$settings" "$title"
record_pane
run_in_pane "fg; echo \"EXIT=\$?\"; stty -g > '$TMP/after'"
if wait_for_fmt '#{alternate_on}' 1 5; then
  pass "fg: the program took the terminal"
  wait_for_fmt '#{pane_title}' 'Ostrevandine Textmodesystem' 3 && pass "fg: title set" || fail "fg: title is '$(fmt '#{pane_title}')'"
  [ "$(fmt '#{cursor_flag}')" = 0 ] && pass "fg: no cursor" || fail "fg: cursor shown"
  [ "$(outside_stty)" != "$settings" ] && stty -a <"$(fmt '#{pane_tty}')" | grep -q -- '-isig' &&
    pass "fg: keys read raw" || fail "fg: raw mode not applied after fg"
  sleep 0.5
  # A key then ends it as always (no Enter needed).
  tm send-keys -t e2e x
  if wait_for_text '^EXIT=' 10; then
    code=$(pane_text | sed -n 's/^EXIT=//p' | head -1)
    [ "$code" = 0 ] && pass "fg: a key gives exit code 0" || fail "fg: exit code $code"
    check_given_back "fg" "$title"
    # Taken whole before the first frame: nothing drawn over the shell's screen.
    first_screen=$(grep -abo $'\e\[?1049h' "$TMP/bytes" | head -1 | cut -d: -f1)
    first_frame=$(grep -abo $'\e\[?2026h' "$TMP/bytes" | head -1 | cut -d: -f1)
    [ -n "$first_screen" ] && [ -n "$first_frame" ] && [ "$first_screen" -lt "$first_frame" ] &&
      pass "fg: the screen opened before the first frame" ||
      fail "fg: a frame before the screen opened (screen at byte ${first_screen:-none}, frame at ${first_frame:-none})"
  else
    fail "fg: a key did not end the program: $(pane_text | grep "[^ ]" | tail -5 | tr "\n" "|") alt=$(fmt "#{alternate_on}")"
    tm send-keys -t e2e Enter
  fi
else
  fail "fg: the program did not take the terminal after fg"
fi

# ---- stopped in front, continued behind with bg, then fg --------------------------
start_pane 80 50
title=$(fmt '#{pane_title}')
rm -f "$TMP/before" "$TMP/after" "$TMP/pid"
run_in_pane "cd '$BUILD' && stty -g > '$TMP/before'"
sleep 0.3
settings=$(outside_stty)
run_in_pane "sh -c 'echo \$\$ > $TMP/pid; exec env COLORTERM=truecolor ./quorvanel'"
if wait_for_fmt '#{alternate_on}' 1 15; then
  kill -STOP "$(cat "$TMP/pid")"
  wait_for_text 'Stopped' 5 || fail "bg: the shell did not see the stop"
  sleep 0.3
  run_in_pane "bg"
  wait_for_fmt '#{alternate_on}' 0 5 && pass "bg: the screen given back in the background" ||
    fail "bg: still on the program's screen in the background"
  [ "$(fmt '#{cursor_flag}')" = 1 ] && pass "bg: cursor shown" || fail "bg: cursor hidden"
  wait_for_fmt '#{pane_title}' "$title" 3 && pass "bg: title given back" || fail "bg: title is '$(fmt '#{pane_title}')'"
  sleep 1
  [ "$(outside_stty)" = "$settings" ] && pass "bg: the shell's settings left alone" ||
    fail "bg: the settings changed in the background"
  [ "$(fmt '#{alternate_on}')" = 0 ] && pass "bg: left alone while behind" || fail "bg: the screen came back while behind"
  run_in_pane "fg; echo \"EXIT=\$?\"; stty -g > '$TMP/after'"
  if wait_for_fmt '#{alternate_on}' 1 5; then
    pass "bg: taken again after fg"
    sleep 0.5
    tm send-keys -t e2e x
    if wait_for_text '^EXIT=' 10; then
      code=$(pane_text | sed -n 's/^EXIT=//p' | head -1)
      [ "$code" = 0 ] && pass "bg: a key gives exit code 0" || fail "bg: exit code $code"
      check_given_back "bg" "$title"
    else
      fail "bg: a key did not end the program"
    fi
  else
    fail "bg: not taken again after fg"
  fi
else
  fail "bg: the program's screen did not open"
fi

# ---- never brought forward: runs to its end ------------------------------------
start_pane 80 50
title=$(fmt '#{pane_title}')
run_in_pane "clear; echo 'MARK before the show'"
wait_for_text '^MARK before the show$' 5
sleep 0.3
settings=$(outside_stty)
record_pane
# 150 frames of 24 ms: about 3.6 s.
run_in_pane "'$DRIVER' show 150 & echo \"JOB=\$!\""
wait_for_text '^JOB=' 5
watch_untouched "background to the end" 4 "$settings" "$title"
job=$(pane_text | sed -n 's/^JOB=//p' | head -1)
for ((i = 0; i < 100; i++)); do kill -0 "$job" 2>/dev/null || break; sleep 0.1; done
run_in_pane "wait $job; echo \"BGEXIT=\$?\""
if wait_for_text '^BGEXIT=' 5; then
  code=$(pane_text | sed -n 's/^BGEXIT=//p' | head -1)
  [ "$code" = 0 ] && pass "background to the end: exit code 0" || fail "background to the end: exit code $code"
else
  fail "background to the end: it did not end"
fi
program_bytes_seen && fail "background to the end: the driver wrote to the terminal" ||
  pass "background to the end: nothing written, start to end"
[ "$(outside_stty)" = "$settings" ] && pass "background to the end: settings as before" ||
  fail "background to the end: settings changed"

# ---- never brought forward, with a notice on standard error at the start ---------
# Held like everything else until the end: then it comes, once.
start_pane 80 50
title=$(fmt '#{pane_title}')
run_in_pane "clear; echo 'MARK before the show'"
wait_for_text '^MARK before the show$' 5
sleep 0.3
settings=$(outside_stty)
record_pane
# 250 frames of 24 ms: about 6 s, of which 3 are watched.
run_in_pane "'$DRIVER' notice 250 & echo \"JOB=\$!\""
wait_for_text '^JOB=' 5
watch_untouched "a notice in the background" 3 "$settings" "$title"
job=$(pane_text | sed -n 's/^JOB=//p' | head -1)
for ((i = 0; i < 150; i++)); do kill -0 "$job" 2>/dev/null || break; sleep 0.1; done
run_in_pane "wait $job; echo \"BGEXIT=\$?\""
if wait_for_text '^BGEXIT=' 5; then
  count=$(pane_text | grep -c 'a notice at the start')
  [ "$count" = 1 ] && pass "a notice in the background: written once, at the end" ||
    fail "a notice in the background: seen $count times after the end"
else
  fail "a notice in the background: it did not end"
fi
finish
