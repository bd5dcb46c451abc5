#!/usr/bin/env bash
# Over a slow link: the numbered show (slowlink_show) on the real terminal
# platform, watched by the slow-link harness (slowlink), a libvterm terminal
# at the far end of a rate-limited pty or of an SSH-like relay that answers
# status requests as a terminal does. One case a run; the bounds are loose
# (a loaded machine never trips them), the figures are printed whole.
#
#   slow_link_e2e.sh relay32   relay, 2 MiB window, 32 KiB/s, 20 ms: picture
#                              age median <= 0.5 s, p95 <= 1.2 s; the terminal
#                              given back <= 1 s after the exit; no answer
#                              in the shell
#   slow_link_e2e.sh pty16     the pty alone read at 16 KiB/s: exit <= 0.5 s
#                              after the key (today's code: 0.9 s; the
#                              4 KiB the pty's master keeps past a TCOFLUSH
#                              alone take 0.25 s at this rate); no answer in
#                              the shell
#   slow_link_e2e.sh relay128  relay at 128 KiB/s: >= 15 frames a second
#   slow_link_e2e.sh fast      a fast terminal (no limit), answering 5 ms after
#                              a request (as tmux does) and not answering:
#                              >= 38 frames a second both, no more frames
#                              dropped when it answers than when it does not
#                              (3 or 1 % spare), no answer in the shell (and
#                              none after three more quick quits), and the
#                              exit <= 1 s after the key with a terminal that
#                              never answers
set -uo pipefail
BUILD=${QUORVANEL_BUILD_DIR:-$(pwd)}
harness="$BUILD/slowlink"
show="$BUILD/slowlink_show"
skip() { echo "SKIP: $*"; exit 77; }
[ -x "$harness" ] || skip "no $harness (libvterm missing)"
[ -x "$show" ] || skip "no $show"
[ $# -eq 1 ] || { echo "usage: slow_link_e2e.sh relay32|pty16|relay128|fast"; exit 2; }

tmp=$(mktemp -d /tmp/quorvanel-slowlink.XXXXXX)
trap 'rm -rf "$tmp"' EXIT
failed=0
fail() { echo "FAIL: $*"; failed=1; }

# run NAME SHOW_SECONDS HARNESS_OPTION...: the numbered show under the
# harness; its figures in $tmp/NAME.
run() {
  local name=$1 seconds=$2
  shift 2
  "$harness" --record "$tmp/$name.record" --out "$tmp/$name" "$@" -- "$show" "$tmp/$name.record" "$seconds" \
    > "$tmp/$name.log" 2>&1 || fail "$name: the harness failed ($(tail -1 "$tmp/$name.log"))"
  echo "== $name: $*"
  sed 's/^/  /' "$tmp/$name" 2>/dev/null
  [ "$(figure "$name" exit_code)" = 0 ] || fail "$name: the show ended with $(figure "$name" exit_code)"
  [ "$(figure "$name" timed_out)" = 0 ] || fail "$name: the show did not end"
}

figure() { sed -n "s/^$2=//p" "$tmp/$1" 2>/dev/null | head -1; }

# at_most NAME KEY BOUND: the figure is there and no larger than BOUND.
at_most() {
  local v
  v=$(figure "$1" "$2")
  awk -v v="$v" -v b="$3" 'BEGIN { exit !(v != "" && v != "none" && v + 0 <= b + 0) }' ||
    fail "$1: $2 is ${v:-missing}, wanted at most $3"
}
at_least() {
  local v
  v=$(figure "$1" "$2")
  awk -v v="$v" -v b="$3" 'BEGIN { exit !(v != "" && v != "none" && v + 0 >= b + 0) }' ||
    fail "$1: $2 is ${v:-missing}, wanted at least $3"
}
no_answer_in_shell() {
  [ "$(figure "$1" shell_answer)" = 0 ] || fail "$1: an answer landed in the shell: $(figure "$1" shell_input)"
}

case $1 in
  relay32)
    run relay32 40 --relay --rate 32 --key q@20 --drain 10
    at_most relay32 age_median_s 0.5
    at_most relay32 age_p95_s 1.2
    at_most relay32 exit_to_giveback_s 1.0
    no_answer_in_shell relay32
    ;;
  pty16)
    run pty16 30 --rate 16 --key q@8
    at_most pty16 key_to_exit_s 0.5
    no_answer_in_shell pty16
    ;;
  relay128)
    run relay128 30 --relay --rate 128 --key q@12
    at_least relay128 frames_per_s 15
    no_answer_in_shell relay128
    ;;
  fast)
    run answering 30 --key q@10 --answer-delay 5
    run silent 30 --key q@10 --no-answer
    at_least answering frames_per_s 38
    at_least silent frames_per_s 38
    at_most silent key_to_exit_s 1.0
    no_answer_in_shell answering
    # Where the last frame's answer is lost depends on when in the frame the
    # key comes: three more quits.
    for i in 1 2 3; do
      run "quit$i" 10 --key "q@$((2 + i))" --answer-delay 5 --from 1
      no_answer_in_shell "quit$i"
    done
    a=$(figure answering frames_dropped)
    s=$(figure silent frames_dropped)
    m=$(figure silent frames_made)
    awk -v a="$a" -v s="$s" -v m="$m" 'BEGIN { spare = m / 100 > 3 ? m / 100 : 3; exit !(a != "" && a + 0 <= s + spare) }' ||
      fail "answering: ${a:-?} frames dropped, against ${s:-?} when the terminal does not answer"
    ;;
  *)
    echo "unknown case $1"
    exit 2
    ;;
esac
exit $failed
