#!/usr/bin/env bash
# Runs with_virtual_display.sh (its arguments follow the limit) under an outer
# time limit that catches whatever hangs, the helper's own bounded waits
# included. When the limit ends the run it says "timed out" and shows the
# window manager's log, which the helper writes where it outlives the helper.
# On a busy machine the limit grows with the helper's own bounds
# (tests/support/time_scale.sh), up to 280 s: ctest ends a test after 300 s
# (tests/CMakeLists.txt), and this limit, ending first, still says why.
# Exits with the helper's code, 124 when the limit ended the run.
# usage: virtual_display_within.sh SECONDS [with_virtual_display.sh arguments] COMMAND [ARGS...]
set -u
. "$(dirname "$0")/time_scale.sh"
limit=$(scaled_seconds "$1")
[ "$limit" -le 280 ] || limit=$(($1 > 280 ? $1 : 280))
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
