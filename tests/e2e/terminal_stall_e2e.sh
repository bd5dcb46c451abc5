#!/usr/bin/env bash
# A terminal that stops reading (a stalled link, a suspended terminal window:
# here the tmux server is stopped while the show draws its scenes): SIGTERM,
# SIGHUP and SIGINT still end the program within 2 s, with 128 + the signal
# number, and so does the quit key (from a pipe, as a stopped terminal passes
# on no keys) with 0; what it could not give back is the terminal's loss, not
# a hang.
source "$(dirname "$0")/terminal_common.sh"
need_program
need_module
command -v perl >/dev/null || skip "perl is not installed"

SERVER=
FILLER=
resume_server() {
  [ -n "$FILLER" ] && kill "$FILLER" 2>/dev/null && wait "$FILLER" 2>/dev/null
  [ -n "$SERVER" ] && kill -CONT "$SERVER" 2>/dev/null
  FILLER= SERVER=
}
stall_cleanup() { resume_server; e2e_cleanup; }
trap stall_cleanup EXIT

# The pane shows a colour other than black: the scenes are being drawn.
wait_for_scene() {
  local i
  for ((i = 0; i < $1 * 10; i++)); do
    pane_colours | sgr_colours | grep '^bg' | grep -qvE '^bg (2;0;0;0|5;16|5;0|40)$' && return 0
    sleep 0.1
  done
  return 1
}

# Keeps the terminal's queue full for SECONDS: writes to the pane's terminal,
# without waiting, until it takes not one byte more (smaller and smaller
# writes, since a small one may still fit where a large one did not), and
# again every 10 ms, as room appears while the kernel moves the queue along.
fill_queue() {
  perl -e 'use Fcntl; use Time::HiRes qw(sleep time);
    sysopen(my $f, $ARGV[0], O_WRONLY | O_NONBLOCK | O_NOCTTY) or die "$ARGV[0]: $!";
    my $end = time + $ARGV[1];
    while (time < $end) {
      for my $size (4096, 256, 16, 1) {
        my $s = " " x $size;
        while (1) { my $w = syswrite($f, $s); last unless defined $w && $w > 0 }
      }
      sleep 0.01;
    }' "$1" "$2"
}

# True while the process has not ended (a zombie has ended).
running() { [ -e "/proc/$1" ] && ! grep -q '^[0-9]* ([^)]*) Z' "/proc/$1/stat" 2>/dev/null; }

# signal exit-code (signal "key": the quit key)
run_case() {
  local sig=$1 want=$2 label="stalled terminal, SIG$1" pid ms code i tty keys=""
  start_pane 80 50
  rm -f "$TMP/pid" "$TMP/code" "$TMP/go"
  if [ "$sig" = key ]; then
    label="stalled terminal, quit key"
    keys="(while [ ! -e '$TMP/go' ]; do sleep 0.02; done; printf q) | "
  fi
  run_in_pane "cd '$BUILD' && $keys sh -c 'echo \$\$ > $TMP/pid; exec env COLORTERM=truecolor ./quorvanel'; echo \$? > '$TMP/code'"
  if ! wait_for_fmt '#{alternate_on}' 1 20 || ! wait_for_scene 60; then
    fail "$label: the show's scenes did not start"
    return
  fi
  pid=$(cat "$TMP/pid")
  SERVER=$(fmt '#{pid}')
  tty=$(fmt '#{pane_tty}')
  kill -STOP "$SERVER"
  sleep 0.5
  fill_queue "$tty" 8 &
  FILLER=$!
  sleep 0.5
  if ! running "$pid"; then
    resume_server
    fail "$label: the program ended by itself"
    return
  fi
  local start=$(date +%s%N)
  if [ "$sig" = key ]; then touch "$TMP/go"; else kill -s "$sig" "$pid"; fi
  for ((i = 0; i < 100; i++)); do running "$pid" || break; sleep 0.05; done
  ms=$((($(date +%s%N) - start) / 1000000))
  if running "$pid"; then
    fail "$label: still running 5 s after it was sent"
    resume_server
    return
  fi
  resume_server
  [ "$ms" -le 2000 ] && pass "$label: ended ${ms} ms after it was sent" || fail "$label: took ${ms} ms to end"
  for ((i = 0; i < 50; i++)); do [ -s "$TMP/code" ] && break; sleep 0.1; done
  # With the keys from a pipe the shell's status is the pipeline's: the program's.
  code=$(cat "$TMP/code" 2>/dev/null)
  [ "$code" = "$want" ] && pass "$label: exit code $want" || fail "$label: exit code '$code', not $want"
}

run_case TERM 143
run_case HUP 129
run_case INT 130
run_case key 0
finish
