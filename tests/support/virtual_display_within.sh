#!/usr/bin/env bash
# Runs with_virtual_display.sh (its arguments follow the limit) under an outer
# time limit that catches whatever hangs, the helper's own bounded waits
# included. When the limit ends the run it says "timed out" and shows the
# window manager's log, which the helper writes where it outlives the helper.
# On a busy machine the limit grows with the helper's own bounds
# (tests/support/time_scale.sh), but it always ends before ctest ends the test,
# so that it, ending first, still says why: ctest gives each test the limit
# named in QORVEL_TEST_TIME_LIMIT (tests/CMakeLists.txt), from which this
# limit leaves 30 s for what the test does after the run, less the time the
# test has run already. Outside ctest, or without the variable, the limit
# stays below 300 s, ctest's limit for a test that names none.
# Exits with the helper's code, 124 when the limit ended the run.
# usage: virtual_display_within.sh SECONDS [with_virtual_display.sh arguments] COMMAND [ARGS...]
set -u
. "$(dirname "$0")/time_scale.sh"

# The seconds since ctest started the test this script runs in: the age of the
# ancestor whose parent is ctest; empty outside ctest.
test_age() {
  local pid=$$ parent stat fields uptime
  while [ "$pid" -gt 1 ] 2>/dev/null; do
    # /proc/PID/stat: the fields after the name in parentheses, the parent
    # second, the start in clock ticks after boot twentieth.
    stat=$(cat "/proc/$pid/stat" 2>/dev/null) || return
    read -ra fields <<<"${stat##*) }"
    parent=${fields[1]}
    if [ "$(cat "/proc/$parent/comm" 2>/dev/null)" = ctest ]; then
      read -r uptime _ </proc/uptime
      awk -v up="$uptime" -v start="${fields[19]}" -v hz="$(getconf CLK_TCK)" 'BEGIN { print int(up - start / hz) }'
      return
    fi
    pid=$parent
  done
}

limit=$(scaled_seconds "$1")
if [[ "${QORVEL_TEST_TIME_LIMIT:-}" =~ ^[1-9][0-9]*$ ]]; then
  age=$(test_age)
  left=$((QORVEL_TEST_TIME_LIMIT - ${age:-0} - 30))
  [ "$left" -ge 1 ] || left=1
  [ "$limit" -le "$left" ] || limit=$left
else
  [ "$limit" -le 280 ] || limit=$(($1 > 280 ? $1 : 280))
fi
shift
log=$(mktemp)
trap 'rm -f "$log"' EXIT
# The helper, its server, its window manager and its command share one
# process group, which timeout ends as a whole (and kills ten seconds later
# if anything ignored the request).
timeout -k 10 "$limit" bash "$(dirname "$0")/with_virtual_display.sh" -l "$log" "$@"
status=$?
if [ $status -eq 124 ] || [ $status -eq 137 ]; then
  echo "timed out after $limit s on the virtual display" >&2
  if [ -s "$log" ]; then
    echo "the window manager's log:" >&2
    cat "$log" >&2
  fi
  status=124
fi
exit $status
