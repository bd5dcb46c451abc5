#!/usr/bin/env bash
# Smoke test of the Windows build: builds quorvanel.exe (tools/windows/build.sh,
# slow only the first time on a machine), then runs it under wine in an 80 x 50
# tmux pane and checks, from what the program itself shows and writes:
#   1. the intro text appears on the starting console, a line the user had
#      there before scrolled up out of the way;
#   2. the program's own screen appears: the pane's title is the show's, and
#      every row is half-block cells (wine's console takes the console path:
#      it accepts the virtual terminal mode but prints the sequences as text);
#   3. the frames move on to colour (the show runs past its first black
#      frame), and the program's process used little of a core until then
#      (the intro and the first sync wait: the frame clock sleeps);
#   4. sound goes out: wine's ALSA output, pointed by an asoundrc in the
#      test's HOME at a file device, receives samples that are not silence;
#   5. a key ends it with exit code 0: the test build's launcher
#      (quorvanel-exit-marker.exe) runs the program as its child and writes
#      "exit 0", the child's exit code, to a file; wine passes the same code
#      on as its own exit status;
#   6. the console is given back: the pane no longer shows the show, and the
#      user's line is still in its history;
#   7. without the module, the failure is told on the starting console, and a
#      key (Escape, a two-part code) ends the wait and then the program;
#   8. without a sound device (wine's ALSA driver left out), the sound
#      library's notice is not written into the show, and is seen after it;
#   9. the sound library alone (quorvanel-player-check.exe): the error codes
#      of its calls, the position of a playing module moving on, and the frame
#      clock's pace (printed);
#  10. the console alone (quorvanel-console-check.exe, in a pane): the show's
#      buffer gets the VGA colour table and the console its own back, where
#      the console takes a colour table at all (wine 8's keeps its own), and
#      the starting buffer's size, window, modes, code page and title stay as
#      they were;
#  11. the terminal path, which wine's console does not take: the console
#      check writes its frames for five window sizes into files, and
#      quorvanel-vt-replay (built for this machine, with libvterm) decodes
#      them: every frame's cells, centred, wide from 160 columns, in VGA
#      colours only, the too-small message below 80 x 50, the alternate
#      screen, and the give-back;
#  12. the program holds no path of the machine that built it, and has its
#      version resource and manifest.
#
#   tests/win32/smoke.sh [BUILD_DIR]    default: build-windows at the top
#
# Ends with "windows smoke: N passed, M failed"; exit status 1 on a failure.
set -uo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=${1:-$root/build-windows}
start=$SECONDS
title="Ostrevandine Textmodesystem"
wine=/usr/lib/wine/wine64
[ -x "$wine" ] || wine=$(command -v wine64 || command -v wine || echo /usr/lib/wine/wine64)

passed=0
failed=0
pass() { passed=$((passed + 1)); echo "windows smoke: ok   $*"; }
fail() { failed=$((failed + 1)); echo "windows smoke: FAIL $*"; }

if ! bash "$root/tools/windows/build.sh" "$build"; then
  echo "windows smoke: the Windows build failed"
  echo "windows smoke: 0 passed, 1 failed"
  exit 1
fi
build=$(cd "$build" && pwd)
build_s=$((SECONDS - start))

work=$build/smoke
run=$work/run
rm -rf "$run"
mkdir -p "$run"
cp "$build/quorvanel.exe" "$build/quorvanel-exit-marker.exe" "$run/"
if [ -f "$build/quorvanel.mod" ]; then
  cp "$build/quorvanel.mod" "$run/"
else
  echo "windows smoke: no quorvanel.mod in $build"
  echo "windows smoke: 0 passed, 1 failed"
  exit 1
fi

# The sound: wine plays through ALSA, whose default device writes everything
# into a file. With the project's PipeWire path (tests/e2e/sound_path.sh) the
# file device sits in front of a null sink that runs in real time, so the
# device's position, and with it the music's, moves at the true pace; without
# it the file device feeds a plain null device, which takes sound as fast as
# it comes and makes the show run fast.
sound_path=$root/tests/e2e/sound_path.sh
sound_dir=$work/sound
rm -rf "$sound_dir"
paced=0
if [ -f "$sound_path" ] && bash "$sound_path" start "$sound_dir" >"$work/sound-path.log" 2>&1; then
  paced=1
  sound=$sound_dir/tap.raw
  sound_env=$sound_dir/env
else
  mkdir -p "$sound_dir/home"
  sound=$sound_dir/sound.raw
  sound_env=$sound_dir/env
  cat >"$sound_dir/home/.asoundrc" <<EOF
pcm.!default {
  type file
  slave.pcm "null"
  file "$sound"
  format "raw"
}
EOF
  echo "export HOME='$sound_dir/home'" >"$sound_env"
fi

export WINEPREFIX=$work/prefix
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
# wine writes the console to the terminal in the locale's character set.
export LC_ALL=C.UTF-8
t=$SECONDS
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  "$wine" wineboot -i >"$work/wineboot.log" 2>&1
fi
# ALSA, not PulseAudio or PipeWire, so the sound lands in the file.
"$wine" reg add 'HKCU\Software\Wine\Drivers' /v Audio /d alsa /f >/dev/null 2>&1
prefix_s=$((SECONDS - t))

socket=quorvanel-windows-smoke-$$
tmux_() { tmux -u -L "$socket" -f /dev/null "$@"; }
cleanup() {
  tmux_ kill-server 2>/dev/null
  "${wine%/*}/wineserver" -k 2>/dev/null || wineserver -k 2>/dev/null || true
  [ "$paced" -eq 1 ] && bash "$sound_path" stop "$sound_dir" >/dev/null 2>&1
}
trap cleanup EXIT

# Starts the program in a new tmux session $session, working directory $run.
# A line of the user's is on the console before it.
user_line="a line of the user's, written before the start"
start_program() {
  marker=$run/exit-marker
  tmux_ new-session -d -x 80 -y 50 -s "$session" \
    "printf '%s\\n' \"$user_line\"; . '$sound_env' && cd '$run' && '$wine' ./quorvanel-exit-marker.exe exit-marker quorvanel.exe 2>'$run/stderr.txt'; echo \"wine status \$?\" >'$run/finished'; sleep 600"
}
session=smoke
t=$SECONDS
start_program

pane() { tmux_ capture-pane -p -t "$session" "$@"; }
# The pane with its history.
pane_history() { tmux_ capture-pane -p -S - -t "$session"; }
# The program's own process (wine names it after the program), and the
# processor time it has used, in clock ticks.
program_pid() {
  local p
  for p in $(pgrep -x quorvanel.exe); do
    [ "$(readlink "/proc/$p/cwd")" = "$run" ] && echo "$p" && return 0
  done
  return 1
}
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat" 2>/dev/null; }
pane_title() { tmux_ display-message -p -t "$session" '#{pane_title}'; }
# Waits up to $1 seconds for the command to succeed.
wait_for() {
  local limit=$1
  shift
  local until=$((SECONDS + limit))
  while [ $SECONDS -lt $until ]; do
    "$@" && return 0
    sleep 0.2
  done
  "$@"
}
intro_shown() { pane | grep -q "Please Wait..."; }
# The show's screen: its title, and all 50 rows are 80 half-block cells.
screen_shown() {
  [ "$(pane_title)" = "$title" ] || return 1
  [ "$(pane | grep -c '^\(▄\)\{80\}$')" -eq 50 ]
}
# A colour other than black in the cells.
colour_shown() { pane -e | grep -q $'\e\\[\\(3[1-7]\\|4[1-7]\\|9[0-7]\\|10[0-7]\\)m'; }
sound_heard() { [ -s "$sound" ] && [ "$(tr -d '\000' <"$sound" | head -c 1 | wc -c)" -eq 1 ]; }
exited() { [ -f "$marker" ] && [ -f "$run/finished" ]; }
screen_gone() { [ "$(pane_title)" != "$title" ] && ! pane | grep -q '▄'; }

dump() {
  echo "---- pane ----"
  pane | sed 's/^/| /'
  echo "---- title: $(pane_title)"
  echo "---- stderr ----"
  cat "$run/stderr.txt" 2>/dev/null
}

if wait_for 60 intro_shown; then
  if pane | grep -q -F "$user_line"; then
    fail "the intro text appears, but the user's line is still in the window"
  else
    pass "the intro text appears, the user's line scrolled up out of the window"
  fi
  pid=$(program_pid || true)
  cpu0=$(cpu_ticks "${pid:-0}")
  cpu_t0=$(date +%s%N)
else
  fail "no intro text"
  dump
fi
if wait_for 60 screen_shown; then
  pass "the 80 x 50 half-block screen appears with the title \"$title\" ($((SECONDS - t)) s after start)"
else
  fail "no half-block screen with the title"
  dump
fi
if wait_for 30 colour_shown; then
  cpu1=$(cpu_ticks "${pid:-0}")
  cpu_t1=$(date +%s%N)
  if [ -n "${cpu0:-}" ] && [ -n "$cpu1" ]; then
    hz=$(getconf CLK_TCK)
    # Per mille of a core from the intro to the first scene, and whether it
    # is under a tenth (the spinning clock took three quarters; the figure
    # itself is the report's).
    permille=$(( (cpu1 - cpu0) * 1000000000 / hz * 1000 / (cpu_t1 - cpu_t0 > 0 ? cpu_t1 - cpu_t0 : 1) ))
    figure="$((permille / 10)).$((permille % 10)) % of a core over the intro and the first sync wait"
    if [ "$permille" -lt 100 ]; then
      pass "the frames move on to colour; the program used $figure"
    else
      fail "the frames move on to colour, but the program used $figure"
    fi
  else
    pass "the frames move on to colour (the program's process was not found: no processor figure)"
  fi
else
  fail "the frames never show a colour"
  dump
fi
if wait_for 10 sound_heard; then
  # How fast the file grows: a measure of the device's pace, for the report.
  b0=$(stat -c %s "$sound"); n0=$(date +%s%N)
  sleep 2
  b1=$(stat -c %s "$sound"); n1=$(date +%s%N)
  rate=$(( (b1 - b0) * 1000000000 / (n1 - n0 > 0 ? n1 - n0 : 1) ))
  if [ "$paced" -eq 1 ]; then how="PipeWire null sink, real time"; else how="null device, unpaced"; fi
  pass "sound reaches wine's ALSA file device ($how): $b1 bytes, not silence, growing $rate bytes/s"
else
  fail "no sound in $sound"
  cat "$run/stderr.txt" 2>/dev/null
fi

tmux_ send-keys -t "$session" x
if wait_for 15 exited; then
  code=$(tr -d '\r' <"$marker")
  status=$(cat "$run/finished")
  if [ "$code" = "exit 0" ] && [ "$status" = "wine status 0" ]; then
    pass "a key ends the program with exit code 0 (and wine's status 0)"
  else
    fail "the program ended with \"$code\", $status"
  fi
else
  fail "the key did not end the program (no exit marker)"
  dump
fi
if wait_for 5 screen_gone; then
  if pane_history | grep -q -F "$user_line"; then
    pass "the console is given back, the user's line still in its history"
  else
    fail "the console is given back, but the user's line is gone"
    pane_history | sed 's/^/| /'
  fi
else
  fail "the show's screen stays after the end"
  dump
fi
run_s=$((SECONDS - t))
tmux_ kill-session -t "$session" 2>/dev/null

# Without the module: the failure is told on the starting console and a key
# is awaited. Escape gives no character: a two-part key, of which the wait
# takes the first part; the second ends the program at its first poll if it
# goes on to the show.
t=$SECONDS
session=nomodule
run=$work/run-nomodule
rm -rf "$run"
mkdir -p "$run"
cp "$build/quorvanel.exe" "$build/quorvanel-exit-marker.exe" "$run/"
start_program
failure_told() { pane | grep -q "Error: Failed Song Loading..." && pane | grep -q "File not found"; }
if wait_for 60 failure_told; then
  pass "without the module: \"Error: Failed Song Loading...\" and \"File not found\" on the console"
  tmux_ send-keys -t "$session" Escape
  if wait_for 15 exited; then
    pass "without the module: a key ends the wait, and the program ends ($(tr -d '\r' <"$marker"))"
  else
    fail "without the module: the key did not end the program"
    dump
  fi
else
  fail "without the module: no failure message"
  dump
fi
failure_s=$((SECONDS - t))

# Without a sound device: wine's ALSA driver left out, standard error the
# console. The notice is held while the show runs, and seen after it.
t=$SECONDS
session=nodevice
run=$work/run-nodevice
rm -rf "$run"
mkdir -p "$run"
cp "$build/quorvanel.exe" "$build/quorvanel-exit-marker.exe" "$build/quorvanel.mod" "$run/"
notice="Sound: no output device could be opened; the music plays without sound."
marker=$run/exit-marker
tmux_ new-session -d -x 80 -y 50 -s "$session" \
  "cd '$run' && WINEDLLOVERRIDES='$WINEDLLOVERRIDES;winealsa.drv=d' '$wine' ./quorvanel-exit-marker.exe exit-marker quorvanel.exe; echo \"wine status \$?\" >'$run/finished'; sleep 600"
if wait_for 60 screen_shown && wait_for 30 colour_shown; then
  if pane | grep -q -F "$notice"; then held=no; else held=yes; fi
  tmux_ send-keys -t "$session" x
  if wait_for 15 exited && wait_for 5 screen_gone && pane | grep -q -F "$notice"; then
    if [ $held = yes ]; then
      pass "without a sound device: \"$notice\" is seen after the show, not in it"
    else
      fail "without a sound device: the notice is written into the show"
    fi
  else
    fail "without a sound device: no notice after the show"
    dump
  fi
else
  fail "without a sound device: the show did not run"
  dump
fi
tmux_ kill-session -t "$session" 2>/dev/null
nodevice_s=$((SECONDS - t))

# The sound library on its own: every call's error codes, and a moving
# position, through the same entry points the program uses.
t=$SECONDS
check_dir=$work/run-player
rm -rf "$check_dir"
mkdir -p "$check_dir"
cp "$build/quorvanel-player-check.exe" "$build/quorvanel.mod" "$check_dir/"
# QUORVANEL_TAP: the sound file in wine's terms (Z: is the root), so that the
# check can print how far waveOut's position runs ahead of what reached ALSA.
(. "$sound_env" && cd "$check_dir" && QUORVANEL_TAP="Z:${sound//\//\\}" timeout 60 "$wine" ./quorvanel-player-check.exe) >"$check_dir/out.txt" 2>&1
tr -d '\r' <"$check_dir/out.txt" | grep -E 'ahead of what is written|frame clock' || true
summary=$(tr -d '\r' <"$check_dir/out.txt" | sed -n 's/^player check: \([0-9]* passed, [0-9]* failed\)$/\1/p' | tail -n 1)
if [ -n "$summary" ] && [ "${summary#* passed, }" = "0 failed" ]; then
  pass "the sound library's calls and error codes under wine ($summary)"
else
  fail "the sound library's check: ${summary:-no result}"
  tr -d '\r' <"$check_dir/out.txt" | grep -v '^player check: ok'
fi
player_s=$((SECONDS - t))

# The console on its own, in a pane: the colour table and the give-back.
t=$SECONDS
session=console
run=$work/run-console
rm -rf "$run"
mkdir -p "$run"
cp "$build/quorvanel-console-check.exe" "$run/"
tmux_ new-session -d -x 80 -y 50 -s "$session" \
  "cd '$run' && timeout 60 '$wine' ./quorvanel-console-check.exe >out.txt 2>&1; echo done >'$run/finished'; sleep 600"
wait_for 90 test -f "$run/finished" >/dev/null
summary=$(tr -d '\r' <"$run/out.txt" 2>/dev/null | sed -n 's/^console check: \([0-9]* passed, [0-9]* failed\)$/\1/p' | tail -n 1)
if [ -n "$summary" ] && [ "${summary#* passed, }" = "0 failed" ]; then
  skipped=$(tr -d '\r' <"$run/out.txt" | sed -n 's/^console check: skip //p')
  pass "the console's colour table and give-back under wine ($summary${skipped:+; skipped: $skipped})"
else
  fail "the console's check: ${summary:-no result}"
  tr -d '\r' <"$run/out.txt" 2>/dev/null | grep -v '^console check: ok'
fi
tmux_ kill-session -t "$session" 2>/dev/null
console_s=$((SECONDS - t))

# The terminal path: its frames written under wine, decoded here.
t=$SECONDS
run=$work/run-vt
rm -rf "$run"
mkdir -p "$run"
cp "$build/quorvanel-console-check.exe" "$run/"
replay=$build/host-check/quorvanel-vt-replay
# The replay is a test program of this machine's: libvterm and GoogleTest
# (for tests/win32's folder), installed here if missing.
QUORVANEL_SETUP_EXTRA="libvterm-dev libgtest-dev" bash "$root/tools/setup.sh" run ||
  echo "windows smoke: libvterm or GoogleTest could not be installed"
if cmake -S "$root" -B "$build/host-check" -DCMAKE_BUILD_TYPE=Release -DQUORVANEL_TESTS=ON -DQUORVANEL_BENCH=OFF \
  >"$work/host-check.log" 2>&1 && cmake --build "$build/host-check" --target quorvanel-vt-replay >>"$work/host-check.log" 2>&1; then
  (cd "$run" && timeout 60 "$wine" ./quorvanel-console-check.exe vt "Z:${run//\//\\}") >"$run/out.txt" 2>&1
  "$replay" "$run" >"$run/replay.txt" 2>&1
  summary=$(sed -n 's/^vt replay: \([0-9]* passed, [0-9]* failed\)$/\1/p' "$run/replay.txt" | tail -n 1)
  if [ -n "$summary" ] && [ "${summary#* passed, }" = "0 failed" ]; then
    pass "the terminal path's frames, decoded with libvterm, show the cells in VGA colours ($summary)"
  else
    fail "the terminal path's frames: ${summary:-no result}"
    tr -d '\r' <"$run/out.txt" | grep -v '^console check: ok'
    grep -v '^vt replay: ok' "$run/replay.txt"
  fi
else
  fail "the terminal path's replay did not build (log: $work/host-check.log)"
fi
vt_s=$((SECONDS - t))

# The program as shipped: no path of the build machine (the source tree, the
# toolchain's cache, the home folder) in it; its version and manifest.
exe=$build/quorvanel.exe
cache=${QUORVANEL_WINDOWS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/quorvanel/windows}
paths=$(strings -a "$exe" | grep -F -e "$root" -e "$cache" -e "$HOME/" -e "$build" | head -n 5)
if [ -z "$paths" ]; then
  pass "quorvanel.exe names no path of the build machine"
else
  fail "quorvanel.exe names build-machine paths: $paths"
fi
resources=$(x86_64-w64-mingw32-objdump -p "$exe" | sed -n '/The .rsrc Resource Directory section/,/^$/p')
if grep -q 'Entry: ID: 0x000010' <<<"$resources" && grep -q 'Entry: ID: 0x000018' <<<"$resources" &&
  strings -a "$exe" | grep -q 'supportedOS' && strings -a -e l "$exe" | grep -q 'ProductVersion'; then
  pass "quorvanel.exe has its version resource and its manifest"
else
  fail "quorvanel.exe lacks its version resource or its manifest"
fi

echo "windows smoke: build ${build_s} s, wine prefix ${prefix_s} s, show ${run_s} s, failure ${failure_s} s, no device ${nodevice_s} s, sound library ${player_s} s, console ${console_s} s, terminal path ${vt_s} s, in all $((SECONDS - start)) s"
echo "windows smoke: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
