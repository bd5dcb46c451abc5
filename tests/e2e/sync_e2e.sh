#!/usr/bin/env bash
# Sync as a viewer perceives it, on the real sound path (PipeWire with a null
# sink): the whole show in a pseudo-terminal of 80 x 50 whose output is
# timestamped read by read, and the null sink's monitor recorded with the
# graph's clock; sync_probe aligns the recording with an offline render of
# the module and reports, for each sync point whose first frame can be told
# from the frames before it, seen minus heard; also the frames that arrived
# spread over more than 12 ms and the frames dropped per scene. Fails when an
# offset leaves -60..+60 ms (a lead lost or doubled), a sync point is not
# found, or the show does not end by itself with 0.
#
#   sync_e2e.sh            one run
#   SYNC_RUNS=N sync_e2e.sh
#                          N runs and the table of their figures (mean, spread)
#   SYNC_KEEP=DIR          keeps the recordings in DIR/run1 .. runN
#   SYNC_STALL=S           the sound server stands still for S seconds, 60 s into
#                          the show: the sync points after it still within
#                          -60..+60 ms (the show ends on time) and sound again
#                          within 2 s of the server running on
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
BUILD=${QUORVANEL_BUILD_DIR:-$(pwd)}
probe="$BUILD/sync_probe"
skip() { echo "SKIP: $*"; exit 77; }
[ -x "$BUILD/quorvanel" ] || skip "no program $BUILD/quorvanel"
[ -f "$BUILD/quorvanel.mod" ] || skip "no module $BUILD/quorvanel.mod"
[ -x "$probe" ] || skip "no $probe (PipeWire's client library or libvterm missing)"
rc=0
bash "$here/sound_path.sh" check || rc=$?
[ $rc -eq 0 ] || skip "no sound path here"

runs=${SYNC_RUNS:-1}
tmp=$(mktemp -d /tmp/quorvanel-sync.XXXXXX)
keep=${SYNC_KEEP:-}
cleanup() {
  bash "$here/sound_path.sh" stop "$tmp/sound" >/dev/null 2>&1 || true
  if [ -n "$keep" ]; then mkdir -p "$keep" && cp -r "$tmp"/run* "$keep"/ 2>/dev/null || true; fi
  rm -rf "$tmp"
}
trap cleanup EXIT

mkdir -p "$tmp/show"
cp "$BUILD/quorvanel.mod" "$tmp/show/"
failed=0
dirs=()
for i in $(seq "$runs"); do
  dir="$tmp/run$i"
  mkdir -p "$dir"
  dirs+=("$dir")
  # A fresh sound path for every run.
  bash "$here/sound_path.sh" start "$tmp/sound" || { echo "FAIL: the sound path did not start"; exit 1; }
  echo "== run $i"
  rc=0
  # shellcheck disable=SC1091
  (. "$tmp/sound/env" && exec "$probe" run "$dir" "$BUILD/quorvanel" "$tmp/show" "$BUILD/quorvanel.mod") &
  probe_pid=$!
  if [ -n "${SYNC_STALL:-}" ]; then
    server=$(sed -n 2p "$tmp/sound/pids")
    sleep 60
    kill -STOP "$server"
    sleep "$SYNC_STALL"
    kill -CONT "$server"
  fi
  wait "$probe_pid" || rc=$?
  if [ -n "${SYNC_STALL:-}" ] && [ $rc -ne 2 ]; then
    again=$(awk '$1 == "sound_again_s" { print $2 }' "$dir/results.txt")
    if ! awk -v a="$again" 'BEGIN { exit !(a >= 0 && a <= 2) }'; then
      echo "FAIL: no sound within 2 s after the server ran on (${again:-none} s)"
      rc=1
    fi
  fi
  bash "$here/sound_path.sh" stop "$tmp/sound"
  [ $rc -eq 2 ] && { echo "FAIL: the recording or its analysis failed"; exit 1; }
  [ $rc -ne 0 ] && failed=1
done
if [ "$runs" -gt 1 ]; then
  echo "== $runs runs (values per run, mean, spread)"
  "$probe" summary "${dirs[@]}"
fi
exit $failed
