#!/usr/bin/env bash
# The sound path end to end (ctest label e2e), case by case:
#   tap                 PipeWire with WirePlumber: the tap equals the offline render
#   no-session-manager  PipeWire alone takes the stream but never runs it: the
#                       player gives up after half a second and plays silently
#   no-server           the default device is PipeWire but no server runs
#   server-stops        the server freezes while the music plays: the silent
#                       clock takes over and closing does not wait for it
#   process-stops       the player itself is stopped and continued (job control):
#                       the stream goes on, with no word on stderr
#   server-returns-short, server-returns-long
#                       the server stands still for 0.7 s or 5 s and runs on: the
#                       silent clock bridges the stall, the stream takes over
#                       again and the music is heard again within 2 s
# Usage: sound_e2e.sh [CASE] (all cases when none is given), with sound_play in
# $QUORVANEL_BUILD_DIR (or SOUND_PLAY naming it). Exit 77: the path cannot be
# built here.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
sound_play=${SOUND_PLAY:-${QUORVANEL_BUILD_DIR:-.}/sound_play}
path="$here/sound_path.sh"
[ -x "$sound_play" ] || { echo "sound_e2e: no $sound_play" >&2; exit 77; }
rc=0
bash "$path" check || rc=$?
[ $rc -eq 77 ] && exit 77
# Under AddressSanitizer the sound libraries' leaks (ALSA's plugins, PipeWire's
# client modules) are suppressed by the programs themselves (cmake/lsan.supp).

if [ $# -eq 0 ]; then
  failed=0
  for c in tap no-session-manager no-server server-stops process-stops server-returns-short server-returns-long; do
    echo "== $c"
    bash "$0" "$c" || { echo "== $c FAILED"; failed=1; }
  done
  exit $failed
fi
case_name=$1
dir=$(mktemp -d /tmp/quorvanel-sound.XXXXXX)
cleanup() {
  bash "$path" stop "$dir" || true
  if [ "${KEEP_SOUND_DIR:-}" = "" ]; then rm -rf "$dir"; else echo "kept $dir"; fi
}
trap cleanup EXIT

# Waits up to 10 s for the stream to have put a quarter of a second of sound
# (16-bit stereo at 44100 Hz) into the sound path's tap, while the player
# runs; false when it does not come.
wait_for_sound() {
  local player=$1 _
  for _ in $(seq 200); do
    [ "$(stat -c %s "$dir/tap.raw" 2>/dev/null || echo 0)" -ge 44100 ] && return 0
    kill -0 "$player" 2>/dev/null || return 1
    sleep 0.05
  done
  return 1
}

# Waits up to 5 s for the process to be stopped (state T).
wait_for_stopped() {
  local pid=$1 _
  for _ in $(seq 100); do
    case "$(ps -o stat= -p "$pid" 2>/dev/null)" in T*) return 0 ;; esac
    sleep 0.05
  done
  return 1
}

# Exactly one line on stderr, saying the music plays without sound.
one_silent_line() {
  local lines
  lines=$(wc -l <"$dir/stderr")
  if [ "$lines" -ne 1 ] || ! grep -q "without sound" "$dir/stderr"; then
    echo "FAIL: expected one line saying it plays without sound; stderr was:" >&2
    cat "$dir/stderr" >&2
    return 1
  fi
  echo "stderr: $(cat "$dir/stderr")"
}

case "$case_name" in
  tap)
    bash "$path" start "$dir"
    # shellcheck disable=SC1091
    (. "$dir/env" && timeout 30 "$sound_play" play "$dir/test.mod" 4 "$dir/tap.raw" "$dir/log") 2>"$dir/stderr"
    if [ -s "$dir/stderr" ]; then
      echo "FAIL: the player wrote on stderr:" >&2
      cat "$dir/stderr" >&2
      exit 1
    fi
    "$sound_play" check "$dir/test.mod" "$dir/tap.raw" "$dir/log"
    ;;
  no-session-manager)
    bash "$path" start "$dir" --no-session-manager
    # shellcheck disable=SC1091
    (. "$dir/env" && timeout 30 "$sound_play" silent "$dir/test.mod" 1.5 "$dir/log") 2>"$dir/stderr"
    one_silent_line
    ;;
  no-server)
    bash "$path" alsa-only "$dir"
    # shellcheck disable=SC1091
    (. "$dir/env" && timeout 30 "$sound_play" silent "$dir/test.mod" 1.5 "$dir/log") 2>"$dir/stderr"
    one_silent_line
    ;;
  server-stops)
    bash "$path" start "$dir"
    pipewire_pid=$(sed -n 2p "$dir/pids")
    # shellcheck disable=SC1091
    (. "$dir/env" && timeout 30 "$sound_play" stall "$dir/test.mod" 3.5 "$dir/log") 2>"$dir/stderr" &
    player=$!
    # The server is frozen once the stream plays.
    wait_for_sound "$player" || { echo "FAIL: the stream did not start" >&2; cat "$dir/stderr" >&2; exit 1; }
    kill -STOP "$pipewire_pid"
    rc=0
    wait "$player" || rc=$?
    kill -CONT "$pipewire_pid"
    [ $rc -eq 0 ] || { cat "$dir/stderr" >&2; exit 1; }
    grep -q "stopped" "$dir/stderr" || { echo "FAIL: no line about the stopped device" >&2; cat "$dir/stderr" >&2; exit 1; }
    echo "stderr: $(cat "$dir/stderr")"
    ;;
  process-stops)
    bash "$path" start "$dir"
    # shellcheck disable=SC1091
    (. "$dir/env" && exec timeout 30 "$sound_play" resume "$dir/test.mod" 3.5 "$dir/log") 2>"$dir/stderr" &
    player=$!
    # The player is stopped once its stream plays, for a second.
    wait_for_sound "$player" || { echo "FAIL: the stream did not start" >&2; cat "$dir/stderr" >&2; exit 1; }
    # timeout runs the player as its child: stop and continue that one.
    target=$(pgrep -P "$player" -n || echo "$player")
    kill -STOP "$target"
    wait_for_stopped "$target" || echo "note: process $target not seen stopped"
    sleep 1  # the length of the stop, not a wait for anything
    kill -CONT "$target"
    rc=0
    wait "$player" || rc=$?
    [ $rc -eq 0 ] || { cat "$dir/stderr" >&2; exit 1; }
    if [ -s "$dir/stderr" ]; then
      echo "FAIL: the player wrote on stderr:" >&2
      cat "$dir/stderr" >&2
      exit 1
    fi
    ;;
  server-returns-short | server-returns-long)
    stall=0.7
    [ "$case_name" = server-returns-long ] && stall=5
    bash "$path" start "$dir"
    pipewire_pid=$(sed -n 2p "$dir/pids")
    seconds=$(awk -v s="$stall" 'BEGIN { print 1.5 + s + 4 }')
    # shellcheck disable=SC1091
    (. "$dir/env" && timeout 60 "$sound_play" returns "$dir/test.mod" "$seconds" "$dir/tap.raw" "$dir/log") 2>"$dir/stderr" &
    player=$!
    sleep 1.5
    kill -STOP "$pipewire_pid"
    sleep "$stall"
    kill -CONT "$pipewire_pid"
    rc=0
    wait "$player" || rc=$?
    [ $rc -eq 0 ] || { cat "$dir/stderr" >&2; exit 1; }
    grep -q "stopped" "$dir/stderr" || { echo "FAIL: no line about the stopped device" >&2; cat "$dir/stderr" >&2; exit 1; }
    grep -q "is back" "$dir/stderr" || { echo "FAIL: no line about the device coming back" >&2; cat "$dir/stderr" >&2; exit 1; }
    echo "stderr: $(tr '\n' ' ' <"$dir/stderr")"
    ;;
  *)
    echo "usage: sound_e2e.sh [tap|no-session-manager|no-server|server-stops|process-stops|server-returns-short|server-returns-long]" >&2
    exit 2
    ;;
esac
