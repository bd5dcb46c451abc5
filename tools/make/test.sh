#!/usr/bin/env bash
# The suite as `make test` shows it: ctest's line for each test as it
# finishes, and, whenever nothing has finished for half a minute, which tests
# are not done yet (at the end of a run those are the long ones still
# running). ctest's own closing lines come last. Exits with ctest's status.
#
#   tools/make/test.sh BUILD JOBS [CTEST OPTION...]
set -euo pipefail

build=$1 jobs=$2
shift 2
cd "$build"
out=Testing/make-test.log
mkdir -p Testing
: >"$out"
# Both write to the log by appending, so neither overwrites the other.
ctest --output-on-failure -j "$jobs" "$@" >>"$out" 2>&1 &
ctest_pid=$!
tail -n +1 -f --pid="$ctest_pid" "$out" &
tail_pid=$!

# Every test's name, from ctest's list.
mapfile -t all < <(ctest -N "$@" 2>/dev/null | sed -n 's/^ *Test *#[0-9]*: \([^ ]*\).*/\1/p')
started=$SECONDS
quiet_since=$SECONDS
last_size=0
while kill -0 "$ctest_pid" 2>/dev/null; do
  sleep 2
  size=$(stat -c %s "$out")
  if [ "$size" != "$last_size" ]; then
    last_size=$size quiet_since=$SECONDS
    continue
  fi
  [ $((SECONDS - quiet_since)) -ge 30 ] || continue
  quiet_since=$SECONDS
  # Names of the finished ones: "  12/545 Test  #40: Name ....   Passed".
  mapfile -t left < <(comm -23 <(printf '%s\n' "${all[@]}" | sort) \
    <(sed -n 's/^ *[0-9]*\/[0-9]* Test *#[0-9]*: \([^ ]*\) .*/\1/p' "$out" | sort))
  [ ${#left[@]} -gt 0 ] || continue
  list=$(printf '%s, ' "${left[@]:0:8}")
  list=${list%, }
  [ ${#left[@]} -le 8 ] || list="$list and $((${#left[@]} - 8)) more"
  printf 'test: after %d min %02d s, %d not done yet: %s\n' $(((SECONDS - started) / 60)) $(((SECONDS - started) % 60)) \
    "${#left[@]}" "$list" >>"$out"
done
status=0
wait "$ctest_pid" || status=$?
wait "$tail_pid" 2>/dev/null || true
exit "$status"
