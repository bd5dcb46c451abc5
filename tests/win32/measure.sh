#!/usr/bin/env bash
# The Windows program's figures under wine, over the whole show: processor
# time of the program's own process (over the whole show from the intro on,
# over the intro with the first sync wait, and over wine's start of the
# process before the intro), the frame clock's pace and how many of its waits
# ended past their millisecond (from quorvanel-player-check.exe), and whether
# the show ran to its end by itself with exit code 0. Sound goes to the
# smoke test's ALSA file device behind the PipeWire null sink where the
# machine has it (tests/e2e/sound_path.sh), so the show runs at the true pace.
# Needs a build and a wine prefix from tests/win32/smoke.sh first. Takes
# about four minutes; prints one line per figure.
#
#   tests/win32/measure.sh [BUILD_DIR]    default: build-windows at the top
#   QUORVANEL_MEASURE_SOUND=none          without a sound device (wine's ALSA
#                                         driver left out): the program alone
set -uo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=$(cd "${1:-$root/build-windows}" && pwd)
wine=/usr/lib/wine/wine64
[ -x "$wine" ] || wine=$(command -v wine64 || command -v wine)
work=$build/measure
rm -rf "$work"
mkdir -p "$work/run"
run=$work/run
cp "$build/quorvanel.exe" "$build/quorvanel.mod" "$build/quorvanel-exit-marker.exe" "$build/quorvanel-player-check.exe" "$run/"
export WINEPREFIX=$build/smoke/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" LC_ALL=C.UTF-8
[ -f "$WINEPREFIX/system.reg" ] || { echo "windows measure: no wine prefix: run tests/win32/smoke.sh first"; exit 1; }

sound_path=$root/tests/e2e/sound_path.sh
env_file=/dev/null
if [ "${QUORVANEL_MEASURE_SOUND:-}" = none ]; then
  export WINEDLLOVERRIDES="$WINEDLLOVERRIDES;winealsa.drv=d"
  how="none (wine's ALSA driver left out)"
elif bash "$sound_path" start "$work/sound" >"$work/sound-path.log" 2>&1; then
  env_file=$work/sound/env
  how="PipeWire null sink, real time"
else
  how="no sound path (wine's default device)"
fi
socket=quorvanel-windows-measure-$$
tmux_() { tmux -u -L "$socket" -f /dev/null "$@"; }
cleanup() {
  tmux_ kill-server 2>/dev/null
  "${wine%/*}/wineserver" -k 2>/dev/null || true
  [ "$env_file" != /dev/null ] && bash "$sound_path" stop "$work/sound" >/dev/null 2>&1
}
trap cleanup EXIT

# The frame clock on its own, the module playing.
(. "$env_file" && cd "$run" && timeout 60 "$wine" ./quorvanel-player-check.exe) 2>&1 | tr -d '\r' |
  sed -n 's/^player check: \(frame clock .*\)$/windows measure: \1/p'

tmux_ new-session -d -x 80 -y 50 -s show \
  ". '$env_file' && cd '$run' && '$wine' ./quorvanel-exit-marker.exe exit-marker quorvanel.exe 2>stderr.txt; sleep 600"
pid=""
for _ in $(seq 200); do
  for p in $(pgrep -x quorvanel.exe); do [ "$(readlink "/proc/$p/cwd")" = "$run" ] && pid=$p; done
  [ -n "$pid" ] && break
  sleep 0.05
done
[ -n "$pid" ] || { echo "windows measure: the program did not start"; exit 1; }
hz=$(getconf CLK_TCK)
ticks() { awk '{print $14 + $15}' "/proc/$pid/stat" 2>/dev/null; }
now() { date +%s%N; }
ts=$(now)
cs=$(ticks)
# The intro on the console: wine has started the process.
until tmux_ capture-pane -p -t show | grep -q "Please Wait..."; do
  sleep 0.02
  [ $(( ($(now) - ts) / 1000000000 )) -lt 60 ] || break
done
t0=$(now)
c0=$(ticks)
# The first scene: a colour in the cells.
until tmux_ capture-pane -p -e -t show | grep -q $'\e\\[\\(3[1-7]\\|4[1-7]\\|9[0-7]\\|10[0-7]\\)m'; do
  sleep 0.05
  [ $(( ($(now) - t0) / 1000000000 )) -lt 60 ] || break
done
t1=$(now)
c1=$(ticks)
last=$c1
tl=$t1
while [ -d "/proc/$pid" ]; do
  c=$(ticks)
  [ -n "$c" ] && last=$c && tl=$(now)
  sleep 0.2
done
percent() { awk -v c="$1" -v t="$2" -v hz="$hz" 'BEGIN { printf "%.1f", 100 * c / hz / (t / 1e9) }'; }
echo "windows measure: sound $how"
echo "windows measure: wine's start of the process $(( (t0 - ts) / 1000000 )) ms, $(percent $((c0 - cs)) $((t0 - ts))) % of a core"
echo "windows measure: intro and first sync wait $(( (t1 - t0) / 1000000 )) ms, the program's process $(percent $((c1 - c0)) $((t1 - t0))) % of a core"
echo "windows measure: the scenes $(( (tl - t1) / 1000000 )) ms, $(percent $((last - c1)) $((tl - t1))) % of a core"
echo "windows measure: the whole show $(( (tl - t0) / 1000000 )) ms, $(percent $((last - c0)) $((tl - t0))) % of a core ($(percent $((last - cs)) $((tl - ts))) % with wine's start)"
echo "windows measure: ended by itself: $(tr -d '\r' <"$run/exit-marker" 2>/dev/null || echo "no exit marker")"
