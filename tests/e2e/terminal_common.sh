# Shared by the e2e scripts: a tmux server of the script's own, a shell in a
# pane of a given size, and waits on what the pane shows. Source it; it sets
# BUILD (the build directory), TMP (removed at the end) and SOCK.
set -u

BUILD=${QUORVANEL_BUILD_DIR:-$(pwd)}
TMP=$(mktemp -d)
# tmux's socket folder inside TMP, so that nothing is left in /tmp.
export TMUX_TMPDIR=$TMP
SOCK=
PANES=0
FAILS=0

tm() { tmux -L "$SOCK" -f /dev/null "$@"; }

e2e_cleanup() {
  [ -n "$SOCK" ] && tm kill-server >/dev/null 2>&1
  rm -rf "$TMP"
}
trap e2e_cleanup EXIT

skip() { echo "SKIP: $*"; exit 77; }
fail() { echo "FAIL: $*"; FAILS=$((FAILS + 1)); }
pass() { echo "ok: $*"; }

need_program() {
  command -v tmux >/dev/null || skip "tmux is not installed"
  [ -x "$BUILD/quorvanel" ] || skip "no program $BUILD/quorvanel (the player is not built yet)"
}
need_module() {
  [ -f "$BUILD/quorvanel.mod" ] || skip "no module $BUILD/quorvanel.mod"
}

# A fresh server (on a socket of its own) with one pane of COLS x ROWS running
# a plain shell.
start_pane() {
  [ -n "$SOCK" ] && tm kill-server >/dev/null 2>&1
  PANES=$((PANES + 1))
  SOCK=quorvanel-e2e-$$-$PANES
  tm new-session -d -x "$1" -y "$2" -s e2e "env PS1='$ ' bash --norc --noprofile" \; \
    set -g status off \; set -g remain-on-exit on
  wait_for_text '^\$' 10 || fail "no shell prompt"
}

pane_text() { tm capture-pane -p -t e2e; }
pane_colours() { tm capture-pane -p -e -N -t e2e; }
fmt() { tm display -p -t e2e "$1"; }

# Waits up to SECONDS for a line of the pane to match the grep pattern.
wait_for_text() {
  local pattern=$1 seconds=$2 i
  for ((i = 0; i < seconds * 20; i++)); do
    pane_text | grep -q -- "$pattern" && return 0
    sleep 0.05
  done
  return 1
}

# Waits up to SECONDS for a tmux format to have the value.
wait_for_fmt() {
  local format=$1 value=$2 seconds=$3 i
  for ((i = 0; i < seconds * 20; i++)); do
    [ "$(fmt "$format")" = "$value" ] && return 0
    sleep 0.05
  done
  return 1
}

# Runs the command (with its arguments) every 50 ms until it succeeds, for
# at most SECONDS; its status is the command's last one.
wait_until() {
  local seconds=$1 i
  shift
  for ((i = 0; i < seconds * 20; i++)); do
    "$@" && return 0
    sleep 0.05
  done
  "$@"
}

# Types a command line into the pane's shell.
run_in_pane() { tm send-keys -t e2e -l "$1"; tm send-keys -t e2e Enter; }

# The intro text, line by line from the top of the pane.
check_intro() {
  wait_for_text '^Please Wait\.\.\.$' 10 || { fail "$1: no intro text"; return; }
  local want got
  want=$(printf '%s\n' "Ostrevandine" "Quorvanel" "" "Code & Graphics: Dravimore" "Music: Tuvo / Kalpe" "" "Please Wait...")
  got=$(pane_text | head -7)
  [ "$got" = "$want" ] && pass "$1: intro text" || fail "$1: intro text is
$got"
}

# Whatever the program changed is back: the normal screen, the cursor, the
# title, wrapping, and the stty settings (files $TMP/before and $TMP/after).
check_given_back() {
  local label=$1 title=$2
  [ "$(fmt '#{alternate_on}')" = 0 ] && pass "$label: normal screen back" || fail "$label: still on the alternate screen"
  [ "$(fmt '#{cursor_flag}')" = 1 ] && pass "$label: cursor shown" || fail "$label: cursor hidden"
  [ "$(fmt '#{wrap_flag}')" = 1 ] && pass "$label: wrapping on" || fail "$label: wrapping off"
  [ "$(fmt '#{pane_title}')" = "$title" ] && pass "$label: title given back" ||
    fail "$label: title is '$(fmt '#{pane_title}')', was '$title'"
  wait_until 5 test -s "$TMP/after"
  if [ -s "$TMP/before" ] && cmp -s "$TMP/before" "$TMP/after"; then
    pass "$label: stty settings as before"
  else
    fail "$label: stty settings changed: $(cat "$TMP/before") -> $(cat "$TMP/after" 2>/dev/null)"
  fi
  if [ -n "$(pane_colours | sgr_colours)" ]; then
    fail "$label: colours left on the normal screen: $(pane_colours | sgr_colours | sort -u | tr '\n' ' ')"
  else
    pass "$label: no colours left behind"
  fi
}

# Every colour that the SGR sequences of standard input set, one a line:
# "fg 2;R;G;B", "bg 5;N", "bg 41" and so on; default colours are not listed.
sgr_colours() {
  awk '{
    line = $0
    while (match(line, /\033\[[0-9;]*m/)) {
      n = split(substr(line, RSTART + 2, RLENGTH - 3), p, ";")
      for (i = 1; i <= n; i++) {
        v = p[i] + 0
        if (v == 38 || v == 48) {
          what = (v == 38) ? "fg" : "bg"
          if (p[i + 1] == 2) { print what " 2;" p[i + 2] ";" p[i + 3] ";" p[i + 4]; i += 4 }
          else { print what " 5;" p[i + 2]; i += 2 }
        } else if ((v >= 30 && v <= 37) || (v >= 90 && v <= 97)) print "fg " v
        else if ((v >= 40 && v <= 47) || (v >= 100 && v <= 107)) print "bg " v
      }
      line = substr(line, RSTART + RLENGTH)
    }
  }'
}

# Why the pane does not show the program's black frame (no characters, and
# black the only background colour, in whichever colour form); nothing when
# it does.
black_frame_problem() {
  local backgrounds
  backgrounds=$(pane_colours | sgr_colours | grep '^bg' | sort -u)
  if pane_text | grep -q '[^ ]'; then
    echo "characters on the black frame: $(pane_text | grep '[^ ]' | head -3)"
  elif [ -z "$backgrounds" ]; then
    echo "no background colour set"
  elif echo "$backgrounds" | grep -qvE '^bg (2;0;0;0|5;16|5;0|40)$'; then
    echo "backgrounds other than black: $(echo "$backgrounds" | tr '\n' ' ')"
  fi
}
black_frame_shown() { [ -z "$(black_frame_problem)" ]; }

# Waits up to 5 s for the pane to show the black frame.
check_black_frame() {
  local label=$1
  if wait_until 5 black_frame_shown; then
    pass "$label: black frame"
  else
    fail "$label: $(black_frame_problem)"
  fi
}

# The picture begins below row TOP of the pane: the rows down to TOP keep the
# terminal's own colours, row TOP + 1 has the program's.
picture_below_row() {
  local top=$1
  { [ "$top" -eq 0 ] || [ -z "$(pane_colours | sed -n "${top}p" | sgr_colours)" ]; } &&
    [ -n "$(pane_colours | sed -n "$((top + 1))p" | sgr_colours)" ]
}

finish() {
  if [ "$FAILS" -gt 0 ]; then
    echo "$FAILS check(s) failed"
    exit 1
  fi
  echo "all checks passed"
  exit 0
}
