#!/usr/bin/env bash
# What a viewer on a slow link gets: the numbered show (slowlink_show) and
# the real program, each under the slow-link harness (slowlink) on the pty
# alone and through the SSH-like relay (2 MiB window, 20 ms each way), at
# 16, 32, 64, 128, 256 KiB/s and without a limit; then one table. Not a test
# (about ten minutes); the figures of docs/records/*-slow-links.md come from it.
#
#   tests/e2e/slow_link/figures.sh [BUILD_DIR]     (default: ./build)
#
# The numbered show runs 40 s, the key comes at 20 s, the figures' window is
# 2..20 s. The real program runs from BUILD_DIR (where quorvanel.mod is),
# the key at 40 s, the window 16..40 s (its intro holds one still picture
# for the first ten seconds; from 15 s on every frame moves). Without a
# sound device it plays on its silent clock, as over SSH.
#
# Environment:
#   FIGURES_JOBS=N     runs at a time (default 6)
#   FIGURES_RATES="16 32 ... unlimited"   the rates
#   FIGURES_LINKS="pty relay"             the link models
#   FIGURES_WHAT="show real"              the numbered show, the real program
#   FIGURES_SOUND=1    the real program gets a sound device: the tests'
#                      private PipeWire (tests/e2e/sound_path.sh)
#   FIGURES_KEEP=DIR   keeps every run's figures in DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
BUILD=$(cd "${1:-build}" && pwd)
for f in slowlink slowlink_show quorvanel quorvanel.mod; do
  [ -e "$BUILD/$f" ] || { echo "figures: no $BUILD/$f (build with the tests on)"; exit 1; }
done
jobs=${FIGURES_JOBS:-6}
rates=${FIGURES_RATES:-16 32 64 128 256 unlimited}
links=${FIGURES_LINKS:-pty relay}
what=${FIGURES_WHAT:-show real}
tmp=$(mktemp -d /tmp/quorvanel-figures.XXXXXX)
cleanup() {
  [ -f "$tmp/sound/env" ] && bash "$here/../sound_path.sh" stop "$tmp/sound" >/dev/null 2>&1 || true
  if [ -n "${FIGURES_KEEP:-}" ]; then mkdir -p "$FIGURES_KEEP" && cp "$tmp"/*.txt "$FIGURES_KEEP"/ 2>/dev/null || true; fi
  rm -rf "$tmp"
}
trap cleanup EXIT

sound_env=
if [ "${FIGURES_SOUND:-0}" = 1 ]; then
  bash "$here/../sound_path.sh" start "$tmp/sound" >/dev/null
  sound_env=". '$tmp/sound/env' &&"
fi

# One line a run: the harness's command.
: > "$tmp/jobs"
for link in $links; do
  relay=
  [ "$link" = relay ] && relay=--relay
  for rate in $rates; do
    case " $what " in *" show "*)
      echo "cd '$tmp' && '$BUILD/slowlink' $relay --rate $rate --key q@20 --drain 200 --format line" \
           "--record show_${link}_$rate.rec -- '$BUILD/slowlink_show' show_${link}_$rate.rec 40" \
           "> show_${link}_$rate.txt 2>&1" >> "$tmp/jobs" ;;
    esac
    case " $what " in *" real "*)
      echo "cd '$BUILD' && $sound_env '$BUILD/slowlink' $relay --rate $rate --from 16 --key q@40 --drain 200" \
           "--format line -- ./quorvanel > '$tmp/real_${link}_$rate.txt' 2>&1" >> "$tmp/jobs" ;;
    esac
  done
done
echo "figures: $(wc -l < "$tmp/jobs") runs, $jobs at a time, into $tmp" >&2
tr '\n' '\0' < "$tmp/jobs" | xargs -0 -P "$jobs" -I{} bash -c {}

# fig FILE KEY: one figure of a run's line.
fig() { tr ' ' '\n' < "$1" | sed -n "s/^$2=//p" | head -1; }
row() {
  local f=$1 kind=$2
  [ -f "$f" ] || return 0
  local age="-"
  if [ "$kind" = show ]; then
    age="$(fig "$f" age_median_s) / $(fig "$f" age_p95_s) / $(fig "$f" age_max_s)"
  fi
  local shell=no
  [ "$(fig "$f" shell_answer)" = 1 ] && shell="yes: $(fig "$f" shell_input)"
  [ "$(fig "$f" shell_answer)" = 0 ] && [ "$(fig "$f" shell_bytes)" != 0 ] && shell="no (other bytes: $(fig "$f" shell_input))"
  printf '| %s | %s | %s | %s | %s | %s | %s | %s | %s |\n' "$kind" "$3" "$4" "$(fig "$f" frames_per_s)" "$age" \
    "$(fig "$f" key_to_exit_s)" "$(fig "$f" exit_to_giveback_s)" "$shell" "$(fig "$f" status_per_s)"
}
echo
echo "| what | link | KiB/s | frames/s | picture age median / p95 / max (s) | key to exit (s) | exit to give-back (s) | answer in the shell | status requests/s |"
echo "|---|---|---|---|---|---|---|---|---|"
for kind in $what; do
  for link in $links; do
    for rate in $rates; do row "$tmp/${kind}_${link}_$rate.txt" "$kind" "$link" "$rate"; done
  done
done
