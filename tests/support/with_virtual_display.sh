#!/usr/bin/env bash
# Runs one command in a desktop session of its own: starts Xvfb through
# x_server.sh on a display number the server picks itself, waits until the server says it is ready,
# runs the command with DISPLAY, XAUTHORITY and a fresh XDG_RUNTIME_DIR (where
# the engine keeps its single-instance locks, so runs side by side never take
# each other for a running copy) and stops the server again.
# With -m MANAGER, or with QORVEL_TEST_WINDOW_MANAGER=MANAGER in the
# environment, a window manager runs on the display too: openbox, xfwm4 or
# icewm or metacity, each with its own default settings (frames, maximise, full screen,
# minimise and stacking through the desktop's usual protocol). The command
# starts only once the manager answers; it then sees
# QORVEL_TEST_WINDOW_MANAGER=MANAGER and QORVEL_TEST_WINDOW_MANAGER_PID (a
# test may hold the manager still to make it answer late); without a manager
# both are unset.
# With -l FILE the manager's output goes to FILE, where the caller can still
# read it when its own time limit ends this script (virtual_display_within.sh).
# Every wait here is bounded by time, well below the limits callers give the
# whole run, and every X client call by a few seconds (a frozen server must
# not hold the script): a server or manager that does not come up in time
# fails the run with a message that names it, and the manager's log. On a
# busy machine each bound is that many times longer (tests/support/time_scale.sh).
# Exits with the command's code, or 77 when Xvfb, xauth, the window manager or
# the xprop, xdotool and xset it is checked and set with is missing (the
# callers' "skipped" code), 70 when the server or the window manager did not
# come up, 64 for a window manager it does not know.
# usage: with_virtual_display.sh [-s WIDTHxHEIGHTxDEPTH] [-m MANAGER] [-l FILE] COMMAND [ARGS...]
set -uo pipefail
screen=1024x768x24
manager=${QORVEL_TEST_WINDOW_MANAGER:-}
manager_log=""
while true; do
  case "${1:-}" in
    -s) screen=$2; shift 2 ;;
    -m) manager=$2; shift 2 ;;
    -l) manager_log=$2; shift 2 ;;
    *) break ;;
  esac
done
# Seconds each start may take at most, for a two-core machine and a sanitizer
# build; a healthy start takes a small part of it. A machine that is busy
# already gets a multiple.
. "$(dirname "$0")/time_scale.sh"
scale=$(time_scale)
server_limit=$((20 * scale))
manager_limit=$((30 * scale))
call_limit=$((5 * scale))
# What a window manager is checked and set with.
checks="xprop xdotool xset"
case "$manager" in
  "") tools="" ;;
  # metacity reads its settings through GSettings: kept in memory, so no
  # settings daemon or bus is needed and none of the user's apply.
  openbox | icewm | metacity) tools="$manager $checks" ;;
  # xfwm4 reads its settings through xfconf on a session bus: a private one.
  xfwm4) tools="xfwm4 dbus-daemon $checks" ;;
  *) echo "unknown window manager: $manager (openbox, xfwm4, icewm or metacity)" >&2; exit 64 ;;
esac
for tool in Xvfb xauth $tools; do
  command -v $tool >/dev/null || { echo "$tool missing" >&2; exit 77; }
done

work=$(mktemp -d)
[ -n "$manager_log" ] || manager_log="$work/manager.log"
server_pid=""
manager_pid=""
bus_pid=""
stop_server() {
  for pid in "$manager_pid" "$bus_pid" "$server_pid"; do
    [ -n "$pid" ] || continue
    kill "$pid" 2>/dev/null
    kill -CONT "$pid" 2>/dev/null  # a manager a test held still
    wait "$pid" 2>/dev/null
  done
  rm -rf "$work"
}
trap stop_server EXIT
trap 'exit 143' TERM INT HUP

# The server accepts only clients that know this cookie; it reads every entry
# of its file whatever display the entry names.
touch "$work/server.auth" "$work/client.auth"
cookie=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
xauth -q -f "$work/server.auth" add :0 . "$cookie" || exit 70

# The server takes the lowest display number whose sockets nobody holds,
# passing over those other servers hold ("server already running" in its log
# for each, which is no failure). A server that ends before it names its
# number is started again, three times at most, and the run fails with every
# attempt's log; one that is still starting when the limit ends fails the run
# (a busy machine has had its longer limit).
number=""
for attempt in 1 2 3; do
  rm -f "$work/ready"
  mkfifo "$work/ready"
  bash "$(dirname "$0")/x_server.sh" 3 "$screen" -auth "$work/server.auth" 3>"$work/ready" \
    2>"$work/server.log" &
  server_pid=$!
  # Opening the pipe waits for the server's shell to open its end, which it
  # does before anything else; the number comes once the server accepts
  # connections. A server that ends first closes the pipe.
  exec 4<"$work/ready"
  read -r -t $server_limit -u 4 number
  read_status=$?
  exec 4<&-
  [[ "$number" =~ ^[0-9]+$ ]] && break
  if [ $read_status -gt 128 ]; then
    echo "the virtual display did not start within $server_limit s (load $(cut -d' ' -f1 /proc/loadavg)" \
      "on $(nproc) cores):" >&2
    cat "$work/server.log" >&2
    exit 70
  fi
  wait "$server_pid" 2>/dev/null
  server_pid=""
  echo "the virtual display ended while starting (attempt $attempt of 3):" >>"$work/server.logs"
  cat "$work/server.log" >>"$work/server.logs"
done
if ! [[ "$number" =~ ^[0-9]+$ ]]; then
  cat "$work/server.logs" >&2
  exit 70
fi
xauth -q -f "$work/client.auth" add ":$number" . "$cookie" || exit 70
mkdir -m 700 "$work/runtime"
export DISPLAY=":$number" XAUTHORITY="$work/client.auth" XDG_RUNTIME_DIR="$work/runtime"
unset QORVEL_TEST_WINDOW_MANAGER QORVEL_TEST_WINDOW_MANAGER_PID
[ -n "$manager" ] || { "$@"; exit $?; }

deadline=$((SECONDS + manager_limit))
in_time() { [ $SECONDS -lt $deadline ]; }
alive() { kill -0 "$manager_pid" 2>/dev/null; }
x() { timeout "$call_limit" "$@" 2>/dev/null; }  # an X client call that a frozen server cannot hold
fail() {
  echo "the window manager $manager $1 (load $(cut -d' ' -f1 /proc/loadavg) on $(nproc) cores):" >&2
  cat "$manager_log" >&2
  exit 70
}

# The window manager's own settings only: none of the user's, no session, no
# accessibility bus.
mkdir -p "$work/config"
export NO_AT_BRIDGE=1
case "$manager" in
  openbox)
    XDG_CONFIG_HOME="$work/config" openbox --sm-disable >"$manager_log" 2>&1 &
    manager_pid=$! ;;
  xfwm4)
    dbus-daemon --session --nofork --nopidfile --address="unix:path=$work/bus" >"$manager_log" 2>&1 &
    bus_pid=$!
    while [ ! -S "$work/bus" ] && in_time && kill -0 "$bus_pid" 2>/dev/null; do sleep 0.02; done
    [ -S "$work/bus" ] || { manager_pid=$bus_pid; fail "found no session bus for its settings"; }
    # No compositor: Xvfb has nothing to composite with, and it would only
    # delay every frame the tests look at.
    DBUS_SESSION_BUS_ADDRESS="unix:path=$work/bus" XDG_CONFIG_HOME="$work/config" \
      xfwm4 --compositor=off --sm-client-disable >>"$manager_log" 2>&1 &
    manager_pid=$! ;;
  icewm)
    ICEWM_PRIVCFG="$work/config/icewm" XDG_CONFIG_HOME="$work/config" icewm >"$manager_log" 2>&1 &
    manager_pid=$! ;;
  metacity)
    # No compositor, as with xfwm4: nothing to composite with on Xvfb.
    GSETTINGS_BACKEND=memory XDG_CONFIG_HOME="$work/config" \
      metacity --no-composite --sm-disable >"$manager_log" 2>&1 &
    manager_pid=$! ;;
esac
unset NO_AT_BRIDGE

# It manages windows once it has named itself on the root window (the check
# window of the desktop's window-manager protocol).
until x xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"; do
  alive || fail "ended while starting"
  in_time || fail "did not start within $manager_limit s"
  sleep 0.05
done
# A manager may read what comes while it starts into a queue of its own and
# wake only for news on its connection (openbox does): a window mapped in that
# moment would wait unmanaged (and its program, for the map, for ever) until
# some other event reached the manager. So the command starts only once the
# manager has answered from its main loop, which empties that queue: the
# number of desktops is set one higher and back, each asked for again until
# the root window shows it (an ask stuck in the queue is woken by the next).
desktops() { x xprop -root _NET_NUMBER_OF_DESKTOPS | sed -n 's/.* = //p'; }
answered() { # N: true once the manager shows N desktops
  while alive && in_time; do
    x xdotool set_num_desktops "$1"
    for _ in 1 2 3 4 5; do
      [ "$(desktops)" = "$1" ] && return 0
      sleep 0.05
    done
  done
  return 1
}
count=""
until count=$(desktops) && [ -n "$count" ]; do
  alive || fail "ended while starting"
  in_time || fail "named no number of desktops within $manager_limit s"
  sleep 0.05
done
answered $((count + 1)) && answered "$count" || {
  alive || fail "ended while starting"
  fail "did not answer within $manager_limit s"
}
# The server starts with key repeat off (x_server.sh), and a manager may
# switch it on as it starts (metacity does): a key whose release a busy
# machine sends late would be typed again.
x xset r off || fail "did not let key repeat be switched off"
export QORVEL_TEST_WINDOW_MANAGER=$manager QORVEL_TEST_WINDOW_MANAGER_PID=$manager_pid
"$@"
exit $?
