#!/usr/bin/env bash
# The virtual display's start on a busy machine (tests/support/with_virtual_display.sh),
# with stand-ins for Xvfb that behave as a loaded machine makes the real one:
# - a server that ends before naming its display number is started again;
# - a start slower than the quiet machine's limit is waited for when the
#   machine is known to be slow (QORVEL_TEST_TIME_SCALE);
# - a start that never comes still fails, in the time its limit says, naming it.
# Exits 77 (skipped) where Xvfb or xauth is missing.
# usage: virtual_display_start_check.sh SOURCE_DIR
set -u
source_dir=$1
helper="$source_dir/tests/support/with_virtual_display.sh"
real=$(command -v Xvfb) && command -v xauth >/dev/null || { echo "Xvfb or xauth missing"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

# A folder whose Xvfb is the stand-in given as a script body; the real server is "$real".
stand_in() { # NAME BODY
  mkdir -p "$work/$1"
  printf '#!/usr/bin/env bash\nreal=%q\nstate=%q\n%s\n' "$real" "$work/$1" "$2" >"$work/$1/Xvfb"
  chmod +x "$work/$1/Xvfb"
}
# The first start ends at once, as a server that lost its number does; later ones are real.
stand_in refused 'if [ ! -e "$state/tried" ]; then touch "$state/tried"
  echo "_XSERVTransMakeAllCOTSServerListeners: server already running" >&2; exit 1; fi
exec "$real" "$@"'
# Every start takes 24 s before the server itself starts (more than the quiet limit of 20).
stand_in slow 'sleep 24; exec "$real" "$@"'
# A start that never ends.
stand_in stuck 'exec sleep 600'

run() { # NAME [VARIABLE=VALUE...]: the helper with that stand-in; prints the command's words
  local name=$1
  shift
  env PATH="$work/$name:$PATH" "$@" bash "$helper" sh -c 'xdpyinfo >/dev/null 2>&1 && echo "runs on $DISPLAY"' \
    >"$work/$name.out" 2>"$work/$name.err"
  echo $? >"$work/$name.status"
}

run slow QORVEL_TEST_TIME_SCALE=3 &
slow_pid=$!
start=$SECONDS
run stuck QORVEL_TEST_TIME_SCALE=1 &
stuck_pid=$!
run refused
[ "$(cat "$work/refused.status")" = 0 ] && grep -q "runs on :" "$work/refused.out" ||
  fail "a server that ended while starting was not started again: $(cat "$work/refused.err")"
[ -e "$work/refused/tried" ] || fail "the refusing stand-in was not used"

wait $stuck_pid
stuck_took=$((SECONDS - start))
[ "$(cat "$work/stuck.status")" = 70 ] || fail "a server that never started gave status $(cat "$work/stuck.status")"
grep -q "did not start within 20 s" "$work/stuck.err" || fail "the stuck start's message: $(cat "$work/stuck.err")"
[ $stuck_took -ge 19 ] && [ $stuck_took -le 60 ] || fail "the stuck start ended after $stuck_took s, not its 20"

wait $slow_pid
[ "$(cat "$work/slow.status")" = 0 ] && grep -q "runs on :" "$work/slow.out" ||
  fail "a start slower than the quiet limit on a slow machine was not waited for: $(cat "$work/slow.err")"

[ $failures = 0 ] && echo "all starts as expected"
[ $failures = 0 ]
