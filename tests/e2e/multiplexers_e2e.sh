#!/usr/bin/env bash
# Through what many viewers run everything in, in a tmux pane of 80 x 50:
#   mosh    mosh-server and mosh-client over 127.0.0.1: after three seconds
#           of the logo (the show's own frames, the same in every run:
#           scene_play), the screen mosh shows equals the one tmux shows
#           when it is sent the same frames itself, cell for cell, colours
#           included; a key through mosh ends it with exit code 0
#   screen  the show in GNU screen with Debian's default configuration (no
#           alternate screen): a key ends it, and the screen afterwards holds
#           only what the shell wrote (and the show's own notices after it),
#           with no colour left
source "$(dirname "$0")/terminal_common.sh"
case_name=${1:-}
MOSH_PID=
cleanup_multiplexers() {
  [ -n "$MOSH_PID" ] && kill "$MOSH_PID" 2>/dev/null
  e2e_cleanup
}
trap cleanup_multiplexers EXIT

# Both programs get the same terminal description: 256 colours, which mosh
# and tmux show exactly.
PLAY_ENV="env -u COLORTERM -u TMUX TERM=xterm-256color"
FRAMES=125  # three seconds of the logo (scene 3)

# The pane's cells with their colours, lines without trailing blanks.
screen_cells() { tm capture-pane -p -e -t e2e | sed 's/[[:space:]]*$//'; }
# The pane shows colours (a picture).
has_colours() { [ -n "$(pane_colours | sgr_colours | head -1)" ]; }
# The pane shows what tmux alone showed ($TMP/alone).
same_as_alone() {
  screen_cells >"$TMP/mosh"
  cmp -s "$TMP/alone" "$TMP/mosh"
}

run_mosh() {
  command -v mosh-server >/dev/null && command -v mosh-client >/dev/null || skip "mosh is not installed"
  [ -x "$BUILD/scene_play" ] || skip "no $BUILD/scene_play"
  locale -a 2>/dev/null | grep -qiE '^c\.utf-?8$' || skip "no C.UTF-8 locale (mosh needs UTF-8)"
  export LANG=C.UTF-8

  # The frames in tmux alone.
  start_pane 80 50
  run_in_pane "cd '$BUILD' && $PLAY_ENV ./scene_play 3 $FRAMES; echo \"EXIT=\$?\""
  wait_until 10 has_colours || { fail "mosh: tmux alone shows no picture"; return; }
  sleep $((FRAMES * 24 / 1000 + 2))
  screen_cells >"$TMP/alone"
  tm send-keys -t e2e q
  wait_for_text '^EXIT=0$' 10 || fail "mosh: the frames in tmux alone did not end with 0"

  # The same frames through mosh.
  local connect port key
  connect=$(mosh-server new -i 127.0.0.1 -p 60100:60999 -l LANG=C.UTF-8 -- \
    $PLAY_ENV "$BUILD/scene_play" 3 "$FRAMES" 2>"$TMP/mosh-server.err")
  MOSH_PID=$(sed -n 's/.*detached, pid = \([0-9]*\).*/\1/p' "$TMP/mosh-server.err")
  port=$(echo "$connect" | sed -n 's/^MOSH CONNECT \([0-9]*\) .*/\1/p')
  key=$(echo "$connect" | sed -n 's/^MOSH CONNECT [0-9]* \(.*\)$/\1/p')
  [ -n "$port" ] && [ -n "$key" ] || { fail "mosh: mosh-server did not start: $(cat "$TMP/mosh-server.err")"; return; }
  start_pane 80 50
  run_in_pane "env MOSH_KEY='$key' LANG=C.UTF-8 TERM=screen-256color mosh-client 127.0.0.1 $port; echo \"EXIT=\$?\""
  wait_until 10 has_colours || { fail "mosh: no picture through mosh"; return; }
  sleep $((FRAMES * 24 / 1000 + 2))
  # mosh sends its screen's state when it can: a few seconds to settle.
  if wait_until 10 same_as_alone; then
    pass "mosh: the screen equals tmux's alone, cell for cell ($(grep -c . "$TMP/alone") rows, $(sgr_colours <"$TMP/alone" | sort -u | wc -l) colours)"
  else
    local rows
    rows=$(diff <(sed 's/\x1b/\\e/g' "$TMP/alone") <(sed 's/\x1b/\\e/g' "$TMP/mosh") | grep -c '^>')
    fail "mosh: $rows of 50 rows differ from tmux's alone; through mosh: $(pane_text | grep -n '[^ ]' | head -3 | cut -c1-60 | tr '\n' '|')"
  fi
  tm send-keys -t e2e q
  wait_for_text '^EXIT=' 15 && pass "mosh: a key through mosh ends it" || fail "mosh: a key through mosh did not end it"
}

run_screen() {
  command -v screen >/dev/null || skip "GNU screen is not installed"
  need_program
  need_module
  start_pane 80 50
  # Debian's configuration (/etc/screenrc), no user's; a shell with a plain
  # prompt.
  run_in_pane "cd '$BUILD' && env SCREENRC=/dev/null PS1='$ ' screen -q -S quorvanel-e2e-$$ bash --norc --noprofile"
  sleep 1
  run_in_pane "clear; echo 'MARK before the show'"
  wait_for_text '^MARK before the show$' 5 || { fail "screen: no shell in screen"; return; }
  run_in_pane "./quorvanel; echo \"EXIT=\$?\""
  check_intro "screen"
  wait_until 15 has_colours && pass "screen: the picture shows" ||
    fail "screen: no picture in screen"
  sleep 1
  tm send-keys -t e2e q
  if ! wait_for_text '^EXIT=' 10; then
    fail "screen: a key did not end the show"
    return
  fi
  sleep 0.5
  local code others
  code=$(pane_text | sed -n 's/^EXIT=//p' | head -1)
  [ "$code" = 0 ] && pass "screen: exit code 0" || fail "screen: exit code $code"
  # What the shell wrote (the prompt, the exit code) and the show's notices
  # (sound) after the end; nothing of the picture or the intro.
  others=$(pane_text | grep -v -e '^$' -e '^\$ *$' -e '^EXIT=' -e '^Sound: ' -e '^Music: ' | head -3)
  [ -z "$others" ] && pass "screen: the screen holds only the shell's lines" ||
    fail "screen: left on the screen: $(echo "$others" | cut -c1-60 | tr '\n' '|')"
  [ -z "$(pane_colours | sgr_colours)" ] && pass "screen: no colours left" ||
    fail "screen: colours left: $(pane_colours | sgr_colours | sort -u | head -5 | tr '\n' ' ')"
  run_in_pane "exit"
}

case "$case_name" in
  mosh) run_mosh ;;
  screen) run_screen ;;
  *) echo "usage: multiplexers_e2e.sh mosh|screen" >&2; exit 2 ;;
esac
finish
