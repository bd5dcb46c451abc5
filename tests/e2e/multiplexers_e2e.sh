#!/usr/bin/env bash
# Through what many viewers run everything in, in a tmux pane of 80 x 50:
#   mosh    mosh-server and mosh-client over 127.0.0.1: after three seconds
#           of the logo, and of the greetings (whose rows scroll), the
#           show's own frames, the same in every run (scene_play), the
#           screen mosh shows equals the one tmux shows when it is sent the
#           same frames itself, cell for cell, colours included; a key
#           through mosh ends it
#   screen  the same two scenes through GNU screen with Debian's default
#           configuration (no alternate screen); then the show in it: a key
#           ends it, and the screen afterwards holds only what the shell
#           wrote (and the show's own notices after it), with no colour left
source "$(dirname "$0")/terminal_common.sh"
case_name=${1:-}
MOSH_PID=
cleanup_multiplexers() {
  [ -n "$MOSH_PID" ] && kill "$MOSH_PID" 2>/dev/null
  # A screen session this script left (its windows end on a key, or by
  # themselves after a minute).
  command -v screen >/dev/null && screen -S "quorvanel-e2e-$$" -X quit >/dev/null 2>&1
  e2e_cleanup
}
trap cleanup_multiplexers EXIT

FRAMES=125  # three seconds of a scene
# The scenes compared: the logo (scene 3), and the greetings (scene 10),
# whose rows scroll (a scrolling region and index).
SCENES="3 10"

# The pane's cells with their colours, lines without trailing blanks.
screen_cells() { tm capture-pane -p -e -t e2e | sed 's/[[:space:]]*$//'; }
# The pane shows colours (a picture).
has_colours() { [ -n "$(pane_colours | sgr_colours | head -1)" ]; }
# The pane shows what tmux alone showed of the scene ($TMP/alone-SCENE).
same_as_alone() {
  screen_cells >"$TMP/through-$1"
  cmp -s "$TMP/alone-$1" "$TMP/through-$1"
}

# alone SCENE ENV: the scene's frames in tmux itself, the screen after them
# in $TMP/alone-SCENE.
alone() {
  local scene=$1 env=$2
  start_pane 80 50
  run_in_pane "cd '$BUILD' && $env ./scene_play $scene $FRAMES; echo \"EXIT=\$?\""
  wait_until 10 has_colours || { fail "scene $scene: tmux alone shows no picture"; return 1; }
  sleep $((FRAMES * 24 / 1000 + 2))
  screen_cells >"$TMP/alone-$scene"
  tm send-keys -t e2e q
  wait_for_text '^EXIT=0$' 10 || fail "scene $scene: the frames in tmux alone did not end with 0"
}

# compare LABEL SCENE: after the frames, the pane (a multiplexer in it)
# shows what tmux alone showed, cell for cell; a few seconds to settle.
compare() {
  local label=$1 scene=$2 rows
  wait_until 10 has_colours || { fail "$label, scene $scene: no picture"; return; }
  sleep $((FRAMES * 24 / 1000 + 2))
  if wait_until 10 same_as_alone "$scene"; then
    pass "$label, scene $scene: the screen equals tmux's alone, cell for cell ($(grep -c . "$TMP/alone-$scene") rows, $(sgr_colours <"$TMP/alone-$scene" | sort -u | wc -l) colours)"
  else
    rows=$(diff "$TMP/alone-$scene" "$TMP/through-$scene" | grep -c '^>')
    fail "$label, scene $scene: $rows of 50 rows differ from tmux's alone: $(pane_text | grep -n '[^ ]' | head -3 | cut -c1-60 | tr '\n' '|')"
  fi
}

run_mosh() {
  command -v mosh-server >/dev/null && command -v mosh-client >/dev/null || skip "mosh is not installed"
  [ -x "$BUILD/scene_play" ] || skip "no $BUILD/scene_play"
  locale -a 2>/dev/null | grep -qiE '^c\.utf-?8$' || skip "no C.UTF-8 locale (mosh needs UTF-8)"
  export LANG=C.UTF-8
  # Both get the same terminal description: 256 colours, which mosh and
  # tmux show exactly.
  local env="env -u COLORTERM -u TMUX TERM=xterm-256color" scene connect port key
  for scene in $SCENES; do
    alone "$scene" "$env" || continue
    connect=$(mosh-server new -i 127.0.0.1 -p 60100:60999 -l LANG=C.UTF-8 -- \
      $env "$BUILD/scene_play" "$scene" "$FRAMES" 2>"$TMP/mosh-server.err")
    MOSH_PID=$(sed -n 's/.*detached, pid = \([0-9]*\).*/\1/p' "$TMP/mosh-server.err")
    port=$(echo "$connect" | sed -n 's/^MOSH CONNECT \([0-9]*\) .*/\1/p')
    key=$(echo "$connect" | sed -n 's/^MOSH CONNECT [0-9]* \(.*\)$/\1/p')
    [ -n "$port" ] && [ -n "$key" ] || { fail "mosh: mosh-server did not start: $(cat "$TMP/mosh-server.err")"; continue; }
    start_pane 80 50
    run_in_pane "env MOSH_KEY='$key' LANG=C.UTF-8 TERM=screen-256color mosh-client 127.0.0.1 $port; echo \"EXIT=\$?\""
    compare mosh "$scene"
    tm send-keys -t e2e q
    wait_for_text '^EXIT=' 15 && pass "mosh, scene $scene: a key through mosh ends it" ||
      fail "mosh, scene $scene: a key through mosh did not end it"
    MOSH_PID=
  done
}

run_screen() {
  command -v screen >/dev/null || skip "GNU screen is not installed"
  need_program
  need_module
  [ -x "$BUILD/scene_play" ] || skip "no $BUILD/scene_play"
  # screen's sockets in a folder of the test's own: /run/screen is made at
  # boot, and a user who is not root cannot make it where nothing booted (a
  # container, a chroot).
  export SCREENDIR="$TMP/screen"
  mkdir -m 700 "$SCREENDIR"
  # The scenes in screen (Debian's configuration, no user's) and in tmux
  # alone, both told TERM=screen (16 colours).
  local env="env -u COLORTERM -u TMUX -u STY TERM=screen" scene
  for scene in $SCENES; do
    alone "$scene" "$env" || continue
    start_pane 80 50
    run_in_pane "cd '$BUILD' && env SCREENRC=/dev/null SCREENDIR='$SCREENDIR' screen -q -S quorvanel-e2e-$$ ./scene_play $scene $FRAMES"
    compare screen "$scene"
    tm send-keys -t e2e q
  done

  # The show, to its end by a key.
  start_pane 80 50
  # Debian's configuration (/etc/screenrc), no user's; a shell with a plain
  # prompt.
  run_in_pane "cd '$BUILD' && env SCREENRC=/dev/null SCREENDIR='$SCREENDIR' PS1='$ ' screen -q -S quorvanel-e2e-$$ bash --norc --noprofile"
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
